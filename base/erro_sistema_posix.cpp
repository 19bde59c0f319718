#include <cerrno>

#include "base/erro_sistema.h"

namespace spoolhub {

namespace {

/// The words for ACodigo; null for a code without words of ours. The C
/// library's own texts are English unless the machine has the language's
/// messages installed and the program set its locale.
const char* Palavras(int ACodigo) {
  switch (ACodigo) {
    case EPERM:
      return "Operação não permitida";
    case EACCES:
      return "Permissão negada";
    case ENOENT:
      return "Arquivo ou pasta não encontrado";
    case ENOTDIR:
      return "Não é uma pasta";
    case EISDIR:
      return "É uma pasta, não um arquivo";
    case EEXIST:
      return "O arquivo já existe";
    case ENOTEMPTY:
      return "A pasta não está vazia";
    case ELOOP:
      return "Link simbólico não seguido, ou links demais no caminho";
    case ENAMETOOLONG:
      return "Nome de arquivo longo demais";
    case EROFS:
      return "Sistema de arquivos somente leitura";
    case ENOSPC:
      return "Sem espaço em disco";
    case EDQUOT:
      return "A cota de disco do usuário acabou";
    case EFBIG:
    case EOVERFLOW:
      return "Arquivo grande demais";
    case EXDEV:
      return "O arquivo está em outro sistema de arquivos";
    case ETXTBSY:
    case EBUSY:
      return "Recurso em uso";
    case EIO:
      return "Erro de entrada/saída";
    case ENXIO:
    case ENODEV:
      return "Dispositivo inexistente";
    case ESTALE:
      return "Arquivo de rede não está mais disponível";
    case EMFILE:
      return "Arquivos abertos demais neste programa";
    case ENFILE:
      return "Arquivos abertos demais no sistema";
    case ENOMEM:
    case ENOBUFS:
      return "Memória insuficiente";
    case EAGAIN:
      return "Recurso temporariamente indisponível";
    case EINTR:
      return "Chamada interrompida";
    case EINVAL:
      return "Argumento inválido";
    case EBADF:
      return "Descritor de arquivo inválido";
    case ENOEXEC:
      return "Formato de executável inválido";
    case ENOSYS:
    case EOPNOTSUPP:
      return "Operação não suportada";
    case EADDRINUSE:
      return "Endereço já em uso";
    case EADDRNOTAVAIL:
      return "Endereço indisponível";
    case EAFNOSUPPORT:
      return "Tipo de rede não suportado";
    case ECONNREFUSED:
      return "Conexão recusada";
    case ECONNRESET:
      return "Conexão interrompida pelo outro lado";
    case EPIPE:
      return "Conexão fechada pelo outro lado";
    case ETIMEDOUT:
      return "Tempo esgotado";
    case ENETDOWN:
      return "A rede não está funcionando";
    case ENETUNREACH:
    case EHOSTUNREACH:
      return "Destino inacessível pela rede";
    default:
      return nullptr;
  }
}

}  // namespace

std::string DescreverErroSistema(int ACodigo) {
  const char* palavras = Palavras(ACodigo);
  std::string texto = palavras ? palavras : "Erro do sistema";
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // a literal + std::string&& here.
  texto.append(" (").append(std::to_string(ACodigo)).append(")");
  return texto;
}

}  // namespace spoolhub
