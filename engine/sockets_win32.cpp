// Windows Sockets 2.2. Shutting a listening socket down does not wake a thread
// blocked in accept under Winsock, and closing it from another thread would
// break the rule that a handle is never closed while still in use. So every
// wait of the engine's sockets is a wait on two events: the socket's network
// events (WSAEventSelect, which makes the socket non-blocking) and a wake event
// of our own that SocketAcordarAccept and SocketEncerrarRecepcao set.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/sockets.h"

namespace spoolhub {
namespace {

/// What the engine keeps beside one socket while it waits on it.
struct TEstadoSocket {
  WSAEVENT Rede = ::WSACreateEvent();  // the selected network events
  HANDLE Acordar = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);  // stays set once set
  std::atomic<bool> Acordado{false};
  long Eventos = 0;  // selected into Rede; 0 before the first wait. Owner thread only.

  TEstadoSocket() = default;
  TEstadoSocket(const TEstadoSocket&) = delete;
  TEstadoSocket& operator=(const TEstadoSocket&) = delete;
  ~TEstadoSocket() {
    ::WSACloseEvent(Rede);
    ::CloseHandle(Acordar);
  }
};

/// The sockets' states, created on first need and dropped by SocketFechar.
struct TRegistroSockets {
  std::mutex Mutex;
  std::unordered_map<TSocket, std::unique_ptr<TEstadoSocket>> Estados;
};

TRegistroSockets& Registro() {
  // Never destroyed: client threads may still use sockets while the program ends.
  static auto* registro = new TRegistroSockets;
  return *registro;
}

/// ASocket's state, created when missing. The pointer stays valid until
/// SocketFechar, which no other thread may race.
TEstadoSocket* Estado(TSocket ASocket) {
  auto& registro = Registro();
  std::lock_guard guarda(registro.Mutex);
  auto& estado = registro.Estados[ASocket];
  if (!estado) estado = std::make_unique<TEstadoSocket>();
  return estado.get();
}

SOCKET Nativo(TSocket ASocket) { return static_cast<SOCKET>(ASocket); }

/// Selects the network events that matter for ASocket (a pending connection
/// for a listening socket, data or the end of the connection otherwise), which
/// also makes it non-blocking. False with the socket error set on failure.
bool Selecionar(TSocket ASocket, TEstadoSocket* AEstado) {
  if (AEstado->Eventos != 0) return true;
  BOOL escuta = FALSE;
  int tamanho = sizeof escuta;
  (void)::getsockopt(Nativo(ASocket), SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&escuta),
                     &tamanho);
  const long eventos = escuta ? FD_ACCEPT : FD_READ | FD_CLOSE;
  if (::WSAEventSelect(Nativo(ASocket), AEstado->Rede, eventos) != 0) return false;
  AEstado->Eventos = eventos;
  return true;
}

/// Waits up to AMilissegundos (WSA_INFINITE for no limit) for a network event
/// or the wake event. False on failure, with the socket error set.
bool EsperarEvento(TEstadoSocket* AEstado, DWORD AMilissegundos) {
  const WSAEVENT eventos[2] = {AEstado->Rede, AEstado->Acordar};
  const DWORD r = ::WSAWaitForMultipleEvents(2, eventos, FALSE, AMilissegundos, FALSE);
  return r != WSA_WAIT_FAILED;
}

/// ASocket can be read without blocking: 1 yes, 0 no, -1 failure.
int Legivel(TSocket ASocket) {
  fd_set leitura;
  FD_ZERO(&leitura);
  FD_SET(Nativo(ASocket), &leitura);
  timeval agora{0, 0};
  const int r = ::select(0, &leitura, nullptr, nullptr, &agora);
  return r == SOCKET_ERROR ? -1 : r > 0 ? 1 : 0;
}

