#include <arpa/inet.h>
#include <dirent.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/base_test_support.h"

namespace spoolhub::teste {

TPastaTemporaria::TPastaTemporaria() {
  std::string modelo = std::filesystem::temp_directory_path() / "spoolhub-test-XXXXXX";
  if (::mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FCaminho = modelo;
}

void GravarArquivo(const std::string& ACaminho, const std::string& ABytes, unsigned AModo) {
  GravarArquivo(ACaminho, ABytes);
  ::chmod(ACaminho.c_str(), AModo);
}

std::string ComoUsuarioSemPrivilegios(const std::function<std::string()>& AAcao) {
  int canal[2];
  if (::pipe(canal) != 0) return "pipe failed";
  const pid_t filho = ::fork();
  if (filho < 0) return "fork failed";
  if (filho == 0) {
    ::close(canal[0]);
    std::string resultado;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      resultado = "could not become nobody";
    } else {
      resultado = AAcao();
    }
    (void)!::write(canal[1], resultado.data(), resultado.size());
    ::_exit(0);
  }
  ::close(canal[1]);
  std::string resultado;
  char bloco[512];
  ssize_t lidos;
  while ((lidos = ::read(canal[0], bloco, sizeof bloco)) > 0) resultado.append(bloco, lidos);
  ::close(canal[0]);
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return "child crashed";
  return resultado;
}

std::vector<int32_t> PortasLivres(int ATotal) {
  // Each socket keeps its port until all are picked, so the system cannot hand
  // out one of them twice.
  std::vector<int> fds;
  std::vector<int32_t> portas;
  for (int i = 0; i < ATotal; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    ::bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    fds.push_back(fd);
    portas.push_back(ntohs(endereco.sin_port));
  }
  for (int fd : fds) ::close(fd);
  return portas;
}

bool SobWine() { return false; }

int DescritoresAbertos() {
  int total = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* item = ::readdir(dir)) total += item->d_name[0] != '.';
  ::closedir(dir);
  return total;
}

TVariavelAmbiente::TVariavelAmbiente(std::string ANome, const char* AValor)
    : FNome(std::move(ANome)) {
  const char* antigo = std::getenv(FNome.c_str());
  FHavia = antigo != nullptr;
  if (FHavia) FAntigo = antigo;
  if (AValor != nullptr) {
    ::setenv(FNome.c_str(), AValor, 1);
  } else {
    ::unsetenv(FNome.c_str());
  }
}

TVariavelAmbiente::~TVariavelAmbiente() {
  if (FHavia) {
    ::setenv(FNome.c_str(), FAntigo.c_str(), 1);
  } else {
    ::unsetenv(FNome.c_str());
  }
}

}  // namespace spoolhub::teste
