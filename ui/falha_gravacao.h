#pragma once

#include <functional>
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

/// Receives on the main thread whether the user joined the group, and the one
/// line that tells the user about it.
using TAoIncluirNoGrupo = std::function<void(bool AIncluido, const std::string& AMsg)>;

/// The only folders where PedirInclusaoNoGrupo looks for its programs by
/// default: an administrator's consent must never run a program the user
/// could have placed on the PATH.
inline constexpr const char* kPastasSistema = "/usr/sbin:/usr/bin:/sbin:/bin";

/// Asks that AUsuario join AGrupo, with an administrator's consent:
///   pkexec <gpasswd> -a <AUsuario> <AGrupo>
/// run as an argument vector, never through a shell, the programs looked for
/// in the colon-separated APastas. Returns at once; a detached thread runs it
/// and hands the outcome to AoConcluir through TMainThread::Synchronize (never
/// after TMainThread::Close). A name that is not a plain login or group name
/// (letters, digits, '_', '.', '-', not first '-') is refused without running
/// anything. Windows has no such group: AoConcluir hears so at once.
void PedirInclusaoNoGrupo(const std::string& AUsuario, const std::string& AGrupo,
                          const std::string& APastas, TAoIncluirNoGrupo AoConcluir);

}  // namespace spoolhub
