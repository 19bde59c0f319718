// Windows Sockets 2.2. A TSocket here is not the system's handle but an
// object of ours that holds it, with the events its waits need; it is made
// only by SocketCriar and SocketAccept and freed only by its TSocketProprio. Every wait is
// a wait on two events: the socket's network events (WSAEventSelect, which
// makes the socket non-blocking) and a wake event, so a waiting thread wakes
// at once: for a client connection the object's own (SocketEncerrarRecepcao),
// for a listening socket the listener's TDespertador. Stopping a listener
// never shuts or closes its socket from another thread, which would reset the
// connections waiting in its queue. Calls on the handle are made under the
// object's mutex and never block while holding it.

// Winsock before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/mensagens.h"
#include "engine/sockaddr_private.h"
#include "engine/sockets.h"

namespace spoolhub {
namespace {

/// One socket of the engine.
struct TSocketWin {
  explicit TSocketWin(SOCKET ASocket) : Socket(ASocket) {}
  TSocketWin(const TSocketWin&) = delete;
  TSocketWin& operator=(const TSocketWin&) = delete;
  ~TSocketWin() {
    ::WSACloseEvent(Rede);
    ::CloseHandle(Acordar);
  }

  std::mutex Uso;  // held by every call on Socket
  SOCKET Socket;
  WSAEVENT Rede = ::WSACreateEvent();                              // the selected network events
  HANDLE Acordar = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);  // stays set once set
  std::atomic<bool> Acordado{false};
  long Eventos = 0;  // selected into Rede; 0 before the first wait. Owner thread only.
};

TSocketWin* Objeto(TSocket ASocket) { return reinterpret_cast<TSocketWin*>(ASocket); }

/// Runs AChamada(handle) under the object's mutex.
template <typename F>
auto Usar(TSocketWin* ASocket, F AChamada) -> decltype(AChamada(SOCKET{})) {
  std::lock_guard uso(ASocket->Uso);
  return AChamada(ASocket->Socket);
}

/// Selects the network events that matter for the socket (a pending
/// connection for a listening socket, data or the end of the connection
/// otherwise), which also makes it non-blocking. False with the socket error
/// set on failure.
bool Selecionar(TSocketWin* ASocket) {
  if (ASocket->Eventos != 0) return true;
  long eventos = 0;
  const int r = Usar(ASocket, [&](SOCKET s) {
    BOOL escuta = FALSE;
    int tamanho = sizeof escuta;
    (void)::getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&escuta), &tamanho);
    eventos = escuta ? FD_ACCEPT : FD_READ | FD_CLOSE;
    return ::WSAEventSelect(s, ASocket->Rede, eventos);
  });
  if (r != 0) return false;
  ASocket->Eventos = eventos;
  return true;
}

/// Waits up to AMilissegundos (WSA_INFINITE for no limit) for a network event
/// or the wake event. False on failure, with the socket error set.
bool EsperarEvento(TSocketWin* ASocket, DWORD AMilissegundos) {
  const WSAEVENT eventos[2] = {ASocket->Rede, ASocket->Acordar};
  return ::WSAWaitForMultipleEvents(2, eventos, FALSE, AMilissegundos, FALSE) != WSA_WAIT_FAILED;
}

/// The socket can be read without blocking: 1 yes, 0 no, -1 failure.
int Legivel(TSocketWin* ASocket) {
  return Usar(ASocket, [](SOCKET s) {
    fd_set leitura;
    FD_ZERO(&leitura);
    FD_SET(s, &leitura);
    timeval agora{0, 0};
    const int r = ::select(0, &leitura, nullptr, nullptr, &agora);
    return r == SOCKET_ERROR ? -1 : r > 0 ? 1 : 0;
  });
}

/// A socket handed to another program would keep its connection alive after
/// the engine closed it.
void NaoHerdavel(SOCKET ASocket) {
  (void)::SetHandleInformation(reinterpret_cast<HANDLE>(ASocket), HANDLE_FLAG_INHERIT, 0);
}

TSocket Novo(SOCKET ASocket) {
  NaoHerdavel(ASocket);
  return reinterpret_cast<TSocket>(new TSocketWin(ASocket));
}

}  // namespace

void IniciarSockets() {
  // No WSACleanup: client threads may still use sockets while the program ends.
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA dados;
    // A failure shows up as the error of the first socket call.
    (void)::WSAStartup(MAKEWORD(2, 2), &dados);
  });
}

int UltimoErroSocket() { return ::WSAGetLastError(); }

TSocketProprio SocketCriar(bool AIpv6) {
  const SOCKET s = ::WSASocketW(AIpv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return s == INVALID_SOCKET ? TSocketProprio() : TSocketProprio(Novo(s));
}

bool SocketDuplaPilha(TSocket ASocket, bool ADuplaPilha) {
  // Windows makes IPv6 sockets IPv6-only unless told otherwise.
  const DWORD somenteIpv6 = ADuplaPilha ? 0 : 1;
  return Usar(Objeto(ASocket), [&](SOCKET s) {
           return ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY,
                               reinterpret_cast<const char*>(&somenteIpv6), sizeof somenteIpv6);
         }) == 0;
}

