#pragma once

#include <string>

namespace spoolhub {

/// The service's mark on the configuration file it serves, so that the window
/// program on the same file can tell that the service answers its ports
/// instead of failing to listen on them. The mark goes with the process,
/// however it ends. On Linux it is a lock on the file's real folder (links
/// resolved); on Windows a named mutex of the file's full path.
class TMarcaServico {
 public:
  /// Marks AArquivoConfig as served; where that fails (another service holds
  /// the mark, a folder that cannot be opened) nothing is marked.
  explicit TMarcaServico(const std::string& AArquivoConfig);
  ~TMarcaServico();
  TMarcaServico(const TMarcaServico&) = delete;
  TMarcaServico& operator=(const TMarcaServico&) = delete;

  bool Marcada() const;

  /// True while a service (another process, or a TMarcaServico of this one)
  /// holds the mark of AArquivoConfig, reached by any path. Never blocks.
  static bool Presente(const std::string& AArquivoConfig);

 private:
#ifdef _WIN32
  void* FMutex = nullptr;
#else
  int FPasta = -1;
#endif
};

}  // namespace spoolhub
