#include "ui/falha_gravacao.h"

namespace spoolhub {

// On Windows the folder's access list decides, and there is no group of the
// package to join: the error's own text stays alone.
TSituacaoGravacao SituacaoGravacao(const std::string& AArquivo, const TLayoutPacote& APacote) {
  (void)AArquivo;
  (void)APacote;
  return {};
}

void PedirInclusaoNoGrupo(const std::string& AUsuario, const std::string& AGrupo,
                          const std::string& APastas, TAoIncluirNoGrupo AoConcluir) {
  (void)APastas;
  if (AoConcluir) {
    AoConcluir(false, "O usuário " + AUsuario + " não foi incluído no grupo \"" + AGrupo +
                          "\": o Windows não tem esse grupo");
  }
}

}  // namespace spoolhub
