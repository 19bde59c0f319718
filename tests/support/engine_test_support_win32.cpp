// Winsock before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "tests/support/engine_test_support.h"

namespace spoolhub::teste {

const int ERRO_PORTA_EM_USO = WSAEADDRINUSE;
const int ERRO_CONEXAO_RESETADA = WSAECONNRESET;

namespace {

sockaddr_in Loopback(int32_t APorta) {
  sockaddr_in endereco;
  std::memset(&endereco, 0, sizeof endereco);
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(APorta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return endereco;
}

// The test's own sockets may come before any listener has started Winsock.
SOCKET NovoSocket() {
  IniciarSockets();
  return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

}  // namespace

TSocket Conectar(int32_t APorta) {
  const SOCKET s = NovoSocket();
  sockaddr_in endereco = Loopback(APorta);
  if (::connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
    ::closesocket(s);
    return SOCKET_NENHUM;
  }
  return static_cast<TSocket>(s);
}

TSocket ConectarEm(const std::string& ADestino, int32_t APorta, const std::string& AOrigem) {
  IniciarSockets();
  addrinfo dica{};
  dica.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* destino = nullptr;
  if (::getaddrinfo(ADestino.c_str(), std::to_string(APorta).c_str(), &dica, &destino) != 0)
    return SOCKET_NENHUM;
  const SOCKET s = ::socket(destino->ai_family, SOCK_STREAM, IPPROTO_TCP);
  bool certo = s != INVALID_SOCKET;
  if (certo && !AOrigem.empty()) {
    addrinfo* origem = nullptr;
    certo = ::getaddrinfo(AOrigem.c_str(), "0", &dica, &origem) == 0 &&
            ::bind(s, origem->ai_addr, static_cast<int>(origem->ai_addrlen)) == 0;
    if (origem) ::freeaddrinfo(origem);
  }
  certo = certo && ::connect(s, destino->ai_addr, static_cast<int>(destino->ai_addrlen)) == 0;
  ::freeaddrinfo(destino);
  if (!certo) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    return SOCKET_NENHUM;
  }
  return static_cast<TSocket>(s);
}

bool Ipv6Loopback() {
  IniciarSockets();
  const SOCKET s = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in6 endereco{};
  endereco.sin6_family = AF_INET6;
  endereco.sin6_addr = in6addr_loopback;
  const bool certo = ::bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0;
  ::closesocket(s);
  return certo;
}

bool FechadaSemDados(TSocket AFd, std::chrono::milliseconds ATempo) {
  fd_set leitura;
  FD_ZERO(&leitura);
  FD_SET(static_cast<SOCKET>(AFd), &leitura);
  timeval espera{static_cast<long>(ATempo.count() / 1000),
                 static_cast<long>(ATempo.count() % 1000 * 1000)};
  if (::select(0, &leitura, nullptr, nullptr, &espera) <= 0) return false;
  u_long pendentes = 0;
  ::ioctlsocket(static_cast<SOCKET>(AFd), FIONREAD, &pendentes);
  if (pendentes > 0) return false;
  char c;
  return ::recv(static_cast<SOCKET>(AFd), &c, 1, 0) <= 0;
}

bool EnviarTudo(TSocket AFd, const std::string& ADados) {
  size_t enviado = 0;
  while (enviado < ADados.size()) {
    const size_t resta = ADados.size() - enviado;
    const int r = ::send(static_cast<SOCKET>(AFd), ADados.data() + enviado,
                         resta > 0x40000000 ? 0x40000000 : static_cast<int>(resta), 0);
    if (r <= 0) return false;
    enviado += static_cast<size_t>(r);
  }
  return true;
}

void FecharComReset(TSocket AFd) {
  linger l{1, 0};
  ::setsockopt(static_cast<SOCKET>(AFd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l),
               sizeof l);
  ::closesocket(static_cast<SOCKET>(AFd));
}

void FecharConexao(TSocket AFd) { ::closesocket(static_cast<SOCKET>(AFd)); }

long ReceberConexao(TSocket AFd, void* ABuffer, size_t ATamanho) {
  return ::recv(static_cast<SOCKET>(AFd), static_cast<char*>(ABuffer), static_cast<int>(ATamanho),
                0);
}

TSocket OcuparPorta(int32_t APorta) {
  const SOCKET s = NovoSocket();
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(APorta));
  if (::bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(s, 1) != 0) {
    ::closesocket(s);
    return SOCKET_NENHUM;
  }
  return static_cast<TSocket>(s);
}

}  // namespace spoolhub::teste
