/*
 * Turns printer mappings and [Geral] limits into what the server manager takes. PedidoDe copies
 * one mapping's fields, and PedidosAtivos collects those of the active mappings in list order.
 * ComLimites overrides engine options only for the limits the configuration sets.
 */
#include "config/pedidos_servidor.h"

namespace spoolhub {

TSpoolhubManager::TPedido PedidoDe(const TPrinterConfig& AConfig, bool AResponderStatus) {
  return {AConfig.Porta(),
          AConfig.NomeImpressora(),
          AConfig.Descricao(),
          {AConfig.EnderecoEscuta(), AConfig.PermitirDe(),
           AConfig.ResponderStatus().value_or(AResponderStatus)}};
}

std::vector<TSpoolhubManager::TPedido> PedidosAtivos(const TListaImpressoras& ALista,
                                                     bool AResponderStatus) {
  std::vector<TSpoolhubManager::TPedido> pedidos;
  for (const auto& config : ALista)
    if (config->Ativo()) pedidos.push_back(PedidoDe(*config, AResponderStatus));
  return pedidos;
}

TOpcoesEngine ComLimites(TOpcoesEngine AOpcoes, const TConfigManager::TLimites& ALimites) {
  // Each value is widened to 64 bits before it is multiplied, so 8192 MB gives 8,589,934,592 bytes
  // without overflow.
  constexpr uint64_t MB = 1024 * 1024;
  if (ALimites.TamanhoMaximoTrabalhoMB)
    AOpcoes.TamanhoMaximoTrabalho = static_cast<uint64_t>(*ALimites.TamanhoMaximoTrabalhoMB) * MB;
  if (ALimites.ReservaDiscoMB)
    AOpcoes.ReservaDisco = static_cast<uint64_t>(*ALimites.ReservaDiscoMB) * MB;
  if (ALimites.ConexoesPorEndereco) AOpcoes.ConexoesPorEndereco = *ALimites.ConexoesPorEndereco;
  // Only EsperaSpooler's Limite changes; its other fields keep AOpcoes' values.
  if (ALimites.EsperaSpoolerMinutos)
    AOpcoes.EsperaSpooler.Limite = std::chrono::minutes(*ALimites.EsperaSpoolerMinutos);
  return AOpcoes;
}

}  // namespace spoolhub
