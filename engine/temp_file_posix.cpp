#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "engine/temp_file.h"

namespace spoolhub {
namespace {

/// Opens APasta, creating it with owner-only access when missing. The
/// descriptor, or -1 with the code in AErro. The checks run on the opened
/// folder itself, so a folder swapped after the check is never the one used.
int AbrirPasta(const std::string& APasta, int& AErro) {
  if (::mkdir(APasta.c_str(), 0700) != 0 && errno != EEXIST) {
    AErro = errno;
    return -1;
  }
  // O_NOFOLLOW: a symbolic link planted in the folder's place is refused
  // (ELOOP) instead of followed to somewhere its maker chose.
  const int fd = ::open(APasta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    AErro = errno;
    return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    AErro = errno;
    ::close(fd);
    return -1;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    AErro = EPERM;
    ::close(fd);
    return -1;
  }
  // Ours, so ours to tighten (a folder made by hand, or under a loose umask).
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    AErro = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

/// Where O_TMPFILE is not supported: a fresh name, removed as soon as it is
/// open, so the file is unnamed from then on.
int CriarComNome(int APasta, int& AErro) {
  thread_local std::mt19937_64 aleatorio{std::random_device{}()};
  for (int tentativa = 0; tentativa < 100; ++tentativa) {
    const std::string nome = "trabalho-" + std::to_string(aleatorio());
    const int fd =
        ::openat(APasta, nome.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      (void)::unlinkat(APasta, nome.c_str(), 0);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  AErro = errno;
  return -1;
}

}  // namespace

std::string PastaTrabalhosPadrao() {
  return "/var/tmp/spoolhub-" + std::to_string(::geteuid());
}

bool ErroDiscoCheio(int AErro) { return AErro == ENOSPC || AErro == EDQUOT || AErro == EFBIG; }

bool TArquivoTemporario::Criar(int& AErro) {
  Fechar();
  const int pasta = AbrirPasta(PastaTrabalhos(), AErro);
  if (pasta < 0) return false;
  FFd = ::openat(pasta, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (FFd < 0) FFd = CriarComNome(pasta, AErro);
  ::close(pasta);
  return FFd >= 0;
}

bool TArquivoTemporario::Gravar(const void* ADados, size_t ATamanho, int& AErro) {
  const auto* p = static_cast<const unsigned char*>(ADados);
  while (ATamanho > 0) {
    const ssize_t r = ::write(FFd, p, ATamanho);
    if (r < 0) {
      if (errno == EINTR) continue;
      AErro = errno;
      return false;
    }
    if (r == 0) {  // no progress: nothing more fits
      AErro = ENOSPC;
      return false;
    }
    p += r;
    ATamanho -= static_cast<size_t>(r);
  }
  return true;
}

long TArquivoTemporario::Ler(uint64_t AInicio, void* ABuffer, size_t ATamanho, int& AErro) const {
  for (;;) {
    const ssize_t r = ::pread(FFd, ABuffer, ATamanho, static_cast<off_t>(AInicio));
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) {
      AErro = errno;
      return -1;
    }
  }
}

void TArquivoTemporario::Fechar() {
  if (FFd < 0) return;
  ::close(FFd);
  FFd = -1;
}

}  // namespace spoolhub
