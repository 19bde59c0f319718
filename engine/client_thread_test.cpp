#include "engine/client_thread.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "engine/engine_test_support.h"
#include "engine/fake_spooler.h"
#include "engine/printer_locks.h"
#include "engine/spoolhub_manager.h"

namespace spoolhub {
namespace {

using namespace teste;
using TMsgs = std::vector<std::string>;
using TPasso = TFakeSpooler::TPasso;

const std::string CONECTADO = "Cliente conectado";
const std::string FECHADA = "Conexão fechada pelo cliente";
const std::string AGUARDANDO = "Aguardando fila de impressão...";
const std::string FINALIZADA = "Impressão finalizada - liberando fila";
const std::string DESCONECTADO = "Cliente desconectado";

std::string Total(size_t ABytes) {
  return "Total recebido: " + std::to_string(ABytes) + " bytes - Enviando para impressora...";
}

/// A manager over the fake spooler, with one server started per test.
class TClienteTest : public TTesteEngine {
 protected:
  void SetUp() override {
    TTesteEngine::SetUp();
    FSpooler->ListaImpressoras = {"Cozinha", "COZINHA", "Bar"};  // no warning at start
    FManager = std::make_unique<TSpoolhubManager>(FSpooler);
    FManager->SetOnLog(FJanela.Log());
  }
  void TearDown() override {
    FManager.reset();
    TTesteEngine::TearDown();
  }
  int32_t Iniciar(const std::string& AImpressora = "Cozinha") {
    const int32_t porta = PortaLivre();
    EXPECT_TRUE(FManager->IniciarServidor(porta, AImpressora));
    EXPECT_TRUE(Esperar([&] { return !FJanela.Mensagens(porta).empty(); }));
    FJanela = TJanelaTeste();  // each test looks at the clients' messages only
    return porta;
  }
  bool Desconectados(int32_t APorta, int ATotal, std::chrono::milliseconds ATempo = 10s) {
    return Esperar([&] { return FJanela.Contar(APorta, DESCONECTADO) == ATotal; }, ATempo);
  }
  // Sends AADados on a new connection to APorta and closes it.
  void EnviarTrabalho(int32_t APorta, const std::string& ADados) {
    const int fd = Conectar(APorta);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(EnviarTudo(fd, ADados));
    ::close(fd);
  }

  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste FJanela;
  std::unique_ptr<TSpoolhubManager> FManager;
};

TEST_F(TClienteTest, HowTheReceiveLoopEnds) {
  struct TCaso {
    const char* Nome;
    std::function<void(int)> Cliente;  // given the connected socket; closes it
    TMsgs Esperadas;
  };
  const TMsgs trabalho = {Total(3), AGUARDANDO, "Enviado 3 bytes para impressora Cozinha",
                          FINALIZADA};
  auto com = [](TMsgs AInicio, const TMsgs& AMeio, TMsgs AFim) {
    AInicio.insert(AInicio.end(), AMeio.begin(), AMeio.end());
    AInicio.insert(AInicio.end(), AFim.begin(), AFim.end());
    return AInicio;
  };
  const TCaso casos[] = {
      {"sends data, then closes",
       [](int AFd) {
         EnviarTudo(AFd, "abc");
         ::close(AFd);
       },
       com({CONECTADO, FECHADA}, trabalho, {DESCONECTADO})},
      {"connects and closes without sending",
       [](int AFd) { ::close(AFd); },
       {CONECTADO, FECHADA, DESCONECTADO}},
      {"connection reset after some data",
       [](int AFd) {
         EnviarTudo(AFd, "abc");
         std::this_thread::sleep_for(300ms);  // the data is read before the reset
         FecharComReset(AFd);
       },
       com({CONECTADO, "Erro ao receber dados: 104"}, trabalho, {DESCONECTADO})},
  };
  const int32_t porta = Iniciar();
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FJanela = TJanelaTeste();
    const int fd = Conectar(porta);
    ASSERT_GE(fd, 0);
    std::thread cliente(caso.Cliente, fd);
    ASSERT_TRUE(Desconectados(porta, 1));
    cliente.join();
    EXPECT_EQ(FJanela.Mensagens(porta), caso.Esperadas);
  }
  // The empty connection took no lock and made no spooler call: two jobs only.
  EXPECT_EQ(FSpooler->Trabalhos().size(), 2u);
}

TEST_F(TClienteTest, ResultOfTheJobForEachFailingStep) {
  const TMsgs todas = {"Abrir",           "IniciarDocumento",   "IniciarPagina", "Escrever",
                       "FinalizarPagina", "FinalizarDocumento", "Fechar"};
  struct TCaso {
    TPasso Falha;
    uint64_t MaximoPorEscrita;
    TMsgs Mensagens;  // between "Aguardando..." and "Impressão finalizada..."
    TMsgs Chamadas;
  };
  const TCaso casos[] = {
      {TPasso::Abrir, UINT64_MAX, {"Erro ao abrir impressora: Cozinha - Erro: 1030"}, {"Abrir"}},
      {TPasso::IniciarDocumento,
       UINT64_MAX,
       {"Erro ao iniciar documento na impressora"},
       {"Abrir", "IniciarDocumento", "Fechar"}},
      {TPasso::IniciarPagina,
       UINT64_MAX,
       {"Erro ao iniciar página na impressora"},
       {"Abrir", "IniciarDocumento", "IniciarPagina", "FinalizarDocumento", "Fechar"}},
      {TPasso::Escrever, UINT64_MAX, {"Erro ao escrever na impressora"}, todas},
      {TPasso::Nenhum, UINT64_MAX, {"Enviado 3 bytes para impressora Cozinha"}, todas},
      // The spooler's own count is reported; nothing more is written.
      {TPasso::Nenhum, 2, {"Enviado 2 bytes para impressora Cozinha"}, todas},
      // The job is lost when the document cannot be finished: say so.
      {TPasso::FinalizarDocumento,
       UINT64_MAX,
       {"Enviado 3 bytes para impressora Cozinha",
        "Erro ao finalizar documento na impressora - o trabalho não foi aceito pelo spooler"},
       todas},
  };
  const int32_t porta = Iniciar();
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Mensagens[0]);
    FJanela = TJanelaTeste();
    FSpooler->Limpar();
    FSpooler->FalharEm = caso.Falha;
    FSpooler->MaximoPorEscrita = caso.MaximoPorEscrita;
    // When the last job message arrives the printer's lock must be free again.
    bool livreNoFim = false;
    EnviarTrabalho(porta, "abc");
    ASSERT_TRUE(Esperar([&] {
      const auto msgs = FJanela.Mensagens(porta);
      if (!livreNoFim && std::find(msgs.begin(), msgs.end(), FINALIZADA) != msgs.end()) {
        auto& lock = ObterLockImpressora("Cozinha");
        livreNoFim = lock.try_lock();
        if (livreNoFim) lock.unlock();
      }
      return FJanela.Contar(porta, DESCONECTADO) == 1;
    }));
    TMsgs esperadas = {CONECTADO, FECHADA, Total(3), AGUARDANDO};
    esperadas.insert(esperadas.end(), caso.Mensagens.begin(), caso.Mensagens.end());
    esperadas.insert(esperadas.end(), {FINALIZADA, DESCONECTADO});
    EXPECT_EQ(FJanela.Mensagens(porta), esperadas);
    EXPECT_EQ(FSpooler->Operacoes(), caso.Chamadas);
    for (const auto& chamada : FSpooler->Chamadas()) {
      if (chamada.Operacao == "Fechar") {
        EXPECT_TRUE(chamada.LockPreso) << "closed after release";
      }
    }
    EXPECT_TRUE(livreNoFim) << "lock still held at \"" << FINALIZADA << "\"";
  }
}

