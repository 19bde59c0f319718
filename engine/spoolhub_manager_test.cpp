#include "engine/spoolhub_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "base/main_thread.h"
#include "engine/client_thread.h"
#include "engine/fake_spooler.h"
#include "engine/mensagens.h"
#include "tests/support/engine_test_support.h"

namespace spoolhub {
namespace {

using namespace teste;
using TStatus = std::vector<std::pair<int32_t, bool>>;

class TManagerTest : public TTesteEngine {
 protected:
  void SetUp() override {
    TTesteEngine::SetUp();
    FSpooler->ListaImpressoras = {"Cozinha"};
    FManager = std::make_unique<TSpoolhubManager>(Opcoes({.Spooler = FSpooler}));
    FManager->SetOnLog(FJanela.Log());
    FManager->SetOnStatus(FJanela.Status());
  }
  void TearDown() override {
    FManager.reset();
    TTesteEngine::TearDown();
  }
  bool Iniciado(int32_t APorta) {
    return FJanela.Contar(APorta, TTipoEvento::ServidorIniciado) == 1;
  }

  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste FJanela;
  std::unique_ptr<TSpoolhubManager> FManager;
};

TEST_F(TManagerTest, OnePortOneListenerAndStopsAreSilent) {
  const std::vector<int32_t> portas = PortasLivres(3);
  const int32_t a = portas[0], b = portas[1], nunca = portas[2];
  EXPECT_TRUE(FManager->IniciarServidor(a, "Cozinha"));
  EXPECT_FALSE(FManager->IniciarServidor(a, "Bar"));
  EXPECT_TRUE(FManager->IniciarServidor(b, "Cozinha"));  // a second port, same printer
  ASSERT_TRUE(Esperar([&] { return FJanela.StatusRecebidos().size() == 2; }));
  EXPECT_TRUE(FManager->ServidorAtivo(a));
  EXPECT_TRUE(FManager->ServidorAtivo(b));

  EXPECT_EQ(FManager->EstadoServidor(a), TEstadoServidor::Escutando);
  EXPECT_EQ(FManager->EstadoServidor(nunca), TEstadoServidor::Parado);
  FManager->PararServidor(nunca);  // never started: nothing happens
  FManager->PararServidor(a);
  EXPECT_FALSE(FManager->ServidorAtivo(a));
  EXPECT_EQ(FManager->EstadoServidor(a), TEstadoServidor::Parado);
  EXPECT_TRUE(FManager->ServidorAtivo(b));
  EXPECT_LT(Conectar(a), 0);
  const TSocket fd = Conectar(b);
  EXPECT_GE(fd, 0);
  FecharConexao(fd);
  FManager->PararTodos();
  FManager->PararTodos();
  EXPECT_FALSE(FManager->ServidorAtivo(b));
  Esperar([] { return false; }, 100ms);
  EXPECT_EQ(FJanela.StatusRecebidos().size(), 2u) << "a stop through the manager reported";
  for (int32_t porta : {a, b}) EXPECT_EQ(FJanela.Contar(porta, TTipoEvento::ServidorParado), 0);
}

// A connection that the program closed first leaves the port in TIME_WAIT for
// a while: stopping a served port and starting it again must still bind.
TEST_F(TManagerTest, AServedPortStoppedAndStartedAgainListensAtOnce) {
  const int32_t porta = PortaLivre();
  ASSERT_TRUE(FManager->IniciarServidor(porta, "Cozinha"));
  ASSERT_TRUE(Esperar([&] { return Iniciado(porta); }));
  const TSocket fd = Conectar(porta);
  ASSERT_NE(fd, SOCKET_NENHUM);
  ASSERT_TRUE(EnviarTudo(fd, "ticket"));
  // Silent after its bytes: the program ends the job, and closes first as it
  // closes an idle kept connection.
  ASSERT_TRUE(
      Esperar([&] { return FJanela.Contar(porta, TTipoEvento::ImpressaoFinalizada) == 1; }));
  ASSERT_TRUE(Esperar([&] { return FClientes->ComTrabalho() == 0; }));
  FClientes->FecharOciosos();
  ASSERT_TRUE(
      Esperar([&] { return FJanela.Contar(porta, TTipoEvento::ClienteDesconectado) == 1; }));
  FecharConexao(fd);
  FManager->PararServidor(porta);
  ASSERT_TRUE(FManager->IniciarServidor(porta, "Cozinha"));
  ASSERT_TRUE(
      Esperar([&] { return FManager->EstadoServidor(porta) != TEstadoServidor::Iniciando; }));
  EXPECT_EQ(FJanela.Contar(porta, TTipoEvento::ServidorParado), 0)
      << FJanela.Mensagens(porta).back();
  EXPECT_EQ(FManager->EstadoServidor(porta), TEstadoServidor::Escutando);
}

// A port held by another program: the listener ends by itself, the list can
// tell it from a listening one, and "Iniciar" retries it in place.
TEST_F(TManagerTest, AListenerThatFailedShowsAsEndedAndIniciarRetriesIt) {
  const int32_t porta = PortaLivre();
  std::vector<std::pair<bool, TEstadoServidor>> vistos;  // by the status handler
  FManager->SetOnStatus(
      [&](int32_t, bool AAtivo) { vistos.emplace_back(AAtivo, FManager->EstadoServidor(porta)); });
  const TEventoLog ocupada =
      mensagens::ErroBind(mensagens::CodigoComExplicacao(ERRO_PORTA_EM_USO, mensagens::PortaEmUso));
  const TSocket ocupante = OcuparPorta(porta);
  for (int tentativa = 1; tentativa <= 2; ++tentativa) {
    EXPECT_TRUE(FManager->IniciarServidor(porta, "Cozinha"));
    ASSERT_TRUE(
        Esperar([&] { return FJanela.Contar(porta, TTipoEvento::ServidorParado) == tentativa; }));
    EXPECT_EQ(FJanela.Contar(porta, ocupada), tentativa);
    EXPECT_TRUE(FManager->ServidorAtivo(porta));
    EXPECT_EQ(FManager->EstadoServidor(porta), TEstadoServidor::Encerrado);
  }
  FecharConexao(ocupante);
  EXPECT_TRUE(FManager->IniciarServidor(porta, "Cozinha"));  // the user's retry
  ASSERT_TRUE(Esperar([&] { return vistos.size() == 3; }));
  EXPECT_EQ(FManager->EstadoServidor(porta), TEstadoServidor::Escutando);
  EXPECT_FALSE(FManager->IniciarServidor(porta, "Cozinha")) << "a listening port was replaced";
  const TSocket fd = Conectar(porta);
  EXPECT_GE(fd, 0);
  FecharConexao(fd);
  EXPECT_EQ(vistos,
            (std::vector<std::pair<bool, TEstadoServidor>>{{false, TEstadoServidor::Encerrado},
                                                           {false, TEstadoServidor::Encerrado},
                                                           {true, TEstadoServidor::Escutando}}));
}

// While the main thread waits in a stop, queued hand-overs run; what they see
// of the manager, and what the other listeners still say, shows how the stop
// proceeds.
TEST_F(TManagerTest, PararTodosStopsEveryListenerBeforeWaitingAndKeepsThemListedMeanwhile) {
  const std::vector<int32_t> portas = PortasLivres(4);
  // A listener that has not been asked to stop warns, after its first
  // message, that the spooler does not know the printer.
  FSpooler->ListaImpressoras = {};
  struct TVisto {
    bool TodosAtivos = true;
    int Chamadas = 0;
  } visto;
  FManager->SetOnLog([&](const TEventoLog&) {
    ++visto.Chamadas;
    for (int32_t p : portas) visto.TodosAtivos = visto.TodosAtivos && FManager->ServidorAtivo(p);
  });
  // Every listener listens, none served yet: each has queued its first line
  // and waits in its report of listening.
  ASSERT_TRUE(HandOversQueued(8, [&] {
    for (int32_t p : portas) FManager->IniciarServidor(p, "Cozinha");
  }));
  const auto inicio = std::chrono::steady_clock::now();
  FManager->PararTodos();
  const auto duracao = std::chrono::steady_clock::now() - inicio;
  EXPECT_EQ(visto.Chamadas, 4) << "a listener went on after the first wait: stops ran one by one";
  EXPECT_TRUE(visto.TodosAtivos) << "a port left the list before the last wait";
  for (int32_t p : portas) {
    EXPECT_FALSE(FManager->ServidorAtivo(p));
    EXPECT_LT(Conectar(p), 0) << "port " << p << " still accepts connections";
  }
  std::printf("PararTodos of 4 listeners: %.1f ms\n",
              std::chrono::duration<double, std::milli>(duracao).count());
}

// Clients that connected while the server was busy wait in the listen queue,
// some with their whole job sent and their side closed. Whichever way the
// server is stopped, they are accepted and printed, not reset; afterwards the
// port refuses connections.
TEST_F(TManagerTest, JobsWaitingInTheListenQueueWhenTheStopComesArePrinted) {
  constexpr int kClientes = 50;
  struct TCaso {
    const char* Nome;
    std::function<void(std::unique_ptr<TSpoolhubManager>&, int32_t)> Parar;
  };
  const TCaso casos[] = {
      {"PararServidor", [](std::unique_ptr<TSpoolhubManager>& AManager,
                           int32_t APorta) { AManager->PararServidor(APorta); }},
      {"PararTodos",
       [](std::unique_ptr<TSpoolhubManager>& AManager, int32_t) { AManager->PararTodos(); }},
      {"the manager destroyed",
       [](std::unique_ptr<TSpoolhubManager>& AManager, int32_t) { AManager.reset(); }},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FSpooler->Limpar();
    FJanela = TJanelaTeste();
    auto manager = std::make_unique<TSpoolhubManager>(Opcoes({.Spooler = FSpooler}));
    manager->SetOnLog(FJanela.Log());
    const int32_t porta = PortaLivre();
    // Listening, but held in its report of listening (after its first line):
    // it accepts nothing yet.
    ASSERT_TRUE(HandOversQueued(2, [&] { manager->IniciarServidor(porta, "Cozinha"); }));
    std::vector<std::string> enviados;
    for (int i = 0; i < kClientes; ++i) {
      const TSocket fd = Conectar(porta);
      ASSERT_GE(fd, 0);
      enviados.push_back("ticket " + std::to_string(i) + std::string(100 + i, '.'));
      ASSERT_TRUE(EnviarTudo(fd, enviados.back()));
      FecharConexao(fd);
    }
    caso.Parar(manager, porta);
    EXPECT_LT(Conectar(porta), 0) << "the port still accepts connections";
    ASSERT_TRUE(Esperar([&] { return FClientes->EmExecucao() == 0; }, 20s));
    std::vector<std::string> impressos;
    for (const auto& trabalho : FSpooler->Trabalhos())
      impressos.emplace_back(trabalho.Dados.begin(), trabalho.Dados.end());
    std::sort(impressos.begin(), impressos.end());
    std::sort(enviados.begin(), enviados.end());
    EXPECT_EQ(impressos.size(), enviados.size());
    EXPECT_TRUE(impressos == enviados) << "jobs altered";
    EXPECT_EQ(FJanela.Contar(porta, TTipoEvento::ServidorParado), 0) << "the stop was not silent";
    EXPECT_EQ(FJanela.Contar(porta, mensagens::ClienteConectado("127.0.0.1")), kClientes);
  }
}

TEST_F(TManagerTest, PararServidorTakesThePortOutBeforeItsWait) {
  const int32_t porta = PortaLivre();
  std::vector<bool> ativoDuranteEspera;
  FManager->SetOnLog(
      [&](const TEventoLog&) { ativoDuranteEspera.push_back(FManager->ServidorAtivo(porta)); });
  ASSERT_TRUE(HandOversQueued(2, [&] { FManager->IniciarServidor(porta, "Cozinha"); }));
  FManager->PararServidor(porta);  // serves the pending "Servidor iniciado"
  EXPECT_EQ(ativoDuranteEspera, (std::vector<bool>{false}));
}

TEST_F(TManagerTest, AJobOutlivesTheStopOfItsListenerAndIsLoggedToItsEnd) {
  FSpooler->Atraso = 500ms;
  const int32_t porta = PortaLivre();
  ASSERT_TRUE(FManager->IniciarServidor(porta, "Cozinha"));
  ASSERT_TRUE(Esperar([&] { return Iniciado(porta); }));
  const TSocket fd = Conectar(porta);
  ASSERT_TRUE(EnviarTudo(fd, "ticket"));
  FecharConexao(fd);
  ASSERT_TRUE(Esperar([&] { return FJanela.Contar(porta, TTipoEvento::AguardandoFila) == 1; }));
  FManager->PararServidor(porta);
  EXPECT_EQ(FClientes->EmExecucao(), 1);
  ASSERT_TRUE(FManager->AguardarClientes(10s));
  EXPECT_EQ(FManager->ClientesEmExecucao(), 0);
  EXPECT_EQ(FJanela.Tipos(porta).back(), TTipoEvento::ClienteDesconectado);
  EXPECT_EQ(FJanela.Contar(porta, mensagens::Enviado(6, "Cozinha")), 1);
}

// Program end: the window and the manager go while a job is still printing.
// The client thread must finish without reaching the window, and the program
// can tell when it has. Run under ThreadSanitizer and AddressSanitizer, this
// shows that nothing it touches has been freed.
TEST_F(TManagerTest, ProgramEndWhileAJobPrintsTouchesNothingThatIsGone) {
  FSpooler->Atraso = 400ms;
  auto janela = std::make_unique<TJanelaTeste>();
  FManager->SetOnLog(janela->Log());
  const int32_t porta = PortaLivre();
  ASSERT_TRUE(FManager->IniciarServidor(porta, "Cozinha"));
  ASSERT_TRUE(Esperar([&] { return janela->Contar(porta, TTipoEvento::ServidorIniciado) == 1; }));
  const TSocket fd = Conectar(porta);
  ASSERT_TRUE(EnviarTudo(fd, "ticket"));
  FecharConexao(fd);
  ASSERT_TRUE(Esperar([&] { return janela->Contar(porta, TTipoEvento::AguardandoFila) == 1; }));

  // The order of the program's end: manager, hand-over, window.
  FManager.reset();
  TMainThread::Close();
  janela.reset();
  EXPECT_EQ(FClientes->EmExecucao(), 1);
  EXPECT_TRUE(FClientes->Aguardar(10s));
  EXPECT_EQ(FClientes->EmExecucao(), 0);
  EXPECT_EQ(FSpooler->Trabalhos().size(), 1u);
  EXPECT_EQ(FSpooler->Operacoes().back(), "Fechar");
  TMainThread::Bind();
}

}  // namespace
}  // namespace spoolhub
