#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>

#include "engine/mensagens.h"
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

int SocketBacklogMaximo() {
  // The kernel silently caps a larger request at net.core.somaxconn, but asking
  // for exactly that value keeps the intent visible.
  long valor = 0;
  std::ifstream arquivo("/proc/sys/net/core/somaxconn");
  if (arquivo >> valor && valor > 0) return valor > INT_MAX ? INT_MAX : static_cast<int>(valor);
  return SOMAXCONN;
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

bool ErroSocketFaltaRecursos(int ACodigo) {
  return ACodigo == EMFILE || ACodigo == ENFILE || ACodigo == ENOBUFS || ACodigo == ENOMEM;
}

std::string ExplicacaoErroSocket(int ACodigo) {
  switch (ACodigo) {
    case EADDRINUSE:
      return mensagens::PortaEmUso;
    case EACCES:
      return mensagens::PortaSemPermissaoPosix;
    case EADDRNOTAVAIL:
      return mensagens::EnderecoIndisponivel;
    case EMFILE:
      return mensagens::LimiteConexoes;
    case ENFILE:
      return mensagens::LimiteArquivosSistema;
    case ENOBUFS:
    case ENOMEM:
      return mensagens::MemoriaInsuficiente;
    case EAFNOSUPPORT:
      return mensagens::SemIpv4;
    case ECONNRESET:
      return mensagens::ConexaoInterrompida;
    case ETIMEDOUT:
      return mensagens::TempoConexaoEsgotado;
    default:
      return {};
  }
}

uint64_t ElevarLimiteDescritores() {
  rlimit limite;
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0) return 0;
  if (limite.rlim_cur < limite.rlim_max) {
    rlimit novo = limite;
    novo.rlim_cur = limite.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &novo) != 0 && limite.rlim_max == RLIM_INFINITY) {
      // Linux refuses an unlimited soft limit; fs.nr_open is its real ceiling.
      long teto = 0;
      std::ifstream arquivo("/proc/sys/fs/nr_open");
      if (arquivo >> teto && teto > 0 && static_cast<rlim_t>(teto) > limite.rlim_cur) {
        novo.rlim_cur = static_cast<rlim_t>(teto);
        (void)::setrlimit(RLIMIT_NOFILE, &novo);
      }
    }
    (void)::getrlimit(RLIMIT_NOFILE, &limite);
  }
  return static_cast<uint64_t>(limite.rlim_cur);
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
