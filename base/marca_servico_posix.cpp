#include "base/marca_servico.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace spoolhub {
namespace {

// The folder the file really lives in: the lock must be the same whatever
// path (a link such as /opt/spoolhub/spoolhub.ini) leads to the file.
int AbrirPasta(const std::string& AArquivoConfig) {
  std::error_code erro;
  std::filesystem::path real = std::filesystem::weakly_canonical(AArquivoConfig, erro);
  if (erro) real = std::filesystem::absolute(AArquivoConfig, erro);
  const std::string pasta = real.parent_path().string();
  return ::open(pasta.empty() ? "/" : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

TMarcaServico::TMarcaServico(const std::string& AArquivoConfig)
    : FPasta(AbrirPasta(AArquivoConfig)) {
  if (FPasta < 0) return;
  // The service holds the lock alone; a window's look takes a shared lock
  // for an instant, so a few tries get past one.
  for (int tentativa = 0; tentativa < 50; ++tentativa) {
    if (::flock(FPasta, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(FPasta);
  FPasta = -1;
}

TMarcaServico::~TMarcaServico() {
  if (FPasta >= 0) ::close(FPasta);  // the lock goes with the descriptor
}

bool TMarcaServico::Marcada() const { return FPasta >= 0; }

bool TMarcaServico::Presente(const std::string& AArquivoConfig) {
  const int pasta = AbrirPasta(AArquivoConfig);
  if (pasta < 0) return false;
  // Shared looks do not disturb each other; only the service's lock refuses.
  const bool presente = ::flock(pasta, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(pasta);
  return presente;
}

}  // namespace spoolhub
