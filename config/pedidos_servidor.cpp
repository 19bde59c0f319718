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

}  // namespace spoolhub