TEST_F(TClienteTest, BytesReachTheSpoolerUnchangedInOneWrite) {
  const int32_t porta = Iniciar();
  const std::string dados = BytesSequenciais(300 * 1024 + 7);
  EnviarTrabalho(porta, dados);
  ASSERT_TRUE(Desconectados(porta, 1));
  const auto trabalhos = FSpooler->Trabalhos();
  ASSERT_EQ(trabalhos.size(), 1u);
  EXPECT_EQ(std::string(trabalhos[0].Dados.begin(), trabalhos[0].Dados.end()), dados);
  const auto operacoes = FSpooler->Operacoes();
  EXPECT_EQ(std::count(operacoes.begin(), operacoes.end(), "Escrever"), 1);
  EXPECT_EQ(FJanela.Mensagens(porta)[2], Total(dados.size()));
}

// Timing rule, first half: pauses shorter than 2 s keep one job.
TEST_F(TClienteTest, PausesShorterThanTwoSecondsMakeOneJob) {
  const int32_t porta = Iniciar();
  const int fd = Conectar(porta);
  ASSERT_GE(fd, 0);
  for (const char* parte : {"ab", "cd", "ef"}) {
    ASSERT_TRUE(EnviarTudo(fd, parte));
    Esperar([] { return false; }, 1200ms);
  }
  ::close(fd);
  ASSERT_TRUE(Desconectados(porta, 1));
  const auto trabalhos = FSpooler->Trabalhos();
  ASSERT_EQ(trabalhos.size(), 1u);
  const auto& dados = trabalhos[0].Dados;
  EXPECT_EQ(std::string(dados.begin(), dados.end()), "abcdef");
  EXPECT_EQ(FJanela.Mensagens(porta)[1], FECHADA);
}

