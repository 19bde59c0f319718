#pragma once

// Reading the configuration file, one implementation per platform
// (read_file_posix.cpp, read_file_win32.cpp); saving it goes through
// base/durable_file.h. Paths are UTF-8.

#include <string>

namespace spoolhub {

/// What reading a whole file found.
struct TArquivoLido {
  enum class TEstado {
    Ausente,   ///< nothing at the path
    Lido,      ///< Bytes holds the whole file
    Ilegivel,  ///< something is there but could not be read: see Motivo
  };
  TEstado Estado = TEstado::Ausente;
  std::string Bytes;
  /// Why the file could not be read, in Portuguese, ready for the user.
  std::string Motivo;
};

/// Reads the regular file at ACaminho, following links. Only "nothing there"
/// counts as Ausente; a folder, a device, a pipe or a refused read is
/// Ilegivel, since a file may exist that was not seen. Never blocks on a pipe.
TArquivoLido LerArquivoInteiro(const std::string& ACaminho);

}  // namespace spoolhub
