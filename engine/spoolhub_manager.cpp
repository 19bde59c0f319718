#include "engine/spoolhub_manager.h"

#include <unordered_set>

#include "engine/client_thread.h"
#include "engine/mensagens.h"

namespace spoolhub {

TSpoolhubManager::TSpoolhubManager(std::shared_ptr<TSpooler> ASpooler)
    : FSpooler(ASpooler ? std::move(ASpooler) : SpoolerSistema()) {}

TSpoolhubManager::~TSpoolhubManager() { PararTodos(); }

bool TSpoolhubManager::IniciarServidor(int32_t APorta, const std::string& ANomeImpressora) {
  if (EstadoServidor(APorta) == TEstadoServidor::Encerrado) PararServidor(APorta);
  if (ServidorAtivo(APorta)) return false;
  auto servidor = std::make_unique<TListenerThread>(APorta, ANomeImpressora, FSpooler);
  // Handlers go in before the thread runs, so its thread only ever reads them.
  servidor->SetOnLog(FOnLog);
  servidor->SetOnStatus(FOnStatus);
  FServidores.reserve(FServidores.size() + 1);  // appending below cannot fail
  servidor->Start();
  FServidores.push_back(std::move(servidor));
  return true;
}

std::vector<int32_t> TSpoolhubManager::IniciarServidores(const std::vector<TPedido>& APedidos,
                                                         const TLogEvent& ALog) {
  std::vector<int32_t> portas;
  std::unordered_set<int32_t> vistas;
  for (const TPedido& pedido : APedidos) {
    if (!vistas.insert(pedido.Porta).second) {
      if (ALog) ALog(mensagens::PortaRepetida(pedido.Porta, pedido.NomeImpressora));
      continue;
    }
    portas.push_back(pedido.Porta);
    // Leaves a running listener alone and replaces one that gave up.
    IniciarServidor(pedido.Porta, pedido.NomeImpressora);
  }
  return portas;
}

void TSpoolhubManager::PararServidor(int32_t APorta) {
  for (size_t i = FServidores.size(); i-- > 0;) {
    if (FServidores[i]->Porta() != APorta) continue;
    std::unique_ptr<TListenerThread> servidor = std::move(FServidores[i]);
    FServidores.erase(FServidores.begin() + static_cast<std::ptrdiff_t>(i));
    servidor->Parar();
    servidor->WaitFor();
    return;
  }
}

void TSpoolhubManager::PararTodos() {
  for (auto& servidor : FServidores) servidor->Parar();
  for (auto& servidor : FServidores) servidor->WaitFor();
  FServidores.clear();
}

bool TSpoolhubManager::ServidorAtivo(int32_t APorta) const {
  for (const auto& servidor : FServidores)
    if (servidor->Porta() == APorta) return true;
  return false;
}

TEstadoServidor TSpoolhubManager::EstadoServidor(int32_t APorta) const {
  for (const auto& servidor : FServidores)
    if (servidor->Porta() == APorta) return servidor->Estado();
  return TEstadoServidor::Parado;
}

int TSpoolhubManager::ClientesEmExecucao() { return spoolhub::ClientesEmExecucao(); }

bool TSpoolhubManager::AguardarClientes(std::chrono::milliseconds ATempo) {
  return spoolhub::AguardarClientes(ATempo);
}

}  // namespace spoolhub
