#pragma once

// A log file that keeps a history without growing for ever, and the reading
// of its last lines: one implementation per platform (log_file_posix.cpp,
// log_file_win32.cpp). Paths are UTF-8.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace spoolhub {

/// A log file kept from growing for ever: before a line would take it past
/// its limit it becomes NAME.1, the older ones move one number up and the
/// oldest beyond the number kept is deleted. Lines are written as given, at
/// once, so a crash loses none. One thread at a time.
///
/// It never writes through a link, nor into a file with another name
/// elsewhere (hard link):
/// - Windows: such a thing found in the log's place is moved aside like an
///   old log and a new file takes the name, since the service that writes it
///   runs with more rights than whoever may write its folder.
/// - POSIX: the log is opened without following links, appending, in a
///   descriptor of its folder (a new file gets mode 0640); anything but a
///   plain file of this user with one name in its place is refused and left
///   as it is. The files move only by renames inside that folder. In a folder
///   that others may write (writable by all, by a group other than root's, or
///   owned by another user than this one or root), they move only while every
///   one of them is still a plain file of this user; otherwise appending goes
///   on and the next try waits for another limit's worth.
class TArquivoLogRotativo {
 public:
  static constexpr uint64_t kLimitePadrao = 1024 * 1024;
  static constexpr int kGuardadosPadrao = 5;

  /// AArquivo: the log's path. AGuardados (at least 1): how many old files
  /// are kept (NAME.1 ... NAME.AGuardados). Opens nothing yet.
  explicit TArquivoLogRotativo(std::string AArquivo, uint64_t ALimite = kLimitePadrao,
                               int AGuardados = kGuardadosPadrao);
  ~TArquivoLogRotativo();
  TArquivoLogRotativo(const TArquivoLogRotativo&) = delete;
  TArquivoLogRotativo& operator=(const TArquivoLogRotativo&) = delete;

  /// Opens (creating it if need be) the log for appending. False when it
  /// cannot; Erro and Problema then say why.
  bool Abrir();
  /// The system's code for the last failed Abrir: the Win32 error on
  /// Windows, errno on POSIX systems.
  unsigned long Erro() const { return FErro; }
  /// Why the last Abrir failed, in Portuguese, ready to be shown.
  std::string Problema() const;

  /// Appends ALinha whole, moving the files on first when it would not fit
  /// (a line longer than the limit gets a file of its own). When the files
  /// cannot be moved (another program holds one, or something not ours is
  /// among them) it goes on appending and tries again after another limit's
  /// worth.
  void Escrever(const std::string& ALinha);

  /// Once, after the files could not be moved on (the log then grows past
  /// its limit) or the log could not be opened again after moving them: a
  /// line in Portuguese that says so, for the caller to log. Empty otherwise,
  /// and again until the files have moved on once more.
  std::string TomarAviso();

 private:
  struct TSistema;  // the platform's handles
  bool AbrirUmaVez();
  void Rotacionar();
  void RotacaoImpedida(const std::string& AMotivo, bool AInterrompido = false);

  std::string FArquivo;
  uint64_t FLimite;
  int FGuardados;
  uint64_t FTamanho = 0;
  unsigned long FErro = 0;
  bool FRotacaoImpedida = false;  // said once until the files move on again
  std::string FAviso;
  std::unique_ptr<TSistema> FSistema;
};

/// The path of ANome in the folder that really holds AArquivo: on POSIX
/// systems a chain of symbolic links at AArquivo is followed first under the
/// rule of the configuration's saves (SeguirLinksConfiaveis), so that a file
/// reached through a link that root or this user made keeps its companions
/// beside the file itself; at a link anyone else could have made it stops,
/// and ANome goes beside that link.
std::string CaminhoAoLado(const std::string& AArquivo, const std::string& ANome);

/// The last AQuantidade lines (at most) of the log AArquivo, oldest first,
/// with lines of NAME.1 before them when NAME holds fewer. Lines come without
/// their line break; other control characters but tabs become "?". Only a
/// file that TArquivoLogRotativo would write to is read (never through a
/// link), and only its last 64 KiB; anything else gives no lines.
std::vector<std::string> UltimasLinhasLog(const std::string& AArquivo, size_t AQuantidade);

/// The platform's part of UltimasLinhasLog: the last AMaximo bytes of the
/// log file AArquivo under the same rules, and in AInicio whether they begin
/// at the file's start. Empty when there is no such file.
std::string LerFinalLog(const std::string& AArquivo, size_t AMaximo, bool& AInicio);

}  // namespace spoolhub
