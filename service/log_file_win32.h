#pragma once

// Windows only: the service's log file.

#include <cstdint>
#include <memory>
#include <string>

namespace spoolhub {

class THandle;

/// The log file of the Windows service, kept from growing for ever: before a
/// line would take it past its limit it becomes NAME.1, the older ones move
/// one number up and the oldest beyond the number kept is deleted. The file is
/// opened without following a link: a link, or a file with another name
/// elsewhere (hard link), found in its place is moved aside like an old log,
/// never written through, since the service runs with more rights than
/// whoever may write its folder. Lines are written as given, at once. One
/// thread at a time.
class TArquivoLogRotativo {
 public:
  static constexpr uint64_t kLimitePadrao = 1024 * 1024;
  static constexpr int kGuardadosPadrao = 5;

  /// AArquivo: the log's path, UTF-8. AGuardados (at least 1): how many old
  /// files are kept (NAME.1 ... NAME.AGuardados). Opens nothing yet.
  explicit TArquivoLogRotativo(std::string AArquivo, uint64_t ALimite = kLimitePadrao,
                               int AGuardados = kGuardadosPadrao);
  ~TArquivoLogRotativo();
  TArquivoLogRotativo(const TArquivoLogRotativo&) = delete;
  TArquivoLogRotativo& operator=(const TArquivoLogRotativo&) = delete;

  /// Opens (creating it if need be) the log for appending. False, with the
  /// Win32 error in Erro, when it cannot.
  bool Abrir();
  /// The Win32 error of the last failed Abrir.
  unsigned long Erro() const { return FErro; }

  /// Appends ALinha whole, moving the files on first when it would not fit
  /// (a line longer than the limit gets a file of its own). When the files
  /// cannot be moved (another program holds one) it goes on appending and
  /// tries again after another limit's worth.
  void Escrever(const std::string& ALinha);

 private:
  bool AbrirUmaVez();
  void Rotacionar();

  std::wstring FArquivo;
  uint64_t FLimite;
  int FGuardados;
  std::unique_ptr<THandle> FHandle;
  uint64_t FTamanho = 0;
  unsigned long FErro = 0;
};

}  // namespace spoolhub
