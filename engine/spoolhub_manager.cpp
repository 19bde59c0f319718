#include "engine/spoolhub_manager.h"

#include <algorithm>
#include <unordered_set>

#include "engine/client_thread.h"
#include "engine/mensagens.h"

namespace spoolhub {

TSpoolhubManager::TSpoolhubManager(TOpcoesEngine AOpcoes)
    : FOpcoes(ResolverOpcoes(std::move(AOpcoes))) {}

TSpoolhubManager::~TSpoolhubManager() { PararTodos(); }

bool TSpoolhubManager::IniciarServidor(int32_t APorta, const std::string& ANomeImpressora,
                                       const std::string& ADescricao) {
  return IniciarServidor(TPedido{APorta, ANomeImpressora, ADescricao, {}});
}

bool TSpoolhubManager::IniciarServidor(const TPedido& APedido) {
  if (EstadoServidor(APedido.Porta) == TEstadoServidor::Encerrado) PararServidor(APedido.Porta);
  if (ServidorAtivo(APedido.Porta)) return false;
  auto servidor = std::make_unique<TListenerThread>(APedido.Porta, APedido.NomeImpressora, FOpcoes,
                                                    APedido.Enderecos);
  // Handlers go in before the thread runs, so its thread only ever reads them.
  servidor->SetOnLog(FOnLog);
  // The announcement follows the listener's own reports of listening.
  servidor->SetOnStatus(
      [this, bruto = servidor.get(), onStatus = FOnStatus](int32_t APorta, bool AAtivo) {
        AoMudarEscuta(bruto, AAtivo);
        if (onStatus) onStatus(APorta, AAtivo);
      });
  FServidores.reserve(FServidores.size() + 1);  // appending below cannot fail
  FDescricoes[APedido.Porta] = APedido.Descricao;
  servidor->Start();
  FServidores.push_back(std::move(servidor));
  return true;
}

std::vector<TSpoolhubManager::TPedido> SemPortasRepetidas(
    std::vector<TSpoolhubManager::TPedido> APedidos, const TLogEvent& ALog) {
  std::unordered_set<int32_t> vistas;
  std::erase_if(APedidos, [&](const TSpoolhubManager::TPedido& APedido) {
    if (vistas.insert(APedido.Porta).second) return false;
    if (ALog) ALog(mensagens::PortaRepetida(APedido.Porta, APedido.NomeImpressora));
    return true;
  });
  return APedidos;
}

std::vector<int32_t> TSpoolhubManager::IniciarServidores(const std::vector<TPedido>& APedidos,
                                                         const TLogEvent& ALog) {
  std::vector<int32_t> portas;
  for (const TPedido& pedido : SemPortasRepetidas(APedidos, ALog)) {
    portas.push_back(pedido.Porta);
    // Leaves a running listener alone and replaces one that gave up.
    IniciarServidor(pedido);
  }
  return portas;
}

void TSpoolhubManager::PararServidor(int32_t APorta) {
  for (size_t i = FServidores.size(); i-- > 0;) {
    if (FServidores[i]->Porta() != APorta) continue;
    std::unique_ptr<TListenerThread> servidor = std::move(FServidores[i]);
    FServidores.erase(FServidores.begin() + static_cast<std::ptrdiff_t>(i));
    FDescricoes.erase(APorta);
    servidor->Parar();
    if (FAnuncio) FAnuncio->Retirar(APorta);
    servidor->WaitFor();
    return;
  }
}

void TSpoolhubManager::PararTodos() {
  for (auto& servidor : FServidores) servidor->Parar();
  RetirarAnuncios();
  for (auto& servidor : FServidores) servidor->WaitFor();
  RetirarAnuncios();  // a report on its way before Parar may have announced again
  FServidores.clear();
  FDescricoes.clear();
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

int TSpoolhubManager::ClientesEmExecucao() const { return FOpcoes->Clientes->EmExecucao(); }

int TSpoolhubManager::ClientesComTrabalho() const { return FOpcoes->Clientes->ComTrabalho(); }

void TSpoolhubManager::FecharClientesOciosos() { FOpcoes->Clientes->FecharOciosos(); }

bool TSpoolhubManager::AguardarClientes(std::chrono::milliseconds ATempo) {
  return FOpcoes->Clientes->Aguardar(ATempo);
}

std::shared_ptr<TClientes> TSpoolhubManager::Clientes() const { return FOpcoes->Clientes; }

bool TSpoolhubManager::EncerrarClientes(std::chrono::milliseconds AEspera, const TLogEvent& ALog,
                                        const std::function<bool()>& AInterromper) {
  // A connection that has sent nothing has nothing to lose.
  FecharClientesOciosos();
  if (ClientesEmExecucao() == 0) return true;
  const int comTrabalho = ClientesComTrabalho();
  if (comTrabalho > 0 && ALog) ALog(mensagens::AguardandoConexoes(comTrabalho));
  const auto limite = std::chrono::steady_clock::now() + AEspera;
  // Short slices, so that a request to interrupt is noticed at once, and a
  // connection whose job has just been handed over is closed without waiting
  // for the client's silence.
  while (!AguardarClientes(std::chrono::milliseconds(100))) {
    FecharClientesOciosos();
    if ((AInterromper && AInterromper()) || std::chrono::steady_clock::now() >= limite) break;
  }
  const int restantes = ClientesComTrabalho();
  if (restantes > 0 && ALog) ALog(mensagens::ConexoesInterrompidas(restantes));
  return ClientesEmExecucao() == 0;
}

}  // namespace spoolhub

namespace spoolhub {

void TSpoolhubManager::SetAnunciarRede(bool AAnunciar) {
  if (AAnunciar == (FAnuncio != nullptr)) return;  // what is announced stays as it is
  // OnLog is read when a message comes, so it may be set before or after.
  SetAnuncioRede(AAnunciar ? AnuncioRedeSistema([this](const TEventoLog& AEvento) {
    if (FOnLog) FOnLog(AEvento);
  })
                           : nullptr);
}

void TSpoolhubManager::SetAnuncioRede(std::unique_ptr<TAnuncioRede> AAnuncio) {
  RetirarAnuncios();
  FAnuncio = std::move(AAnuncio);
  // The servers that listen now go out at once; the others when they listen.
  for (const auto& servidor : FServidores)
    if (servidor->Estado() == TEstadoServidor::Escutando) AoMudarEscuta(servidor.get(), true);
}

bool TSpoolhubManager::AnunciarRede() const { return FAnuncio != nullptr; }

void TSpoolhubManager::SetDescricao(int32_t APorta, const std::string& ADescricao) {
  const auto it = FDescricoes.find(APorta);
  if (it == FDescricoes.end() || it->second == ADescricao) return;
  it->second = ADescricao;
  for (const auto& servidor : FServidores)
    if (servidor->Porta() == APorta && servidor->Estado() == TEstadoServidor::Escutando)
      AoMudarEscuta(servidor.get(), true);  // announced anew under the new name
}

void TSpoolhubManager::RetirarAnuncios() {
  if (!FAnuncio) return;
  for (auto& servidor : FServidores) FAnuncio->Retirar(servidor->Porta());
}

void TSpoolhubManager::AoMudarEscuta(const TListenerThread* AServidor, bool AAtivo) {
  if (!FAnuncio) return;
  // A listener stopped through the manager has left the list (or is about to
  // be freed with it): its withdrawal is the stop's, and a report of its that
  // was already on its way must not announce it again.
  const bool presente = std::any_of(FServidores.begin(), FServidores.end(),
                                    [&](const auto& AItem) { return AItem.get() == AServidor; });
  if (!presente) return;
  // Only where it listens: a loopback-only mapping is not announced at all.
  const TAlcanceAnuncio alcance = AlcanceAnuncio(AServidor->Enderecos().EnderecoEscuta);
  if (AAtivo && alcance.Anunciar) {
    FAnuncio->Anunciar(AServidor->Porta(), AServidor->NomeImpressora(),
                       FDescricoes[AServidor->Porta()], alcance);
  } else {
    FAnuncio->Retirar(AServidor->Porta());
  }
}

}  // namespace spoolhub