/// A socket handed to another program would keep its connection alive after
/// the engine closed it.
void NaoHerdavel(SOCKET ASocket) {
  (void)::SetHandleInformation(reinterpret_cast<HANDLE>(ASocket), HANDLE_FLAG_INHERIT, 0);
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

TSocket SocketCriar() {
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return SOCKET_NENHUM;
  NaoHerdavel(s);  // where the flag is not known
  return static_cast<TSocket>(s);
}

void SocketReusarEndereco(TSocket ASocket) {
  // Windows needs nothing to bind a port that has connections in TIME_WAIT,
  // and its SO_REUSEADDR would let another program take over a bound port:
  // this option forbids exactly that.
  BOOL um = TRUE;
  (void)::setsockopt(Nativo(ASocket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                     reinterpret_cast<const char*>(&um), sizeof um);
}

int SocketBind(TSocket ASocket, uint16_t APorta16) {
  sockaddr_in endereco;
  std::memset(&endereco, 0, sizeof endereco);
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(APorta16);
  endereco.sin_addr.s_addr = htonl(INADDR_ANY);
  return ::bind(Nativo(ASocket), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0
             ? 0
             : -1;
}

int SocketListen(TSocket ASocket, int ABacklog) {
  return ::listen(Nativo(ASocket), ABacklog) == 0 ? 0 : -1;
}

// Winsock takes SOMAXCONN as "as long as the system allows".
int SocketBacklogMaximo() { return SOMAXCONN; }

TSocket SocketAccept(TSocket AListening) {
  TEstadoSocket* estado = Estado(AListening);
  if (!Selecionar(AListening, estado)) return SOCKET_NENHUM;
  for (;;) {
    if (estado->Acordado) {
      ::WSASetLastError(WSAEINTR);
      return SOCKET_NENHUM;
    }
    // Reset before trying: a connection that arrives after a failed try sets
    // the event again, so none is missed.
    ::WSAResetEvent(estado->Rede);
    sockaddr_in endereco;
    int tamanho = sizeof endereco;
    const SOCKET s = ::accept(Nativo(AListening), reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    if (s != INVALID_SOCKET) {
      NaoHerdavel(s);
      // The new socket inherits the listener's event selection: give it its own.
      TEstadoSocket* cliente = Estado(static_cast<TSocket>(s));
      if (!Selecionar(static_cast<TSocket>(s), cliente)) {
        const int erro = ::WSAGetLastError();
        SocketFechar(static_cast<TSocket>(s));
        ::WSASetLastError(erro);
        return SOCKET_NENHUM;
      }
      return static_cast<TSocket>(s);
    }
    switch (::WSAGetLastError()) {
      case WSAEWOULDBLOCK:
        if (!EsperarEvento(estado, WSA_INFINITE)) return SOCKET_NENHUM;
        continue;
      // A connection that the peer reset while it waited in the queue says
      // nothing about the listening socket.
      case WSAECONNRESET:
      case WSAECONNABORTED:
      case WSAEINTR:
      case WSAEINPROGRESS:
        continue;
      default:
        return SOCKET_NENHUM;
    }
  }
}

bool ErroSocketFaltaRecursos(int ACodigo) {
  return ACodigo == WSAEMFILE || ACodigo == WSAENOBUFS;
}

std::string ExplicacaoErroSocket(int ACodigo) {
  switch (ACodigo) {
    case WSAEADDRINUSE:
      return "a porta já está em uso por outro programa";
    case WSAEACCES:
      return "sem permissão - a porta está reservada pelo Windows ou em uso exclusivo por outro "
             "programa";
    case WSAEADDRNOTAVAIL:
      return "endereço indisponível neste computador";
    case WSAEMFILE:
      return "limite de conexões abertas atingido";
    case WSAENOBUFS:
      return "memória insuficiente no sistema";
    case WSAEAFNOSUPPORT:
      return "o sistema não oferece rede IPv4";
    case WSAECONNRESET:
      return "a conexão foi interrompida pelo cliente";
    case WSAETIMEDOUT:
      return "tempo de conexão esgotado";
    case WSAENETDOWN:
      return "a rede deste computador não está funcionando";
    case WSANOTINITIALISED:
    case WSASYSNOTREADY:
      return "a rede do Windows (Winsock) não pôde ser iniciada";
    default:
      return {};
  }
}

std::string CodigoErroSocket(int ACodigo) {
  std::string texto = std::to_string(ACodigo);
  const std::string explicacao = ExplicacaoErroSocket(ACodigo);
  if (!explicacao.empty()) texto += " - " + explicacao;
  return texto;
}

uint64_t ElevarLimiteDescritores() {
  // Windows has no per-process limit of sockets to raise; what bounds them is
  // the handle table, 2^24 handles per process.
  return uint64_t{1} << 24;
}

void SocketAcordarAccept(TSocket AListening) {
  TEstadoSocket* estado = Estado(AListening);
  estado->Acordado = true;
  ::SetEvent(estado->Acordar);
}

int SocketAguardarLeitura(TSocket ASocket, int AMilissegundos) {
  using namespace std::chrono;
  TEstadoSocket* estado = Estado(ASocket);
  if (!Selecionar(ASocket, estado)) return -1;
  const auto prazo = steady_clock::now() + milliseconds(AMilissegundos);
  for (;;) {
    ::WSAResetEvent(estado->Rede);
    if (estado->Acordado) return 1;
    const int pronto = Legivel(ASocket);
    if (pronto != 0) return pronto;
    const auto resta = duration_cast<milliseconds>(prazo - steady_clock::now()).count();
    if (resta <= 0) return 0;
    if (!EsperarEvento(estado, static_cast<DWORD>(resta))) return -1;
  }
}

long SocketReceber(TSocket ASocket, void* ABuffer, size_t ATamanho) {
  TEstadoSocket* estado = Estado(ASocket);
  if (!Selecionar(ASocket, estado)) return -1;
  const int tamanho = ATamanho > INT_MAX ? INT_MAX : static_cast<int>(ATamanho);
  for (;;) {
    ::WSAResetEvent(estado->Rede);
    const int r = ::recv(Nativo(ASocket), static_cast<char*>(ABuffer), tamanho, 0);
    if (r >= 0) return r;
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    // Receiving was ended and what had arrived is read.
    if (estado->Acordado) return 0;
    if (!EsperarEvento(estado, WSA_INFINITE)) return -1;
  }
}

void SocketFechar(TSocket ASocket) {
  std::unique_ptr<TEstadoSocket> estado;
  {
    auto& registro = Registro();
    std::lock_guard guarda(registro.Mutex);
    auto it = registro.Estados.find(ASocket);
    if (it != registro.Estados.end()) {
      estado = std::move(it->second);
      registro.Estados.erase(it);
    }
  }
  (void)::closesocket(Nativo(ASocket));
}

long SocketReceberDisponivel(TSocket ASocket, void* ABuffer, size_t ATamanho) {
  TEstadoSocket* estado = Estado(ASocket);
  if (!Selecionar(ASocket, estado)) return -1;
  const int tamanho = ATamanho > INT_MAX ? INT_MAX : static_cast<int>(ATamanho);
  const int r = ::recv(Nativo(ASocket), static_cast<char*>(ABuffer), tamanho, 0);
  if (r >= 0) return r;
  if (::WSAGetLastError() != WSAEWOULDBLOCK) return -1;
  return estado->Acordado ? 0 : SOCKET_SEM_DADOS;
}

bool SocketTemDadosPendentes(TSocket ASocket) {
  u_long pendentes = 0;
  return ::ioctlsocket(Nativo(ASocket), FIONREAD, &pendentes) == 0 && pendentes > 0;
}

void SocketEncerrarRecepcao(TSocket ASocket) {
  // Only the engine's own waits and reads see it: a real SD_RECEIVE would make
  // Windows answer any later data with a reset.
  TEstadoSocket* estado = Estado(ASocket);
  estado->Acordado = true;
  ::SetEvent(estado->Acordar);
}

}  // namespace spoolhub
