#include "ui/falha_gravacao.h"

namespace spoolhub {

std::string ExplicarFalhaGravacao(const TSituacaoGravacao& ASituacao) {
  if (ASituacao.PastaGravavel) return {};
  const std::string usuario = ASituacao.Usuario.empty() ? "atual" : ASituacao.Usuario;
  const std::string grupo = "\"" + ASituacao.Grupo + "\"";
  if (ASituacao.Empacotado && ASituacao.GrupoExiste && !ASituacao.MembroNaSessao) {
    if (ASituacao.MembroNoSistema) {
      // Groups are fixed when the session starts.
      return "O seu usuário (" + usuario + ") já pertence ao grupo " + grupo +
             ", mas esta sessão foi iniciada antes disso. Saia da sessão e entre novamente (ou "
             "reinicie o computador) e abra o Spoolhub outra vez.";
    }
    return "Somente os membros do grupo " + grupo +
           " podem alterar a configuração do Spoolhub. Peça ao administrador deste computador "
           "para incluir o seu usuário (" +
           usuario + ") nesse grupo (por exemplo: sudo adduser " + usuario + " " + ASituacao.Grupo +
           "); depois saia da sessão e entre novamente.";
  }
  return "O seu usuário (" + usuario + ") não tem permissão para gravar na pasta " +
         ASituacao.Pasta +
         ", onde fica o arquivo de configuração. Peça essa permissão ao administrador deste "
         "computador, ou copie o Spoolhub para uma pasta sua e execute-o de lá.";
}

}  // namespace spoolhub
