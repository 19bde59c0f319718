/*
 * The tests drive a watch with Intervalo 50ms and LimiteEspera 400ms against a fake spooler. They
 * collect log events in a test window and each change callback as a "name: description" string.
 * One test checks that a stop and a recovery are each reported once. Another checks that a job
 * sent through a running manager is warned of after waiting and reported when printed. A third
 * checks that a watch with no printers makes no rounds and no spooler queries.
 */
#include "engine/vigia_impressoras.h"

#include <gtest/gtest.h>

#include "engine/fake_spooler.h"
#include "engine/mensagens.h"
#include "engine/spoolhub_manager.h"
#include "tests/support/engine_test_support.h"

namespace spoolhub {
namespace {

using namespace teste;
using namespace std::chrono_literals;
using TMsgs = std::vector<TEventoLog>;

class TVigiaTest : public TTesteEngine {
 protected:
  void SetUp() override {
    TTesteEngine::SetUp();
    FSpooler->ListaImpressoras = {"Cozinha", "Bar"};
    FVigia = std::make_unique<TVigiaImpressoras>(
        FSpooler, TVigiaImpressoras::TOpcoes{.Intervalo = 50ms, .LimiteEspera = 400ms});
    FVigia->SetOnLog(FJanela.Log());
    FVigia->SetOnMudanca([this](const std::string& ANome, const TEstadoImpressora& AEstado) {
      FMudancas.push_back(ANome + ": " + mensagens::DescreverEstado(AEstado));
    });
  }
  void TearDown() override {
    FManager.reset();
    FVigia.reset();
    TTesteEngine::TearDown();
  }
  // Builds a known state from the two flags. As the expectations below show, Sem(true, true) reads
  // "parada, sem papel" and Sem(false, false) reads "pronta".
  static TEstadoImpressora Sem(bool AParada, bool ASemPapel) {
    TEstadoImpressora estado;
    estado.Conhecido = true;
    estado.Parada = AParada;
    estado.SemPapel = ASemPapel;
    return estado;
  }

  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste FJanela;
  std::unique_ptr<TVigiaImpressoras> FVigia;
  std::unique_ptr<TSpoolhubManager> FManager;
  std::vector<std::string> FMudancas;
};

// A printer that stops is told once, with its reason, and again when it
// prints again; the status line's summary names it meanwhile.
TEST_F(TVigiaTest, APrinterThatStopsAndRecoversIsToldOnceEachWay) {
  FVigia->Vigiar({"Cozinha", "Bar"});
  FSpooler->DefinirEstado("Cozinha", Sem(false, false));
  // Two rounds ensure at least one full round saw the ready state; a ready printer seen for the
  // first time produces nothing.
  ASSERT_TRUE(Esperar([&] { return FVigia->Voltas() >= 2; }));
  EXPECT_TRUE(FJanela.TodosEventos().empty());
  EXPECT_EQ(FVigia->Resumo(), "");

  FSpooler->DefinirEstado("Cozinha", Sem(true, true));
  const TEventoLog aviso = mensagens::AvisoImpressoraParada("Cozinha", "parada, sem papel");
  ASSERT_TRUE(Esperar([&] { return FJanela.TodosEventos().size() == 1; }));
  EXPECT_EQ(FJanela.TodosEventos(), TMsgs{aviso});
  EXPECT_EQ(FVigia->Resumo(), "impressora Cozinha parada, sem papel");
  const uint64_t voltas = FVigia->Voltas();
  // Three more rounds in the same stopped state must not repeat the warning, since Volta compares
  // the descriptions.
  ASSERT_TRUE(Esperar([&] { return FVigia->Voltas() >= voltas + 3; }));
  EXPECT_EQ(FJanela.TodosEventos().size(), 1u) << "told again while nothing changed";

  FSpooler->DefinirEstado("Cozinha", Sem(false, false));
  // Both counts are awaited because the log line and the callback arrive through separate
  // Synchronize calls.
  ASSERT_TRUE(Esperar([&] { return FJanela.TodosEventos().size() == 2 && FMudancas.size() == 2; }));
  EXPECT_EQ(FJanela.TodosEventos()[1], mensagens::ImpressoraVoltou("Cozinha"));
  EXPECT_EQ(FVigia->Resumo(), "");
  EXPECT_EQ(FMudancas, (std::vector<std::string>{"Cozinha: parada, sem papel", "Cozinha: pronta"}));
}

// Each job handed over is followed until the spooler finishes it: one that
// waits too long is warned of with the printer's state, and told when it
// finally prints. Its hand-over line names the spooler's job.
TEST_F(TVigiaTest, AJobThatWaitsTooLongIsWarnedOfAndToldWhenPrinted) {
  FSpooler->NumerarTrabalhos = true;
  FSpooler->DefinirEstado("Cozinha", Sem(false, true));
  FVigia->Vigiar({"Cozinha"});
  FManager = std::make_unique<TSpoolhubManager>(Opcoes({.Spooler = FSpooler}));
  FManager->SetOnLog(FJanela.Log());
  const int32_t porta = PortaLivre();
  ASSERT_TRUE(FManager->IniciarServidor(porta, "Cozinha"));
  ASSERT_TRUE(Esperar([&] { return !FJanela.Mensagens(porta).empty(); }));
  const TSocket fd = Conectar(porta);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(EnviarTudo(fd, "ticket"));
  FecharConexao(fd);
  // The 6 bytes of "ticket" are handed over as the spooler's job 1, which also reaches the watch
  // through AcompanharTrabalho.
  ASSERT_TRUE(
      Esperar([&] { return FJanela.Contar(porta, mensagens::Enviado(6, "Cozinha", 1)) == 1; }));
  const TEventoLog espera = mensagens::AvisoTrabalhoEsperando(1, "Cozinha", 400ms, "sem papel");
  // The warning appears once 400ms pass while the printer is still out of paper.
  ASSERT_TRUE(Esperar([&] {
    return std::count(FJanela.TodosEventos().begin(), FJanela.TodosEventos().end(), espera) == 1;
  }));
  // The tray hears of the late job beside the printer's own trouble.
  const std::map<std::string, std::string> atrasado = {
      {"Cozinha", "sem papel, " + mensagens::TrabalhoEsperando(1, 400ms)}};
  EXPECT_EQ(FVigia->Problemas(), atrasado);
  FSpooler->DefinirEstado("Cozinha", Sem(false, false));
  // Once the job is finished, Volta erases it and, because it was warned, logs TrabalhoImpresso.
  FSpooler->ConcluirNaFila(1);
  ASSERT_TRUE(Esperar([&] { return FVigia->Problemas().empty(); }));
  const TEventoLog impresso = mensagens::TrabalhoImpresso(1, "Cozinha");
  ASSERT_TRUE(Esperar([&] {
    return std::count(FJanela.TodosEventos().begin(), FJanela.TodosEventos().end(), impresso) == 1;
  }));
  // The warning is still counted exactly once: being warned stops esgotado from firing again.
  EXPECT_EQ(std::count(FJanela.TodosEventos().begin(), FJanela.TodosEventos().end(), espera), 1);
}

// Watching nothing, it asks nothing and never wakes.
TEST_F(TVigiaTest, IdleWithNothingToWatch) {
  FVigia->Vigiar({});
  // 300ms is six Intervalos, yet the empty list keeps the thread in its untimed wait.
  Esperar([] { return false; }, 300ms);
  EXPECT_EQ(FVigia->Voltas(), 0u);
  EXPECT_EQ(FSpooler->ConsultasEstado(), 0);
}

}  // namespace
}  // namespace spoolhub
