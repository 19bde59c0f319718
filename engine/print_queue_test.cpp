// The queue in front of a printer: the order in which its jobs reach the
// spooler, and how a job waits for a spooler that cannot be reached.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/engine_test_knobs.h"
#include "engine/fake_spooler.h"
#include "engine/mensagens.h"
#include "engine/printer_locks.h"
#include "engine/spoolhub_manager.h"
#include "tests/support/test_support.h"

namespace spoolhub {
namespace {

using namespace teste;
using TMsgs = std::vector<std::string>;
using TPasso = TFakeSpooler::TPasso;

const std::string AGUARDANDO = mensagens::AguardandoFila;
const std::string FINALIZADA = mensagens::ImpressaoFinalizada;
const std::string DESCONECTADO = mensagens::ClienteDesconectado;

/// A manager over the fake spooler with one server on "Cozinha".
class TFilaTest : public TTesteEngine {
 protected:
  void SetUp() override {
    TTesteEngine::SetUp();
    FManager = std::make_unique<TSpoolhubManager>(FSpooler);
    FManager->SetOnLog(FJanela.Log());
    FPorta = PortaLivre();
    ASSERT_TRUE(FManager->IniciarServidor(FPorta, "Cozinha"));
    ASSERT_TRUE(Esperar([&] { return !FJanela.Mensagens(FPorta).empty(); }));
    FJanela = TJanelaTeste();
  }
  void TearDown() override {
    FManager.reset();
    ObterLockImpressora("Cozinha").AoPedir({});
    DefinirEsperaSpooler(TEsperaSpooler{});
    TTesteEngine::TearDown();
  }
  // The job's messages from "Aguardando..." to "Impressão finalizada...".
  TMsgs MensagensDoTrabalho() const {
    const TMsgs todas = FJanela.Mensagens(FPorta);
    auto inicio = std::find(todas.begin(), todas.end(), AGUARDANDO);
    auto fim = std::find(inicio, todas.end(), FINALIZADA);
    return fim == todas.end() ? todas : TMsgs(inicio, fim + 1);
  }

  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste FJanela;
  std::unique_ptr<TSpoolhubManager> FManager;
  int32_t FPorta = 0;
};

TEST_F(TFilaTest, JobsReachTheSpoolerInTheOrderTheyAskedForThePrinter) {
  constexpr int CLIENTES = 30;
  FSpooler->Atraso =
      5ms;  // a slow printer, so that a line forms  // a slow printer, so that a line forms
  std::mutex mutex;
  std::vector<std::thread::id> pedidos;
  ObterLockImpressora("Cozinha").AoPedir([&] {
    std::lock_guard guarda(mutex);
    pedidos.push_back(std::this_thread::get_id());
  });

  // Connected one by one, as the listener's short backlog wants; then all
  // jobs arrive at once.
  std::vector<TSocket> conexoes;
  for (int i = 0; i < CLIENTES; ++i) {
    conexoes.push_back(Conectar(FPorta));
    ASSERT_GE(conexoes.back(), 0);
    ASSERT_TRUE(
        Esperar([&] { return FJanela.Contar(FPorta, mensagens::ClienteConectado) == i + 1; }));
  }
  teste::TLargada largada(CLIENTES);
  std::atomic<int> enviados{0};
  std::vector<std::thread> clientes;
  for (int i = 0; i < CLIENTES; ++i) {
    clientes.emplace_back([&, i] {
      largada.Aguardar();
      EnviarTudo(conexoes[i], "ticket " + std::to_string(i));
      FecharConexao(conexoes[i]);
      ++enviados;
    });
  }
  // The main thread serves the client threads' log hand-overs meanwhile.
  const bool todosEnviados = Esperar([&] { return enviados == CLIENTES; }, 30s);
  for (auto& c : clientes) c.join();
  ASSERT_TRUE(todosEnviados);
  ASSERT_TRUE(Esperar([&] { return FJanela.Contar(FPorta, DESCONECTADO) == CLIENTES; }, 30s));

  std::vector<std::thread::id> escritas;
  for (const auto& c : FSpooler->Chamadas())
    if (c.Operacao == "Escrever") escritas.push_back(c.Thread);
  std::lock_guard guarda(mutex);
  ASSERT_EQ(pedidos.size(), size_t{CLIENTES});
  EXPECT_EQ(escritas, pedidos) << "a job overtook one that asked for the printer before it";
}

TEST_F(TFilaTest, AJobWaitsForASpoolerThatIsBrieflyUnavailable) {
  DefinirEsperaSpooler({1000ms, 10ms, 40ms});
  FSpooler->ExplicacaoErro = "spooler inacessível";
  const std::string espera = mensagens::SpoolerIndisponivel(1000ms);
  const std::string voltou = mensagens::SpoolerDisponivel;
  const std::string enviado = mensagens::Enviado(6, "Cozinha");
  const TMsgs ciclo = {"Abrir", "IniciarDocumento", "Fechar"};
  const TMsgs trabalho = {"Abrir",           "IniciarDocumento",   "IniciarPagina", "Escrever",
                          "FinalizarPagina", "FinalizarDocumento", "Fechar"};
  struct TCaso {
    const char* Nome;
    TPasso Passo;
    int Falhas;
    TPasso FalhaDefinitiva;
    TMsgs Mensagens;
    TMsgs Chamadas;
  };
  const TCaso casos[] = {
      {"unreachable at open",
       TPasso::Abrir,
       3,
       TPasso::Nenhum,
       {AGUARDANDO, espera, voltou, enviado, FINALIZADA},
       [&] {
         TMsgs c = {"Abrir", "Abrir", "Abrir"};
         c.insert(c.end(), trabalho.begin(), trabalho.end());
         return c;
       }()},
      {"unavailable at the start of the document",
       TPasso::IniciarDocumento,
       2,
       TPasso::Nenhum,
       {AGUARDANDO, espera, voltou, enviado, FINALIZADA},
       [&] {
         TMsgs c = ciclo;
         c.insert(c.end(), ciclo.begin(), ciclo.end());
         c.insert(c.end(), trabalho.begin(), trabalho.end());
         return c;
       }()},
      // Not back within the limit: the job is given up with one clear line.
      {"unavailable for longer than the limit",
       TPasso::Abrir,
       1000000,
       TPasso::Nenhum,
       {AGUARDANDO, espera,
        mensagens::ErroAbrirImpressora("Cozinha", 1282) +
            mensagens::Detalhe(FSpooler->ExplicacaoErro) + mensagens::DescartadoAposEspera(1000ms),
        FINALIZADA},
       {}},
      // A printer the spooler does not know is no reason to wait.
      {"unknown printer",
       TPasso::Abrir,
       0,
       TPasso::Abrir,
       {AGUARDANDO,
        mensagens::ErroAbrirImpressora("Cozinha", 1030) +
            mensagens::Detalhe(FSpooler->ExplicacaoErro),
        FINALIZADA},
       {"Abrir"}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FJanela = TJanelaTeste();
    FSpooler->Limpar();
    FSpooler->FalhaTemporariaEm = caso.Passo;
    FSpooler->FalhasTemporarias = caso.Falhas;
    FSpooler->FalharEm = caso.FalhaDefinitiva;
    const TSocket fd = Conectar(FPorta);
    ASSERT_TRUE(EnviarTudo(fd, "ticket"));
    FecharConexao(fd);
    ASSERT_TRUE(Esperar([&] { return FJanela.Contar(FPorta, DESCONECTADO) == 1; }, 10s));
    EXPECT_EQ(MensagensDoTrabalho(), caso.Mensagens);
    const TMsgs chamadas = FSpooler->Operacoes();
    if (caso.Chamadas.empty()) {
      // Tried again and again, with pauses that grow, until the limit.
      EXPECT_GE(chamadas.size(), 5u);
      EXPECT_LE(chamadas.size(), 40u);
      EXPECT_EQ(FSpooler->TotalTrabalhos(), 0u);
    } else {
      EXPECT_EQ(chamadas, caso.Chamadas);
    }
  }
}

}  // namespace
}  // namespace spoolhub
