#include "config/pedidos_servidor.h"

namespace spoolhub {

TSpoolhubManager::TPedido PedidoDe(const TPrinterConfig& AConfig) {
  return {AConfig.Porta(),
          AConfig.NomeImpressora(),
          AConfig.Descricao(),
          {AConfig.EnderecoEscuta(), AConfig.PermitirDe()}};
}

std::vector<TSpoolhubManager::TPedido> PedidosAtivos(const TListaImpressoras& ALista) {
  std::vector<TSpoolhubManager::TPedido> pedidos;
  for (const auto& config : ALista)
    if (config->Ativo()) pedidos.push_back(PedidoDe(*config));
  return pedidos;
}

}  // namespace spoolhub
