#pragma once

// Private to the socket layer: the conversions between the engine's addresses
// and the system's socket addresses, which POSIX and Winsock spell alike.
// Include it after the platform's socket headers (sys/socket.h and
// netinet/in.h, or winsock2.h and ws2tcpip.h).

#include <cstdint>
#include <cstring>

#include "base/enderecos.h"

namespace spoolhub {

/// The address of AEndereco, an IPv4 or IPv6 socket address; all zeros for
/// another family.
inline TEnderecoIp EnderecoDe(const sockaddr_storage& AEndereco) {
  TEnderecoIp endereco;
  if (AEndereco.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(AEndereco);
    endereco.Ipv6 = true;
    std::memcpy(endereco.Bytes.data(), &v6.sin6_addr, 16);
  } else if (AEndereco.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(AEndereco);
    std::memcpy(endereco.Bytes.data(), &v4.sin_addr, 4);
  }
  return endereco;
}

/// Fills ADestino with AEndereco at port APorta16 and returns how many of its
/// bytes the system's calls are to read.
inline int SockaddrDe(const TEnderecoIp& AEndereco, uint16_t APorta16, sockaddr_storage& ADestino) {
  std::memset(&ADestino, 0, sizeof ADestino);
  if (AEndereco.Ipv6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(ADestino);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(APorta16);
    std::memcpy(&v6.sin6_addr, AEndereco.Bytes.data(), 16);
    return static_cast<int>(sizeof v6);
  }
  auto& v4 = reinterpret_cast<sockaddr_in&>(ADestino);
  v4.sin_family = AF_INET;
  v4.sin_port = htons(APorta16);
  std::memcpy(&v4.sin_addr, AEndereco.Bytes.data(), 4);
  return static_cast<int>(sizeof v4);
}

}  // namespace spoolhub
