#include "tests/support/engine_test_support.h"

#include "base/main_thread.h"
#include "engine/client_thread.h"
#include "engine/mensagens.h"

namespace spoolhub {
void PrintTo(TEstadoServidor AEstado, std::ostream* ASaida) {
  static const char* const kNomes[] = {"Parado", "Iniciando", "Escutando", "Encerrado"};
  *ASaida << kNomes[static_cast<int>(AEstado)];
}
void PrintTo(TTipoEvento ATipo, std::ostream* ASaida) {
  *ASaida << "TTipoEvento(" << static_cast<int>(ATipo) << ")";
}

void PrintTo(TNivel ANivel, std::ostream* ASaida) {
  static const char* const kNomes[] = {"Erro", "Aviso", "Info"};
  *ASaida << kNomes[static_cast<int>(ANivel)];
}
void PrintTo(const TEventoLog& AEvento, std::ostream* ASaida) {
  PrintTo(AEvento.Nivel, ASaida);
  *ASaida << " ";
  PrintTo(AEvento.Tipo, ASaida);
  *ASaida << " \"" << AEvento.Texto << "\"";
}
}  // namespace spoolhub

namespace spoolhub::teste {

std::vector<TEventoLog> TJanelaTeste::Eventos(int32_t APorta) const {
  const std::string prefixo = mensagens::PrefixoPorta(APorta);
  std::vector<TEventoLog> saida;
  for (TEventoLog e : FEventos) {
    if (e.Texto.compare(0, prefixo.size(), prefixo) != 0) continue;
    e.Texto.erase(0, prefixo.size());
    saida.push_back(std::move(e));
  }
  return saida;
}

std::vector<TTipoEvento> TJanelaTeste::Tipos(int32_t APorta) const {
  std::vector<TTipoEvento> saida;
  for (const TEventoLog& e : Eventos(APorta)) saida.push_back(e.Tipo);
  return saida;
}

int TJanelaTeste::Contar(int32_t APorta, const TEventoLog& AEvento) const {
  int total = 0;
  for (const TEventoLog& e : Eventos(APorta)) total += e == AEvento;
  return total;
}

int TJanelaTeste::Contar(int32_t APorta, TTipoEvento ATipo) const {
  int total = 0;
  for (const TEventoLog& e : Eventos(APorta)) total += e.Tipo == ATipo;
  return total;
}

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

void TTesteEngine::TearDown() {
  EXPECT_TRUE(FClientes->Aguardar(20s)) << "client threads still running";
  TTesteMainThread::TearDown();
}

}  // namespace spoolhub::teste
