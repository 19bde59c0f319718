#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/enderecos.h"
#include "engine/events.h"

namespace spoolhub {

/// The DNS-SD service type under which print dialogs (CUPS's dnssd backend,
/// macOS) and point-of-sale programs look for raw TCP printers.
inline constexpr char TipoServicoPdl[] = "_pdl-datastream._tcp";

/// The longest instance name DNS-SD takes: one DNS label, in UTF-8 bytes.
inline constexpr size_t MaxNomeInstancia = 63;

/// The longest "key=value" string of a TXT record, in bytes.
inline constexpr size_t MaxItemTxt = 255;

/// One key and value of a service's TXT record.
struct TItemTxt {
  std::string Chave;
  std::string Valor;
  bool operator==(const TItemTxt&) const = default;
};

/// The name a mapping is announced under: its description, else its printer's
/// name, else "Spoolhub <porta>"; blanks at either end dropped, control
/// characters and line separators turned into spaces, invisible format
/// characters (U+202E and the other bidirectional controls, zero-width ones,
/// U+FEFF...) and bytes that are not UTF-8 dropped, cut to MaxNomeInstancia
/// bytes without splitting a UTF-8 character.
std::string NomeInstanciaAnuncio(int32_t APorta, const std::string& ANomeImpressora,
                                 const std::string& ADescricao);

/// The TXT record of a mapping, in the order the Bonjour printing rules ask
/// (txtvers first): txtvers=1, qtotal=1 (one queue behind the port),
/// pdl=application/octet-stream (bytes go to the printer unchanged, whatever
/// their language), ty=<printer name> (its make and model are not known here),
/// note=<description> (where the printer stands). Values are cleaned as the
/// name is; each "key=value" is cut to MaxItemTxt bytes without splitting a
/// UTF-8 character.
std::vector<TItemTxt> RegistroTxtAnuncio(const std::string& ANomeImpressora,
                                         const std::string& ADescricao);

/// The full DNS name of an instance, "<name>._pdl-datastream._tcp.local", with
/// the dots and backslashes of ANome escaped so that they stay inside its label
/// (what DnsServiceRegister takes).
std::string NomeCompletoInstancia(const std::string& ANome);

/// Where a mapping is announced: on the network interface and address family
/// that it listens on.
struct TAlcanceAnuncio {
  /// Address families an announcement goes out on.
  enum class TFamilia { Ambas, Ipv4, Ipv6 };

  /// False for a mapping that only this computer can reach (a loopback
  /// address), or whose address no interface holds.
  bool Anunciar = true;
  /// The system's index of the interface; 0: every interface.
  uint32_t Interface = 0;
  TFamilia Familia = TFamilia::Ambas;

  bool operator==(const TAlcanceAnuncio&) const = default;
};

/// The index of the network interface that holds AEndereco, a local address;
/// nothing when none does.
using TInterfaceDoEndereco = std::function<std::optional<uint32_t>(const TEnderecoIp&)>;

/// The system's answer for TInterfaceDoEndereco (getifaddrs,
/// GetAdaptersAddresses).
std::optional<uint32_t> InterfaceDoEndereco(const TEnderecoIp& AEndereco);

/// Where a mapping that listens on AEnderecoEscuta (as the listener reads it:
/// blanks at either end ignored; empty: every address) is announced: empty,
/// everywhere; a loopback address, nowhere; 0.0.0.0 or ::, every interface on
/// that family; any other address (an IPv4-mapped one as IPv4), its
/// interface on its family. One that is not an address is not announced (it
/// never listens).
TAlcanceAnuncio AlcanceAnuncio(const std::string& AEnderecoEscuta,
                               const TInterfaceDoEndereco& AInterfaceDe = InterfaceDoEndereco);

/// Announces running mappings on the local network by DNS-SD, as a network
/// printer announces itself, and withdraws them. Main thread only. Failures are
/// logged, never raised: printing goes on without the announcement.
class TAnuncioRede {
 public:
  virtual ~TAnuncioRede() = default;

  /// Announces the mapping of APorta (replacing an announcement of that port)
  /// under NomeInstanciaAnuncio, with RegistroTxtAnuncio, on the interface
  /// and family of AAlcance (whose Anunciar is true: the caller skips the
  /// others). A name that another service already holds gets the system's
  /// usual alternative ("Cozinha #2").
  virtual void Anunciar(int32_t APorta, const std::string& ANomeImpressora,
                        const std::string& ADescricao, const TAlcanceAnuncio& AAlcance) = 0;

  /// Withdraws the announcement of APorta; nothing when there is none.
  virtual void Retirar(int32_t APorta) = 0;
};

/// The system's announcer: the Avahi daemon on Linux, DnsServiceRegister on
/// Windows 10 1809 and later. It connects at its first Anunciar, not before.
/// When the system offers no announcing, it says so once through AOnLog and
/// does nothing more. AOnLog runs on the main thread.
std::unique_ptr<TAnuncioRede> AnuncioRedeSistema(TLogEvent AOnLog);

namespace mensagens {

/// How each way of announcing says that it is not there; ADetalhe says why.
inline TEventoLog AnuncioIndisponivel(const std::string& ADetalhe) {
  return {TNivel::Info, TTipoEvento::AnuncioIndisponivel,
          "Anúncio na rede indisponível: " + ADetalhe +
              " - as impressoras continuam acessíveis pelo endereço e porta"};
}
inline constexpr char AvahiAusente[] = "o serviço avahi-daemon não está em execução";
inline TEventoLog AnuncioRetomado() {
  return {TNivel::Info, TTipoEvento::AnuncioRetomado,
          "Anúncio na rede disponível: o serviço avahi-daemon está em execução"};
}

inline TEventoLog AnunciadoNaRede(const std::string& ANome) {
  return {TNivel::Info, TTipoEvento::AnunciadoNaRede,
          "Anunciada na rede como \"" + ANome + "\" (" + TipoServicoPdl + ")"};
}
inline TEventoLog NomeEmUsoNaRede(const std::string& ANome, const std::string& ANovo) {
  return {TNivel::Info, TTipoEvento::NomeEmUsoNaRede,
          "O nome \"" + ANome + "\" já está em uso na rede - anunciada como \"" + ANovo + "\""};
}
inline TEventoLog ErroAnuncio(const std::string& ADetalhe) {
  return {TNivel::Erro, TTipoEvento::ErroAnuncio, "Erro ao anunciar na rede: " + ADetalhe};
}
/// The thread that carries the announcers' messages ended unexpectedly.
inline TEventoLog ErroInesperadoAnuncio(const std::string& ADetalhe) {
  return {TNivel::Erro, TTipoEvento::ErroInesperadoAnuncio,
          "Erro inesperado no anúncio na rede" + (ADetalhe.empty() ? "" : ": " + ADetalhe) +
              " - os próximos avisos do anúncio não serão mostrados"};
}

}  // namespace mensagens

}  // namespace spoolhub
