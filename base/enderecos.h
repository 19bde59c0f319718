#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// IP addresses and networks as the user writes them in spoolhub.ini, read and
// written without the system's resolver: a literal is either valid or not,
// the same on every platform, and a name is never looked up.

namespace spoolhub {

/// An IPv4 or IPv6 address. IPv4 in Bytes[0..3], the rest zero.
struct TEnderecoIp {
  bool Ipv6 = false;
  std::array<uint8_t, 16> Bytes{};

  bool operator==(const TEnderecoIp&) const = default;
};

/// An address literal: dotted IPv4 with four decimal parts (no leading zeros,
/// which some readers take as octal), or IPv6 in any of its text forms, with
/// an IPv4 tail allowed ("::ffff:10.0.0.1"). No brackets, zone ("%eth0"),
/// blanks or names. Nothing when AText is anything else.
std::optional<TEnderecoIp> LerEnderecoIp(std::string_view ATexto);

/// An IPv4-mapped IPv6 address (::ffff:a.b.c.d, how a dual-stack socket sees
/// an IPv4 client) as the IPv4 address it stands for; any other unchanged.
TEnderecoIp SemMapeamento(const TEnderecoIp& AEndereco);

/// The address as it is usually written: dotted IPv4, IPv6 in its short form
/// (lower case, "::" for the longest run of zero groups); an IPv4-mapped one
/// as plain IPv4.
std::string TextoEndereco(const TEnderecoIp& AEndereco);

/// A network in CIDR form: the address with every bit past the prefix zero.
struct TRedeIp {
  TEnderecoIp Endereco;
  int Prefixo = 0;  // 0..32 for IPv4, 0..128 for IPv6

  bool operator==(const TRedeIp&) const = default;
  /// True when AEndereco is in the network. An IPv4-mapped IPv6 address
  /// matches as its IPv4 address; IPv4 never matches an IPv6 network.
  bool Contem(const TEnderecoIp& AEndereco) const;
};

/// "ADDRESS" (a single address: prefix 32 or 128) or "ADDRESS/PREFIX", the
/// prefix in decimal without leading zeros. Host bits past the prefix are
/// cleared ("192.168.0.7/24" is 192.168.0.0/24). An IPv4-mapped IPv6 network
/// of prefix 96 or more becomes the IPv4 network it stands for.
std::optional<TRedeIp> LerRedeIp(std::string_view ATexto);

/// "ADDRESS/PREFIX", the address as TextoEndereco writes it.
std::string TextoRede(const TRedeIp& ARede);

/// A list of addresses and networks as LerRedeIp reads them, separated by
/// commas and/or blanks (spaces, tabs). An empty list (or one of separators
/// only) is valid and empty.
struct TListaRedes {
  std::vector<TRedeIp> Redes;
  /// The first item that is not an address or network, as written; empty when
  /// the whole list was read.
  std::string Invalido;
  bool Valida() const { return Invalido.empty(); }
};
TListaRedes LerListaRedes(std::string_view ATexto);

/// The networks in TextoRede form, joined by ASeparador.
std::string TextoListaRedes(const std::vector<TRedeIp>& ARedes, std::string_view ASeparador = ", ");

/// True when ARedes is empty (everyone) or one of them contains AEndereco.
bool EnderecoPermitido(const std::vector<TRedeIp>& ARedes, const TEnderecoIp& AEndereco);

}  // namespace spoolhub
