#pragma once

// Replacing a file so that a crash or a full disk never leaves half of it:
// one implementation per platform (durable_file_posix.cpp,
// durable_file_win32.cpp). Paths are UTF-8.

#include <string>
#include <string_view>

namespace spoolhub {

/// Puts ABytes in place of the file at ACaminho in one step: a new hidden file
/// beside it ("." + name + ".tmp…") is written, flushed to disk and renamed
/// over it, so the path holds either the old or the new contents, never a
/// part. A file that existed keeps its permission bits. On POSIX systems a
/// symbolic link at ACaminho is kept and the file it leads to replaced (the
/// new file is made beside that file). Throws std::system_error with the
/// system's code on any failure, leaving the old file and no temporary file
/// behind.
void SubstituirArquivoDuravel(const std::string& ACaminho, std::string_view ABytes);

}  // namespace spoolhub
