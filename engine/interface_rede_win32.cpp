// Which network interface holds a local address, from the adapters' list of
// unicast addresses.

// Winsock first: iphlpapi.h declares the adapters' addresses only after it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "engine/anuncio_rede.h"

namespace spoolhub {

std::optional<uint32_t> InterfaceDoEndereco(const TEnderecoIp& AEndereco) {
  const ULONG familia = AEndereco.Ipv6 ? AF_INET6 : AF_INET;
  const ULONG opcoes = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  std::vector<unsigned char> memoria;
  ULONG tamanho = 16 * 1024;
  ULONG resultado = ERROR_BUFFER_OVERFLOW;
  // The list may grow between two calls: a few tries, each with the size asked.
  for (int tentativa = 0; tentativa < 4 && resultado == ERROR_BUFFER_OVERFLOW; ++tentativa) {
    memoria.resize(tamanho);
    resultado =
        ::GetAdaptersAddresses(familia, opcoes, nullptr,
                               reinterpret_cast<IP_ADAPTER_ADDRESSES*>(memoria.data()), &tamanho);
  }
  if (resultado != ERROR_SUCCESS) return std::nullopt;
  for (auto* adaptador = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(memoria.data());
       adaptador != nullptr; adaptador = adaptador->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* item = adaptador->FirstUnicastAddress; item != nullptr;
         item = item->Next) {
      const sockaddr* endereco = item->Address.lpSockaddr;
      if (endereco == nullptr) continue;
      bool igual = false;
      if (!AEndereco.Ipv6 && endereco->sa_family == AF_INET) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(endereco);
        igual = std::memcmp(&sin->sin_addr, AEndereco.Bytes.data(), 4) == 0;
      } else if (AEndereco.Ipv6 && endereco->sa_family == AF_INET6) {
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(endereco);
        igual = std::memcmp(&sin6->sin6_addr, AEndereco.Bytes.data(), 16) == 0;
      }
      if (igual) return AEndereco.Ipv6 ? adaptador->Ipv6IfIndex : adaptador->IfIndex;
    }
  }
  return std::nullopt;
}

}  // namespace spoolhub