bool ErroSocketSemFamilia(int ACodigo) {
  return ACodigo == WSAEAFNOSUPPORT || ACodigo == WSAEPROTONOSUPPORT ||
         ACodigo == WSAEPFNOSUPPORT || ACodigo == WSAEADDRNOTAVAIL;
}

void SocketReusarEndereco(TSocket ASocket) {
  // Windows needs nothing to bind a port that has connections in TIME_WAIT,
  // and its SO_REUSEADDR would let another program take over a bound port:
  // this option forbids exactly that.
  (void)Usar(Objeto(ASocket), [](SOCKET s) {
    BOOL um = TRUE;
    return ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&um),
                        sizeof um);
  });
}

int SocketBind(TSocket ASocket, const TEnderecoIp& AEndereco, uint16_t APorta16) {
  sockaddr_storage endereco;
  const int tamanho = SockaddrDe(AEndereco, APorta16, endereco);
  return Usar(Objeto(ASocket),
              [&](SOCKET s) {
                return ::bind(s, reinterpret_cast<sockaddr*>(&endereco), tamanho);
              }) == 0
             ? 0
             : -1;
}

int SocketListen(TSocket ASocket, int ABacklog) {
  return Usar(Objeto(ASocket), [&](SOCKET s) { return ::listen(s, ABacklog); }) == 0 ? 0 : -1;
}

// Winsock takes SOMAXCONN as "as long as the system allows".
int SocketBacklogMaximo() { return SOMAXCONN; }

