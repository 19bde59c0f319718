// Winsock before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstring>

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
