// Winsock before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/support/base_test_support.h"

namespace spoolhub::teste {

TPastaTemporaria::TPastaTemporaria() {
  // No mkdtemp in msvcrt: a random name, made only if it was not there.
  std::random_device aleatorio;
  for (int tentativa = 0; FCaminho.empty(); ++tentativa) {
    if (tentativa == 100) throw std::runtime_error("no free temporary folder name");
    const std::filesystem::path pasta =
        std::filesystem::temp_directory_path() / ("spoolhub-test-" + std::to_string(aleatorio()));
    if (std::filesystem::create_directory(pasta)) {
      const std::u8string texto = pasta.u8string();
      FCaminho.assign(texto.begin(), texto.end());
    }
  }
}

std::vector<int32_t> PortasLivres(int ATotal) {
  // The test's own sockets may come before anything else has started Winsock;
  // the process ends with it started.
  static const bool iniciado = [] {
    WSADATA dados;
    return ::WSAStartup(MAKEWORD(2, 2), &dados) == 0;
  }();
  (void)iniciado;
  // Each socket keeps its port until all are picked, so the system cannot hand
  // out one of them twice.
  std::vector<SOCKET> sockets;
  std::vector<int32_t> portas;
  for (int i = 0; i < ATotal; ++i) {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int tamanho = sizeof endereco;
    ::bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    sockets.push_back(s);
    portas.push_back(ntohs(endereco.sin_port));
  }
  for (SOCKET s : sockets) ::closesocket(s);
  return portas;
}

bool SobWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

int DescritoresAbertos() {
  DWORD total = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &total);
  return static_cast<int>(total);
}

}  // namespace spoolhub::teste
