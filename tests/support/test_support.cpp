#include "tests/support/test_support.h"

#include <atomic>
#include <memory>
#include <thread>

#include "base/main_thread.h"
#include "engine/client_thread.h"
#include "engine/mensagens.h"

namespace spoolhub {
void PrintTo(TEstadoServidor AEstado, std::ostream* ASaida) {
  static const char* const kNomes[] = {"Parado", "Iniciando", "Escutando", "Encerrado"};
  *ASaida << kNomes[static_cast<int>(AEstado)];
}
}  // namespace spoolhub

namespace spoolhub::teste {

std::vector<std::string> TJanelaTeste::Mensagens(int32_t APorta) const {
  const std::string prefixo = mensagens::PrefixoPorta(APorta);
  std::vector<std::string> saida;
  for (const auto& m : FMensagens)
    if (m.compare(0, prefixo.size(), prefixo) == 0) saida.push_back(m.substr(prefixo.size()));
  return saida;
}

int TJanelaTeste::Contar(int32_t APorta, const std::string& AMsg) const {
  int total = 0;
  for (const auto& m : Mensagens(APorta)) total += m == AMsg;
  return total;
}

bool Esperar(const std::function<bool()>& ACondicao, std::chrono::milliseconds ATempo) {
  const auto prazo = std::chrono::steady_clock::now() + ATempo;
  for (;;) {
    if (TMainThread::RunUntil(ACondicao, 10ms)) return true;
    if (std::chrono::steady_clock::now() >= prazo) return ACondicao();
  }
}

bool HandOversQueued(int ATotal, const std::function<void()>& AStart) {
  auto queued = std::make_shared<std::atomic<int>>(0);
  TMainThread::SetWakeHook([queued] { ++*queued; });
  AStart();
  for (int i = 0; i < 1000 && queued->load() < ATotal; ++i) std::this_thread::sleep_for(10ms);
  TMainThread::SetWakeHook({});
  return queued->load() == ATotal;
}

int32_t PortaLivre() { return PortasLivres(1)[0]; }

TPortaOcupada::TPortaOcupada() {
  // A port that was free a moment ago may be taken meanwhile: try another.
  for (int tentativa = 0; tentativa < 20 && FSocket == SOCKET_NENHUM; ++tentativa) {
    FPorta = PortaLivre();
    FSocket = OcuparPorta(FPorta);
  }
  if (FSocket == SOCKET_NENHUM) FPorta = 0;
}

void TPortaOcupada::Liberar() {
  if (FSocket != SOCKET_NENHUM) FecharConexao(FSocket);
  FSocket = SOCKET_NENHUM;
}

std::string BytesSequenciais(size_t ATamanho) {
  std::string dados(ATamanho, '\0');
  for (size_t i = 0; i < ATamanho; ++i) dados[i] = static_cast<char>(i & 0xFF);
  return dados;
}

void TTesteEngine::SetUp() { TMainThread::Bind(); }

void TTesteEngine::TearDown() {
  EXPECT_TRUE(AguardarClientes(20s)) << "client threads still running";
  TMainThread::Drain();
}

}  // namespace spoolhub::teste
