// Stands in for systemd's notification socket in the tests: binds an AF_UNIX
// datagram socket at PATH and writes each datagram received to OUT as one
// line, its own line breaks shown as ";". On the first datagram that says
// READY=1 it tries a TCP connection to 127.0.0.1:PORT (when given) and writes
// "ready-probe: listening" or "ready-probe: refused", which shows whether the
// port really listened when readiness was announced. Ends after STOPPING=1 or
// after SECONDS.
//   spoolhub_notify_test_helper PATH OUT SECONDS [PORT]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool Escutando(int APorta) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(APorta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0;
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PATH OUT SECONDS [PORT]\n", argv[0]);
    return 2;
  }
  const int porta = argc > 4 ? std::stoi(argv[4]) : 0;
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(argv[3]));

  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  std::strncpy(endereco.sun_path, argv[1], sizeof endereco.sun_path - 1);
  unlink(argv[1]);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
    std::perror("bind");
    return 1;
  }
  std::FILE* saida = std::fopen(argv[2], "a");
  if (saida == nullptr) return 1;

  bool pronto = false;
  for (;;) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        fim - std::chrono::steady_clock::now());
    if (resta.count() <= 0) break;
    pollfd espera{fd, POLLIN, 0};
    if (poll(&espera, 1, static_cast<int>(resta.count())) <= 0) continue;
    char dados[4096];
    const ssize_t n = recv(fd, dados, sizeof dados, 0);
    if (n <= 0) continue;
    std::string mensagem(dados, static_cast<size_t>(n));
    for (char& c : mensagem)
      if (c == '\n') c = ';';
    std::fprintf(saida, "%s\n", mensagem.c_str());
    const auto diz = [&](const char* AChave) {
      return (";" + mensagem + ";").find(std::string(";") + AChave + ";") != std::string::npos;
    };
    if (!pronto && diz("READY=1")) {
      pronto = true;
      if (porta > 0)
        std::fprintf(saida, "ready-probe: %s\n", Escutando(porta) ? "listening" : "refused");
    }
    std::fflush(saida);
    if (diz("STOPPING=1")) break;
  }
  std::fclose(saida);
  close(fd);
  unlink(argv[1]);
  return 0;
}
