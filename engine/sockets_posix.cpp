#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>

#include "engine/mensagens.h"
#include "engine/sockaddr_private.h"
#include "engine/sockets.h"

namespace spoolhub {

void IniciarSockets() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

int UltimoErroSocket() { return errno; }

TSocketProprio SocketCriar(bool AIpv6) {
  // Close-on-exec, so a helper program started later inherits no connection.
  // Non-blocking: the listener waits in poll, where it can also be woken, and
  // accept only takes what is already queued.
  const int fd =
      ::socket(AIpv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  return fd < 0 ? TSocketProprio() : TSocketProprio(fd);
}

bool SocketDuplaPilha(TSocket ASocket, bool ADuplaPilha) {
  const int somenteIpv6 = ADuplaPilha ? 0 : 1;
  return ::setsockopt(static_cast<int>(ASocket), IPPROTO_IPV6, IPV6_V6ONLY, &somenteIpv6,
                      sizeof somenteIpv6) == 0;
}

bool ErroSocketSemFamilia(int ACodigo) {
  return ACodigo == EAFNOSUPPORT || ACodigo == EPROTONOSUPPORT || ACodigo == EPFNOSUPPORT ||
         ACodigo == EADDRNOTAVAIL;
}

void SocketReusarEndereco(TSocket ASocket) {
  int32_t um = 1;
  (void)::setsockopt(static_cast<int>(ASocket), SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
}

int SocketBind(TSocket ASocket, const TEnderecoIp& AEndereco, uint16_t APorta16) {
  sockaddr_storage endereco;
  const auto tamanho = static_cast<socklen_t>(SockaddrDe(AEndereco, APorta16, endereco));
  return ::bind(static_cast<int>(ASocket), reinterpret_cast<sockaddr*>(&endereco), tamanho) == 0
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

int SocketAccept(TSocket AListening, TSocketProprio& ACliente, TEnderecoIp* AEndereco) {
  for (;;) {
    sockaddr_storage endereco;
    std::memset(&endereco, 0, sizeof endereco);
    socklen_t tamanho = sizeof endereco;
    // Without SOCK_NONBLOCK: the connection's socket blocks, whatever the
    // listening one does.
    const int fd = ::accept4(static_cast<int>(AListening), reinterpret_cast<sockaddr*>(&endereco),
                             &tamanho, SOCK_CLOEXEC);
    if (fd >= 0) {
      if (AEndereco) *AEndereco = EnderecoDe(endereco);
      ACliente = TSocketProprio(fd);
      return 1;
    }
    switch (errno) {
      case EAGAIN:
#if EWOULDBLOCK != EAGAIN
      case EWOULDBLOCK:
#endif
        return 0;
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

TDespertador::~TDespertador() {
  if (FHandle >= 0) ::close(static_cast<int>(FHandle));
}

bool TDespertador::Criar() {
  // An eventfd: one descriptor, readable from the first Acordar on.
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return false;
  FHandle = fd;
  return true;
}

void TDespertador::Acordar() {
  if (FHandle < 0) return;
  const uint64_t um = 1;
  // Never read: the counter stays above 0, so every later poll sees it.
  (void)!::write(static_cast<int>(FHandle), &um, sizeof um);
}

int SocketAguardarConexao(std::span<const TSocketProprio> AListening,
                          const TDespertador& ADespertador, int AMilissegundos) {
  using namespace std::chrono;
  const auto prazo = steady_clock::now() + milliseconds(AMilissegundos);
  const size_t escutas = std::min<size_t>(AListening.size(), 2);
  for (;;) {
    // The wake descriptor first: a stop wins over waiting connections.
    pollfd itens[3] = {
        {static_cast<int>(ADespertador.Handle()), POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
    for (size_t i = 0; i < escutas; ++i)
      itens[i + 1] = {static_cast<int>(AListening[i].Handle()), POLLIN, 0};
    int espera = -1;
    if (AMilissegundos >= 0) {
      const auto resta = duration_cast<milliseconds>(prazo - steady_clock::now()).count();
      espera = resta > 0 ? static_cast<int>(resta) : 0;
    }
    // A negative descriptor is ignored by poll: without a wake descriptor
    // only the listening sockets count.
    const int r = ::poll(itens, escutas + 1, espera);
    if (r > 0) return itens[0].revents != 0 ? 0 : 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

uint64_t LimiteDescritores() {
  rlimit limite;
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0 || limite.rlim_cur == RLIM_INFINITY)
    return UINT64_MAX;
  return static_cast<uint64_t>(limite.rlim_cur);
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
      return mensagens::SemFamiliaRede;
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

void TSocketProprio::Fechar() noexcept {
  if (FHandle == SOCKET_NENHUM) return;
  (void)::close(static_cast<int>(std::exchange(FHandle, SOCKET_NENHUM)));
}

long SocketReceberDisponivel(TSocket ASocket, void* ABuffer, size_t ATamanho) {
  for (;;) {
    const ssize_t r = ::recv(static_cast<int>(ASocket), ABuffer, ATamanho, MSG_DONTWAIT);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return SOCKET_SEM_DADOS;
    if (errno != EINTR) return -1;
  }
}

long SocketEnviarDisponivel(TSocket ASocket, std::span<const unsigned char> ADados) {
  for (;;) {
    const ssize_t r = ::send(static_cast<int>(ASocket), ADados.data(), ADados.size(),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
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

void SocketFecharComReset(TSocket ASocket) {
  const linger l{1, 0};
  (void)::setsockopt(static_cast<int>(ASocket), SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

}  // namespace spoolhub
