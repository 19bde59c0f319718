#include "shell/firewall.h"

#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "base/enderecos.h"
#include "base/main_thread.h"
#include "shell/firewall_pedido.h"

namespace spoolhub {
namespace {

std::string NaoLiberada(int32_t APorta) {
  return "Porta " + std::to_string(APorta) + " não liberada no firewall: ";
}

/// The request on the watcher thread: a port no rule can name is refused here,
/// the rest is the platform's.
std::pair<TResultadoFirewall, std::string> Pedir(const std::string& ANomeRegra, int32_t APorta,
                                                 const std::string& APastas,
                                                 const std::string& APermitirDe) {
  if (APorta < 1 || APorta > 65535)
    return {TResultadoFirewall::Falhou,
            NaoLiberada(APorta) + "porta fora do intervalo de 1 a 65535"};
  // Only what was read as addresses goes on, written anew: nothing of the
  // user's text can reach a command line.
  const TListaRedes lista = LerListaRedes(APermitirDe);
  if (!lista.Valida())
    return {TResultadoFirewall::Falhou,
            NaoLiberada(APorta) + "PermitirDe inválido (\"" + lista.Invalido + "\")"};
  return ExecutarPedidoFirewall(ANomeRegra, APorta, APastas, TextoListaRedes(lista.Redes, ","));
}

void Informar(const TFirewallEvent& AoConcluir, TResultadoFirewall AResultado,
              const std::string& AMsg) {
  TMainThread::Synchronize([&] {
    if (AoConcluir) AoConcluir(AResultado, AMsg);
  });
}

/// Runs APedido on a watcher thread and hands its outcome to AoConcluir; if
/// no thread can start, AFalha is the outcome.
void Vigiar(std::function<std::pair<TResultadoFirewall, std::string>()> APedido,
            TFirewallEvent AoConcluir, const std::string& AFalha) {
  try {
    // Detached on purpose: the consent dialog may still be open when the
    // program ends; the thread touches nothing but its own copies and the
    // hand-over queue, which outlives every thread.
    std::thread([APedido, AoConcluir]() {
      const auto [resultado, msg] = APedido();
      Informar(AoConcluir, resultado, msg);
    }).detach();
  } catch (const std::exception&) {
    Informar(AoConcluir, TResultadoFirewall::Falhou, AFalha);
  }
}

}  // namespace

void LiberarPortaFirewall(const std::string& ANomeRegra, int32_t APorta,
                          TFirewallEvent AoConcluir) {
  LiberarPortaFirewall(ANomeRegra, APorta, std::move(AoConcluir), PastasBuscaFirewall());
}

void LiberarPortaFirewall(const std::string& ANomeRegra, int32_t APorta, TFirewallEvent AoConcluir,
                          const std::string& APastas, const std::string& APermitirDe) {
  Vigiar([ANomeRegra, APorta, APastas,
          APermitirDe] { return Pedir(ANomeRegra, APorta, APastas, APermitirDe); },
         std::move(AoConcluir), NaoLiberada(APorta) + "não foi possível iniciar o pedido");
}

void RemoverRegraFirewall(const std::string& ANomeRegra, int32_t APorta, TFirewallEvent AoConcluir,
                          const std::string& APastas) {
  Vigiar(
      [ANomeRegra, APorta, APastas]() -> std::pair<TResultadoFirewall, std::string> {
        // No rule can name such a port.
        if (APorta < 1 || APorta > 65535) return {TResultadoFirewall::SemFirewall, {}};
        return ExecutarRemocaoFirewall(ANomeRegra, APorta, APastas);
      },
      std::move(AoConcluir),
      "Regra do firewall da porta " + std::to_string(APorta) +
          " não removida: não foi possível iniciar o pedido");
}

}  // namespace spoolhub
