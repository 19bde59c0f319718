// Which network interface holds a local address, from the system's list of
// interfaces and their addresses.

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "engine/anuncio_rede.h"

namespace spoolhub {

std::optional<uint32_t> InterfaceDoEndereco(const TEnderecoIp& AEndereco) {
  ifaddrs* lista = nullptr;
  // A failing getifaddrs gives no index, the same as an address that is not found.
  if (::getifaddrs(&lista) != 0) return std::nullopt;
  std::optional<uint32_t> indice;
  // The loop stops at the first matching address that has a usable index, so an address on several
  // interfaces gives the first one listed.
  for (const ifaddrs* item = lista; item != nullptr && !indice; item = item->ifa_next) {
    // Entries such as interfaces without an address have a null ifa_addr.
    if (item->ifa_addr == nullptr) continue;
    bool igual = false;
    if (!AEndereco.Ipv6 && item->ifa_addr->sa_family == AF_INET) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
      igual = std::memcmp(&sin->sin_addr, AEndereco.Bytes.data(), 4) == 0;
    } else if (AEndereco.Ipv6 && item->ifa_addr->sa_family == AF_INET6) {
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(item->ifa_addr);
      igual = std::memcmp(&sin6->sin6_addr, AEndereco.Bytes.data(), 16) == 0;
    }
    if (!igual) continue;
    const unsigned numero = ::if_nametoindex(item->ifa_name);
    // if_nametoindex returns 0 for a name without an index, and the search then goes on with the
    // next entry.
    if (numero != 0) indice = numero;
  }
  ::freeifaddrs(lista);
  return indice;
}

}  // namespace spoolhub
