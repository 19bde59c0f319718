#include "shell/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace spoolhub {
namespace {

constexpr std::size_t kMaxSaida = 4096;

/// Owns one file descriptor.
class TDescritor {
 public:
  explicit TDescritor(int AFd = -1) : FFd(AFd) {}
  TDescritor(const TDescritor&) = delete;
  TDescritor& operator=(const TDescritor&) = delete;
  ~TDescritor() { Fechar(); }
  int Get() const { return FFd; }
  void Fechar() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd;
};

/// Owns the spawn attributes and file actions of one start.
class TSpawnConfig {
 public:
  TSpawnConfig() {
    posix_spawn_file_actions_init(&FAcoes);
    posix_spawnattr_init(&FAtributos);
  }
  TSpawnConfig(const TSpawnConfig&) = delete;
  TSpawnConfig& operator=(const TSpawnConfig&) = delete;
  ~TSpawnConfig() {
    posix_spawnattr_destroy(&FAtributos);
    posix_spawn_file_actions_destroy(&FAcoes);
  }
  posix_spawn_file_actions_t* Acoes() { return &FAcoes; }
  posix_spawnattr_t* Atributos() { return &FAtributos; }

 private:
  posix_spawn_file_actions_t FAcoes;
  posix_spawnattr_t FAtributos;
};

void Acrescentar(std::string& ASaida, const char* ADados, std::size_t ATamanho) {
  ASaida.append(ADados, ATamanho);
  if (ASaida.size() > kMaxSaida) ASaida.erase(0, ASaida.size() - kMaxSaida);
}

// Reads what is available now; false once the pipe has reached its end.
bool LerDisponivel(int AFd, std::string& ASaida) {
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(AFd, buffer, sizeof buffer);
    if (n > 0) {
      Acrescentar(ASaida, buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN;
  }
}

void AnotarFim(int AStatus, TResultadoProcesso& AResultado) {
  if (WIFEXITED(AStatus)) {
    AResultado.Terminou = true;
    AResultado.Codigo = WEXITSTATUS(AStatus);
  } else if (WIFSIGNALED(AStatus)) {
    AResultado.Sinal = WTERMSIG(AStatus);
  }
}

}  // namespace

TResultadoProcesso ExecutarPrograma(const std::vector<std::string>& AArgs) {
  TResultadoProcesso resultado;
  if (AArgs.empty() || AArgs[0].empty() || AArgs[0][0] != '/') {
    resultado.Erro = EINVAL;
    return resultado;
  }
  int fds[2];
  // Close-on-exec so that a program started by another thread meanwhile does
  // not hold our pipe open; the child gets its end through dup2.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    resultado.Erro = errno;
    return resultado;
  }
  TDescritor leitura(fds[0]);
  TDescritor escrita(fds[1]);
  // The child's end must block like an ordinary pipe.
  ::fcntl(escrita.Get(), F_SETFL, 0);

  TSpawnConfig config;
  posix_spawn_file_actions_addopen(config.Acoes(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(config.Acoes(), escrita.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(config.Acoes(), escrita.Get(), STDERR_FILENO);
  // Descriptors opened without close-on-exec (listening sockets among them)
  // must not reach a program that runs as root.
  posix_spawn_file_actions_addclosefrom_np(config.Acoes(), STDERR_FILENO + 1);
  sigset_t vazio;
  sigemptyset(&vazio);
  sigset_t padrao;
  sigemptyset(&padrao);
  sigaddset(&padrao, SIGPIPE);
  posix_spawnattr_setsigmask(config.Atributos(), &vazio);
  posix_spawnattr_setsigdefault(config.Atributos(), &padrao);
  posix_spawnattr_setflags(config.Atributos(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(AArgs.size() + 1);
  for (const auto& arg : AArgs) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int erro =
      ::posix_spawn(&pid, argv[0], config.Acoes(), config.Atributos(), argv.data(), environ);
  escrita.Fechar();
  if (erro != 0) {
    resultado.Erro = erro;
    return resultado;
  }
  resultado.Iniciado = true;

  // Collect the output while the pipe is open. A grandchild that keeps it open
  // cannot hold us: once the child itself has ended we take what is there.
  int status = 0;
  for (;;) {
    const pid_t fim = ::waitpid(pid, &status, WNOHANG);
    if (fim == pid) {
      LerDisponivel(leitura.Get(), resultado.Saida);
      AnotarFim(status, resultado);
      return resultado;
    }
    if (fim < 0 && errno != EINTR) break;
    pollfd p{leitura.Get(), POLLIN, 0};
    if (::poll(&p, 1, 100) > 0 && !LerDisponivel(leitura.Get(), resultado.Saida)) {
      // End of output: the child is ending, wait for it.
      pid_t r;
      do {
        r = ::waitpid(pid, &status, 0);
      } while (r < 0 && errno == EINTR);
      if (r == pid) {
        AnotarFim(status, resultado);
        return resultado;
      }
      break;
    }
  }
  // Someone else reaped the child (SIGCHLD ignored): its outcome is unknown.
  resultado.Erro = errno;
  return resultado;
}

std::string ProcurarPrograma(const std::string& ANome, const std::string& APastas) {
  std::size_t inicio = 0;
  while (inicio <= APastas.size()) {
    std::size_t fim = APastas.find(':', inicio);
    if (fim == std::string::npos) fim = APastas.size();
    const std::string pasta = APastas.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (pasta.empty() || pasta[0] != '/') continue;
    std::string caminho = pasta;
    if (caminho.back() != '/') caminho += '/';
    caminho += ANome;
    struct stat info {};
    if (::stat(caminho.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(caminho.c_str(), X_OK) == 0) {
      return caminho;
    }
  }
  return {};
}

}  // namespace spoolhub