// Timing rule, second half: a pause of 2 s after data ends the job; what comes
// later is not read, and the program closes the connection after the job.
TEST_F(TClienteTest, APauseOfTwoSecondsEndsTheJob) {
  const int32_t porta = Iniciar();
  const int fd = Conectar(porta);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(EnviarTudo(fd, "abc"));
  const auto inicio = std::chrono::steady_clock::now();
  ASSERT_TRUE(Esperar([&] { return FJanela.Mensagens(porta).size() >= 2; }));
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 1900ms);
  EnviarTudo(fd, "late");
  ASSERT_TRUE(Desconectados(porta, 1));
  char c;
  EXPECT_LE(::recv(fd, &c, 1, 0), 0) << "the program should have closed the connection";
  ::close(fd);
  EXPECT_EQ(FJanela.Mensagens(porta),
            (TMsgs{CONECTADO, "Timeout - processando 3 bytes recebidos", Total(3), AGUARDANDO,
                   "Enviado 3 bytes para impressora Cozinha", FINALIZADA, DESCONECTADO}));
}

// Memory running out while a job is collected costs that job only.
TEST_F(TClienteTest, AJobThatCannotBeHeldIsDroppedAndOthersCarryOn) {
  DefinirTamanhoMaximoTrabalho(64 * 1024);
  const int32_t porta = Iniciar();
  const int grande = Conectar(porta);
  ASSERT_GE(grande, 0);
  std::thread cliente([&] { EnviarTudo(grande, std::string(1024 * 1024, 'x')); });
  ASSERT_TRUE(Desconectados(porta, 1));
  cliente.join();
  ::close(grande);
  EnviarTrabalho(porta, "abc");
  ASSERT_TRUE(Desconectados(porta, 2));
  DefinirTamanhoMaximoTrabalho(UINT64_MAX);

  const TMsgs msgs = FJanela.Mensagens(porta);
  ASSERT_EQ(msgs.size(), 3u + 7u);
  EXPECT_EQ(msgs[0], CONECTADO);
  EXPECT_EQ(msgs[1].rfind("Erro: memória insuficiente para receber o trabalho - ", 0), 0u)
      << msgs[1];
  EXPECT_NE(msgs[1].find(" bytes descartados"), std::string::npos) << msgs[1];
  EXPECT_EQ(msgs[2], DESCONECTADO);
  ASSERT_EQ(FSpooler->Trabalhos().size(), 1u);
  EXPECT_EQ(FSpooler->Trabalhos()[0].Tamanho, 3u);
}

// Half-open intervals from "Abrir" to "Fechar" of each job, per printer name.
struct TIntervalo {
  std::string Impressora;
  std::chrono::steady_clock::time_point Inicio, Fim;
};
std::vector<TIntervalo> Intervalos(const TFakeSpooler& ASpooler) {
  std::vector<TIntervalo> saida;
  std::map<std::string, std::vector<size_t>> abertos;
  for (const auto& c : ASpooler.Chamadas()) {
    if (c.Operacao == "Abrir") {
      abertos[c.Impressora].push_back(saida.size());
      saida.push_back({c.Impressora, c.Quando, {}});
    } else if (c.Operacao == "Fechar") {
      // Jobs of one name never overlap here, so the open one is the last.
      saida[abertos[c.Impressora].back()].Fim = c.Quando;
    }
  }
  return saida;
}

TEST_F(TClienteTest, NamesDifferingOnlyInCaseNeverPrintAtTheSameTime) {
  FSpooler->Atraso = 150ms;
  const int32_t cozinha = Iniciar("Cozinha");
  const int32_t maiusculas = Iniciar("COZINHA");
  std::vector<std::thread> clientes;
  for (int i = 0; i < 3; ++i)
    for (int32_t porta : {cozinha, maiusculas})
      clientes.emplace_back([this, porta] { EnviarTrabalho(porta, "ticket"); });
  for (auto& c : clientes) c.join();
  ASSERT_TRUE(Esperar([&] {
    return FJanela.Contar(cozinha, DESCONECTADO) + FJanela.Contar(maiusculas, DESCONECTADO) == 6;
  }));
  auto intervalos = Intervalos(*FSpooler);
  ASSERT_EQ(intervalos.size(), 6u);
  std::sort(intervalos.begin(), intervalos.end(),
            [](const auto& a, const auto& b) { return a.Inicio < b.Inicio; });
  for (size_t i = 1; i < intervalos.size(); ++i)
    EXPECT_LE(intervalos[i - 1].Fim, intervalos[i].Inicio) << "jobs " << i - 1 << " and " << i;
}

TEST_F(TClienteTest, TwoPrintersPrintSideBySide) {
  FSpooler->Atraso = 600ms;
  const int32_t cozinha = Iniciar("Cozinha");
  const int32_t bar = Iniciar("Bar");
  EnviarTrabalho(cozinha, "ticket");
  EnviarTrabalho(bar, "ticket");
  ASSERT_TRUE(Esperar([&] {
    return FJanela.Contar(cozinha, DESCONECTADO) + FJanela.Contar(bar, DESCONECTADO) == 2;
  }));
  const auto intervalos = Intervalos(*FSpooler);
  ASSERT_EQ(intervalos.size(), 2u);
  EXPECT_LT(std::max(intervalos[0].Inicio, intervalos[1].Inicio),
            std::min(intervalos[0].Fim, intervalos[1].Fim))
      << "the second printer waited for the first";
}

}  // namespace
}  // namespace spoolhub