int SocketAccept(TSocket AListening, TSocketProprio& ACliente, TEnderecoIp* AEndereco) {
  TSocketWin* escuta = Objeto(AListening);
  if (!Selecionar(escuta)) return -1;
  for (;;) {
    sockaddr_storage endereco;
    std::memset(&endereco, 0, sizeof endereco);
    const SOCKET s = Usar(escuta, [&](SOCKET AEscuta) {
      int tamanho = sizeof endereco;
      return ::accept(AEscuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    });
    if (s != INVALID_SOCKET) {
      // The new socket inherits the listener's event selection: it gets its
      // own at once.
      TSocketProprio cliente(Novo(s));
      if (!Selecionar(Objeto(cliente.Handle()))) {
        const int erro = ::WSAGetLastError();
        cliente.Fechar();
        ::WSASetLastError(erro);
        return -1;
      }
      if (AEndereco) *AEndereco = EnderecoDe(endereco);
      ACliente = std::move(cliente);
      return 1;
    }
    switch (::WSAGetLastError()) {
      case WSAEWOULDBLOCK:
        return 0;
      // A connection that the peer reset while it waited in the queue says
      // nothing about the listening socket.
      case WSAECONNRESET:
      case WSAECONNABORTED:
      case WSAEINPROGRESS:
      case WSAEINTR:
        continue;
      default:
        return -1;
    }
  }
}

TDespertador::~TDespertador() {
  if (FHandle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

bool TDespertador::Criar() {
  // Manual reset: once set it stays set, so every later wait returns at once.
  const HANDLE evento = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (evento == nullptr) {
    ::WSASetLastError(static_cast<int>(::GetLastError()));
    return false;
  }
  FHandle = reinterpret_cast<intptr_t>(evento);
  return true;
}

void TDespertador::Acordar() {
  if (FHandle != -1) ::SetEvent(reinterpret_cast<HANDLE>(FHandle));
}

int SocketAguardarConexao(std::span<const TSocketProprio> AListening,
                          const TDespertador& ADespertador, int AMilissegundos) {
  using namespace std::chrono;
  TSocketWin* escutas[2] = {};
  const DWORD total = static_cast<DWORD>(std::min<size_t>(AListening.size(), 2));
  for (DWORD i = 0; i < total; ++i) {
    escutas[i] = Objeto(AListening[i].Handle());
    if (!Selecionar(escutas[i])) return -1;
  }
  const HANDLE despertador = reinterpret_cast<HANDLE>(ADespertador.Handle());
  const auto prazo = steady_clock::now() + milliseconds(AMilissegundos);
  for (;;) {
    // Reset before looking: a connection that arrives after the look sets
    // the event again, so none is missed.
    for (DWORD i = 0; i < total; ++i) ::WSAResetEvent(escutas[i]->Rede);
    if (::WaitForSingleObject(despertador, 0) == WAIT_OBJECT_0) return 0;
    for (DWORD i = 0; i < total; ++i) {
      const int pronto = Legivel(escutas[i]);
      if (pronto != 0) return pronto;
    }
    DWORD espera = WSA_INFINITE;
    if (AMilissegundos >= 0) {
      const auto resta = duration_cast<milliseconds>(prazo - steady_clock::now()).count();
      if (resta <= 0) return 0;
      espera = static_cast<DWORD>(resta);
    }
    WSAEVENT eventos[3] = {despertador};
    for (DWORD i = 0; i < total; ++i) eventos[i + 1] = escutas[i]->Rede;
    if (::WSAWaitForMultipleEvents(total + 1, eventos, FALSE, espera, FALSE) == WSA_WAIT_FAILED)
      return -1;
  }
}

uint64_t LimiteDescritores() {
  // No per-process limit of sockets: what bounds them is the handle table,
  // 2^24 handles per process.
  return uint64_t{1} << 24;
}

bool ErroSocketFaltaRecursos(int ACodigo) { return ACodigo == WSAEMFILE || ACodigo == WSAENOBUFS; }

std::string ExplicacaoErroSocket(int ACodigo) {
  switch (ACodigo) {
    case WSAEADDRINUSE:
      return mensagens::PortaEmUso;
    case WSAEACCES:
      return mensagens::PortaSemPermissaoWindows;
    case WSAEADDRNOTAVAIL:
      return mensagens::EnderecoIndisponivel;
    case WSAEMFILE:
      return mensagens::LimiteConexoes;
    case WSAENOBUFS:
      return mensagens::MemoriaInsuficiente;
    case WSAEAFNOSUPPORT:
      return mensagens::SemFamiliaRede;
    case WSAECONNRESET:
      return mensagens::ConexaoInterrompida;
    case WSAETIMEDOUT:
      return mensagens::TempoConexaoEsgotado;
    case WSAENETDOWN:
      return mensagens::RedeParada;
    case WSANOTINITIALISED:
    case WSASYSNOTREADY:
      return mensagens::WinsockNaoIniciado;
    default:
      return {};
  }
}

uint64_t ElevarLimiteDescritores() {
  // Nothing to raise.
  return LimiteDescritores();
}

int SocketAguardarLeitura(TSocket ASocket, int AMilissegundos) {
  using namespace std::chrono;
  TSocketWin* socket = Objeto(ASocket);
  if (!Selecionar(socket)) return -1;
  const auto prazo = steady_clock::now() + milliseconds(AMilissegundos);
  for (;;) {
    ::WSAResetEvent(socket->Rede);
    if (socket->Acordado) return 1;
    const int pronto = Legivel(socket);
    if (pronto != 0) return pronto;
    const auto resta = duration_cast<milliseconds>(prazo - steady_clock::now()).count();
    if (resta <= 0) return 0;
    if (!EsperarEvento(socket, static_cast<DWORD>(resta))) return -1;
  }
}

void TSocketProprio::Fechar() noexcept {
  if (FHandle == SOCKET_NENHUM) return;
  TSocketWin* socket = Objeto(std::exchange(FHandle, SOCKET_NENHUM));
  (void)::closesocket(socket->Socket);
  delete socket;
}

long SocketReceberDisponivel(TSocket ASocket, void* ABuffer, size_t ATamanho) {
  TSocketWin* socket = Objeto(ASocket);
  if (!Selecionar(socket)) return -1;
  const int tamanho = ATamanho > INT_MAX ? INT_MAX : static_cast<int>(ATamanho);
  const int r =
      Usar(socket, [&](SOCKET s) { return ::recv(s, static_cast<char*>(ABuffer), tamanho, 0); });
  if (r >= 0) return r;
  if (::WSAGetLastError() != WSAEWOULDBLOCK) return -1;
  return socket->Acordado ? 0 : SOCKET_SEM_DADOS;
}

long SocketEnviarDisponivel(TSocket ASocket, std::span<const unsigned char> ADados) {
  // The socket does not block once its events are selected.
  TSocketWin* socket = Objeto(ASocket);
  if (!Selecionar(socket)) return -1;
  const int tamanho = ADados.size() > INT_MAX ? INT_MAX : static_cast<int>(ADados.size());
  const int r = Usar(socket, [&](SOCKET s) {
    return ::send(s, reinterpret_cast<const char*>(ADados.data()), tamanho, 0);
  });
  if (r >= 0) return r;
  return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

bool SocketTemDadosPendentes(TSocket ASocket) {
  u_long pendentes = 0;
  return Usar(Objeto(ASocket), [&](SOCKET s) { return ::ioctlsocket(s, FIONREAD, &pendentes); }) ==
             0 &&
         pendentes > 0;
}

void SocketEncerrarRecepcao(TSocket ASocket) {
  // Seen by the engine's own waits and reads only: a real SD_RECEIVE would
  // make Windows answer any later data with a reset.
  TSocketWin* socket = Objeto(ASocket);
  socket->Acordado = true;
  ::SetEvent(socket->Acordar);
}

void SocketFecharComReset(TSocket ASocket) {
  (void)Usar(Objeto(ASocket), [](SOCKET s) {
    const linger l{1, 0};
    return ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  });
}

}  // namespace spoolhub
