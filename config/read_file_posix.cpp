/*
 * Reads a whole configuration file on POSIX. The file is opened without blocking, and fstat on the
 * same descriptor checks that it is a regular file of at most AMaximo bytes. It is then read in 64
 * KiB blocks until end of file, and the descriptor is closed on every path after a successful
 * open.
 */
#include "config/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/erro_sistema.h"

namespace spoolhub {

TArquivoLido LerArquivoInteiro(const std::string& ACaminho, uint64_t AMaximo) {
  using TEstado = TArquivoLido::TEstado;
  // O_NONBLOCK: a pipe or device put in the file's place must not hang the
  // start-up; it is refused below.
  const int fd = ::open(ACaminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int erro = errno;
    // ENOTDIR means some part of the path is not a folder, so nothing can be at the path: it
    // counts as absent.
    if (erro == ENOENT || erro == ENOTDIR) return {TEstado::Ausente, {}, {}};
    return {TEstado::Ilegivel, {}, DescreverErroSistema(erro)};
  }
  // leitura starts as Lido, and any later failure replaces it whole, dropping the bytes read so
  // far.
  TArquivoLido leitura{TEstado::Lido, {}, {}};
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    leitura = {TEstado::Ilegivel, {}, DescreverErroSistema(errno)};
  } else if (S_ISDIR(info.st_mode)) {
    leitura = {TEstado::Ilegivel, {}, DescreverErroSistema(EISDIR)};
  } else if (!S_ISREG(info.st_mode)) {
    leitura = {TEstado::Ilegivel, {}, "Não é um arquivo comum"};
  } else if (static_cast<uint64_t>(info.st_size) > AMaximo) {
    leitura = {TEstado::Ilegivel, {}, MotivoGrandeDemais(AMaximo)};
  } else {
    char bloco[65536];
    for (;;) {
      const ssize_t lidos = ::read(fd, bloco, sizeof bloco);
      if (lidos > 0) {
        leitura.Bytes.append(bloco, static_cast<std::size_t>(lidos));
        // The size is checked again while reading, since fstat only gave the size at that moment.
        if (leitura.Bytes.size() > AMaximo) {
          leitura = {TEstado::Ilegivel, {}, MotivoGrandeDemais(AMaximo)};
          break;
        }
      } else if (lidos == 0) {
        break;
      } else if (errno != EINTR) {
        leitura = {TEstado::Ilegivel, {}, DescreverErroSistema(errno)};
        break;
      }
    }
  }
  ::close(fd);
  return leitura;
}

}  // namespace spoolhub
