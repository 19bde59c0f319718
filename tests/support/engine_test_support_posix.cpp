#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/engine_test_support.h"

namespace spoolhub::teste {

const int ERRO_PORTA_EM_USO = EADDRINUSE;
const int ERRO_CONEXAO_RESETADA = ECONNRESET;

namespace {
sockaddr_in Loopback(int32_t APorta) {
  sockaddr_in endereco;
  std::memset(&endereco, 0, sizeof endereco);
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(APorta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return endereco;
}
}  // namespace

TSocket Conectar(int32_t APorta) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in endereco = Loopback(APorta);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool EnviarTudo(TSocket AFd, const std::string& ADados) {
  size_t enviado = 0;
  while (enviado < ADados.size()) {
    const ssize_t r = ::send(AFd, ADados.data() + enviado, ADados.size() - enviado, MSG_NOSIGNAL);
    if (r <= 0) return false;
    enviado += static_cast<size_t>(r);
  }
  return true;
}

void FecharComReset(TSocket AFd) {
  linger l{1, 0};
  ::setsockopt(AFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(AFd);
}

void FecharConexao(TSocket AFd) { ::close(static_cast<int>(AFd)); }

long ReceberConexao(TSocket AFd, void* ABuffer, size_t ATamanho) {
  return static_cast<long>(::recv(static_cast<int>(AFd), ABuffer, ATamanho, 0));
}

TSocket OcuparPorta(int32_t APorta) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(APorta));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(fd, 1) != 0) {
    ::close(fd);
    return SOCKET_NENHUM;
  }
  return fd;
}

TSocket ConectarEm(const std::string& ADestino, int32_t APorta, const std::string& AOrigem) {
  addrinfo dica{};
  dica.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* destino = nullptr;
  if (::getaddrinfo(ADestino.c_str(), std::to_string(APorta).c_str(), &dica, &destino) != 0)
    return -1;
  const int fd = ::socket(destino->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool certo = fd >= 0;
  if (certo && !AOrigem.empty()) {
    addrinfo* origem = nullptr;
    certo = ::getaddrinfo(AOrigem.c_str(), "0", &dica, &origem) == 0 &&
            ::bind(fd, origem->ai_addr, origem->ai_addrlen) == 0;
    if (origem) ::freeaddrinfo(origem);
  }
  certo = certo && ::connect(fd, destino->ai_addr, destino->ai_addrlen) == 0;
  ::freeaddrinfo(destino);
  if (!certo) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

bool Ipv6Loopback() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 endereco{};
  endereco.sin6_family = AF_INET6;
  endereco.sin6_addr = in6addr_loopback;
  const bool certo = ::bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0;
  ::close(fd);
  return certo;
}

bool FechadaSemDados(TSocket AFd, std::chrono::milliseconds ATempo) {
  pollfd item{static_cast<int>(AFd), POLLIN, 0};
  if (::poll(&item, 1, static_cast<int>(ATempo.count())) <= 0) return false;
  char c;
  return ::recv(static_cast<int>(AFd), &c, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace spoolhub::teste
