#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "engine/sockets.h"

namespace spoolhub {

void IniciarSockets() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

int UltimoErroSocket() { return errno; }

TSocket SocketCriar() {
  // Close-on-exec, so a helper program started later inherits no connection.
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

void SocketReusarEndereco(TSocket ASocket) {
  int32_t um = 1;
  (void)::setsockopt(static_cast<int>(ASocket), SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
}

int SocketBind(TSocket ASocket, uint16_t APorta16) {
  sockaddr_in endereco;
  std::memset(&endereco, 0, sizeof endereco);
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(APorta16);
  endereco.sin_addr.s_addr = htonl(INADDR_ANY);
  return ::bind(static_cast<int>(ASocket), reinterpret_cast<sockaddr*>(&endereco),
                sizeof endereco) == 0
             ? 0
             : -1;
}

int SocketListen(TSocket ASocket, int ABacklog) {
  return ::listen(static_cast<int>(ASocket), ABacklog) == 0 ? 0 : -1;
}

TSocket SocketAccept(TSocket AListening) {
  for (;;) {
    sockaddr_in endereco;
    socklen_t tamanho = sizeof endereco;
    const int fd = ::accept4(static_cast<int>(AListening), reinterpret_cast<sockaddr*>(&endereco),
                             &tamanho, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    switch (errno) {
      // Linux reports a connection that failed while queued as an error of
      // accept; the listening socket itself is fine.
      case EINTR:
      case ECONNABORTED:
      case EPROTO:
      case ENETDOWN:
      case ENOPROTOOPT:
      case EHOSTDOWN:
      case ENONET:
      case EHOSTUNREACH:
      case EOPNOTSUPP:
      case ENETUNREACH:
        continue;
      default:
        return -1;
    }
  }
}

void SocketAcordarAccept(TSocket AListening) {
  // On Linux closing a listening socket does not wake accept; shutdown does.
  (void)::shutdown(static_cast<int>(AListening), SHUT_RDWR);
}

int SocketAguardarLeitura(TSocket ASocket, int AMilissegundos) {
  // poll rather than select: select cannot watch descriptors above FD_SETSIZE,
  // which a busy server reaches.
  using namespace std::chrono;
  const auto prazo = steady_clock::now() + milliseconds(AMilissegundos);
  for (;;) {
    pollfd item{static_cast<int>(ASocket), POLLIN, 0};
    const auto resta = duration_cast<milliseconds>(prazo - steady_clock::now()).count();
    const int r = ::poll(&item, 1, resta > 0 ? static_cast<int>(resta) : 0);
    if (r > 0) return 1;
    if (r == 0) return 0;
    // A signal handled elsewhere in the process is not a failure of this socket.
    if (errno != EINTR) return -1;
  }
}

long SocketReceber(TSocket ASocket, void* ABuffer, size_t ATamanho) {
  for (;;) {
    const ssize_t r = ::recv(static_cast<int>(ASocket), ABuffer, ATamanho, 0);
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) return -1;
  }
}

void SocketFechar(TSocket ASocket) { (void)::close(static_cast<int>(ASocket)); }

long SocketReceberDisponivel(TSocket ASocket, void* ABuffer, size_t ATamanho) {
  for (;;) {
    const ssize_t r = ::recv(static_cast<int>(ASocket), ABuffer, ATamanho, MSG_DONTWAIT);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return SOCKET_SEM_DADOS;
    if (errno != EINTR) return -1;
  }
}

bool SocketTemDadosPendentes(TSocket ASocket) {
  char c;
  for (;;) {
    const ssize_t r = ::recv(static_cast<int>(ASocket), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (r >= 0) return r > 0;
    if (errno != EINTR) return false;
  }
}

void SocketEncerrarRecepcao(TSocket ASocket) {
  // Linux wakes every poll on the socket; data that arrives later is still
  // queued, but nobody waits for it any more.
  (void)::shutdown(static_cast<int>(ASocket), SHUT_RD);
}

}  // namespace spoolhub
