#pragma once

// Reading the configuration file, one implementation per platform
// (read_file_posix.cpp, read_file_win32.cpp); saving it goes through
// base/durable_file.h. Paths are UTF-8.

#include <cstdint>
#include <string>

namespace spoolhub {

/// The largest configuration file read: a thousand mappings, each with a
/// PermitirDe at the longest a value may be, take about 2.5 MiB.
inline constexpr uint64_t kTamanhoMaximoConfiguracao = 4 * 1024 * 1024;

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
/// A file of more than AMaximo bytes is Ilegivel without being read (a
/// sparse file of many gigabytes costs neither memory nor time), and so is one
/// that grows past AMaximo while it is read.
TArquivoLido LerArquivoInteiro(const std::string& ACaminho,
                               uint64_t AMaximo = kTamanhoMaximoConfiguracao);

/// Motivo of a file larger than AMaximo bytes.
inline std::string MotivoGrandeDemais(uint64_t AMaximo) {
  return "Arquivo grande demais (mais de " + std::to_string(AMaximo / 1024) +
         " KiB; uma configuração real tem poucos KiB)";
}

}  // namespace spoolhub
