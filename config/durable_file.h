#pragma once

// The file-system part of the configuration store, one implementation per
// platform (durable_file_posix.cpp, durable_file_win32.cpp). Paths are UTF-8.

#include <string>
#include <string_view>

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

/// Puts ABytes in place of the file at ACaminho in one step: a new file beside
/// it is written, flushed to disk and renamed over it, so the path holds either
/// the old or the new contents, never a part. On POSIX systems a symbolic link
/// at ACaminho is kept and the file it leads to replaced. Throws
/// EIniFileException naming ACaminho on any failure, leaving the old file and
/// no temporary file behind.
void SubstituirArquivo(const std::string& ACaminho, std::string_view ABytes);

}  // namespace spoolhub
