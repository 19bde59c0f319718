#pragma once

#include <string>
#include <vector>

namespace spoolhub {

/// Where the package puts the program and its configuration, and the group
/// whose members may change that configuration.
struct TLayoutPacote {
  std::vector<std::string> Pastas{"/opt/spoolhub", "/var/lib/spoolhub"};
  std::string Grupo = "spoolhub";
};

/// What the system says about a configuration file that could not be written,
/// enough to tell the user what to do.
struct TSituacaoGravacao {
  std::string Usuario;  ///< the running user's login name
  std::string Pasta;    ///< the folder where the file is really replaced (links resolved)
  /// The running user may create and rename files in Pasta.
  bool PastaGravavel = true;
  /// The file is reached through, or lives in, one of the package's folders.
  bool Empacotado = false;
  std::string Grupo;             ///< the package's group, when Empacotado
  bool GrupoExiste = false;      ///< the system knows that group
  bool MembroNoSistema = false;  ///< the user database lists the user in the group
  bool MembroNaSessao = false;   ///< this process runs with the group
};

/// Gathers the situation of AArquivo for the running user. Linux looks at the
/// real folder's permissions and at the group of the packaged layout;
/// Windows reports nothing (PastaGravavel stays true).
TSituacaoGravacao SituacaoGravacao(const std::string& AArquivo,
                                   const TLayoutPacote& APacote = TLayoutPacote{});

/// The Portuguese explanation, with what to do, that follows "Unable to write
/// to <path>" when the user lacks the right to write; empty when the folder
/// is writable (the error then has another cause, which its own text names).
std::string ExplicarFalhaGravacao(const TSituacaoGravacao& ASituacao);

}  // namespace spoolhub
