#include "shell/firewall.h"

#include <exception>
#include <thread>

#include "base/main_thread.h"
#include "shell/firewall_pedido.h"

namespace spoolhub {
namespace {

void Informar(const TFirewallEvent& AoConcluir, TResultadoFirewall AResultado,
              const std::string& AMsg) {
  TMainThread::Synchronize([&] {
    if (AoConcluir) AoConcluir(AResultado, AMsg);
  });
}

}  // namespace

void LiberarPortaFirewall(const std::string& ANomeRegra, int32_t APorta,
                          TFirewallEvent AoConcluir) {
  LiberarPortaFirewall(ANomeRegra, APorta, std::move(AoConcluir), PastasBuscaFirewall());
}

void LiberarPortaFirewall(const std::string& ANomeRegra, int32_t APorta, TFirewallEvent AoConcluir,
                          const std::string& APastas) {
  try {
    // Detached on purpose: the consent dialog may still be open when the
    // program ends; the thread touches nothing but its own copies and the
    // hand-over queue, which outlives every thread.
    std::thread([ANomeRegra, APorta, AoConcluir, APastas]() {
      const auto [resultado, msg] = ExecutarPedidoFirewall(ANomeRegra, APorta, APastas);
      Informar(AoConcluir, resultado, msg);
    }).detach();
  } catch (const std::exception&) {
    Informar(AoConcluir, TResultadoFirewall::Falhou,
             "Porta " + std::to_string(APorta) +
                 " não liberada no firewall: não foi possível iniciar o pedido");
  }
}

}  // namespace spoolhub
