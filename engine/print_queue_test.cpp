// The queue in front of a printer: the order in which its jobs reach the
// spooler, and how a job waits for a spooler that cannot be reached.

#include <gtest/gtest.h>

#include <algorithm>

#include <map>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "engine/fake_spooler.h"
#include "engine/job_buffer.h"
#include "engine/mensagens.h"
#include "engine/printer_locks.h"
#include "engine/spoolhub_manager.h"
#include "tests/support/engine_test_support.h"

namespace spoolhub {
namespace {

using namespace teste;
using TMsgs = std::vector<std::string>;
using TEventos = std::vector<TEventoLog>;
using TPasso = TFakeSpooler::TPasso;

const TEventoLog AGUARDANDO = mensagens::AguardandoFila();
const TEventoLog FINALIZADA = mensagens::ImpressaoFinalizada();

/// A manager over the fake spooler with one server on "Cozinha".
class TFilaTest : public TTesteEngine {
 protected:
  void SetUp() override {
    TTesteEngine::SetUp();
    ASSERT_NO_FATAL_FAILURE(UsarEspera(TEsperaSpooler{}));
  }
  // The manager (made with AOpcoes) and its server anew, jobs waiting for the
  // spooler as AEspera says.
  void UsarEspera(const TEsperaSpooler& AEspera, TOpcoesEngine AOpcoes = {}) {
    FManager.reset();
    AOpcoes.Spooler = FSpooler;
    AOpcoes.EsperaSpooler = AEspera;
    FSpooler->Locks = FLocks;
    FManager = std::make_unique<TSpoolhubManager>(Opcoes(std::move(AOpcoes)));
    FManager->SetOnLog(FJanela.Log());
    FPorta = PortaLivre();
    ASSERT_TRUE(FManager->IniciarServidor(FPorta, "Cozinha"));
    ASSERT_TRUE(Esperar([&] { return !FJanela.Mensagens(FPorta).empty(); }));
    FJanela = TJanelaTeste();
  }
  void TearDown() override {
    FManager.reset();
    TTesteEngine::TearDown();
  }
  // The job's messages from "Aguardando..." to "Impressão finalizada...".
  TEventos MensagensDoTrabalho() const {
    const TEventos todas = FJanela.Eventos(FPorta);
    auto inicio = std::find(todas.begin(), todas.end(), AGUARDANDO);
    auto fim = std::find(inicio, todas.end(), FINALIZADA);
    return fim == todas.end() ? todas : TEventos(inicio, fim + 1);
  }

  // Sends ADados as one job and waits until its connection is done.
  void Imprimir(const std::string& ADados, std::chrono::milliseconds ATempo = 10s) {
    const size_t antes =
        static_cast<size_t>(FJanela.Contar(FPorta, TTipoEvento::ClienteDesconectado));
    const TSocket fd = Conectar(FPorta);
    ASSERT_TRUE(EnviarTudo(fd, ADados));
    FecharConexao(fd);
    ASSERT_TRUE(Esperar(
        [&] {
          return static_cast<size_t>(FJanela.Contar(FPorta, TTipoEvento::ClienteDesconectado)) ==
                 antes + 1;
        },
        ATempo));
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
  FLocks->Obter("Cozinha").AoPedir([&] {
    std::lock_guard guarda(mutex);
    pedidos.push_back(std::this_thread::get_id());
  });

  // Connected one by one, as the listener's short backlog wants; then all
  // jobs arrive at once.
  std::vector<TSocket> conexoes;
  for (int i = 0; i < CLIENTES; ++i) {
    conexoes.push_back(Conectar(FPorta));
    ASSERT_GE(conexoes.back(), 0);
    ASSERT_TRUE(Esperar(
        [&] { return FJanela.Contar(FPorta, mensagens::ClienteConectado("127.0.0.1")) == i + 1; }));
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
  ASSERT_TRUE(Esperar(
      [&] { return FJanela.Contar(FPorta, TTipoEvento::ClienteDesconectado) == CLIENTES; }, 30s));

  std::vector<std::thread::id> escritas;
  for (const auto& c : FSpooler->Chamadas())
    if (c.Operacao == "Escrever") escritas.push_back(c.Thread);
  std::lock_guard guarda(mutex);
  ASSERT_EQ(pedidos.size(), size_t{CLIENTES});
  EXPECT_EQ(escritas, pedidos) << "a job overtook one that asked for the printer before it";
}

TEST_F(TFilaTest, AJobWaitsForASpoolerThatIsBrieflyUnavailable) {
  ASSERT_NO_FATAL_FAILURE(UsarEspera({1000ms, 10ms, 40ms}));
  FSpooler->ExplicacaoErro = "spooler inacessível";
  const TEventoLog espera = mensagens::SpoolerIndisponivel(1000ms);
  const TEventoLog voltou = mensagens::SpoolerDisponivel();
  const TEventoLog enviado = mensagens::Enviado(6, "Cozinha");
  const TMsgs ciclo = {"Abrir", "IniciarDocumento", "Fechar"};
  const TMsgs trabalho = {"Abrir",           "IniciarDocumento",   "IniciarPagina", "Escrever",
                          "FinalizarPagina", "FinalizarDocumento", "Fechar"};
  struct TCaso {
    const char* Nome;
    TPasso Passo;
    int Falhas;
    TPasso FalhaDefinitiva;
    TEventos Mensagens;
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
    ASSERT_TRUE(Esperar(
        [&] { return FJanela.Contar(FPorta, TTipoEvento::ClienteDesconectado) == 1; }, 10s));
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

// The wait for the spooler counts from each job's arrival, not from its turn
// at the printer: a job that waited its whole limit behind another is tried
// once when its turn comes, and dropped at once if the spooler still fails.
// (Pauses of 50 to 100 ms: the first job tries about ten times.)
TEST_F(TFilaTest, TheWaitCountsFromEachJobsArrival) {
  ASSERT_NO_FATAL_FAILURE(UsarEspera({1000ms, 50ms, 100ms}));
  FSpooler->FalhaTemporariaEm = TPasso::Abrir;
  FSpooler->FalhasTemporarias = 1000000;
  std::vector<std::thread> clientes;
  for (const char* ticket : {"primeiro", "segundo"})
    clientes.emplace_back([this, ticket] {
      const TSocket fd = Conectar(FPorta);
      EnviarTudo(fd, ticket);
      FecharConexao(fd);
    });
  for (auto& t : clientes) t.join();
  ASSERT_TRUE(
      Esperar([&] { return FJanela.Contar(FPorta, TTipoEvento::ClienteDesconectado) == 2; }, 10s));
  std::map<std::thread::id, int> tentativas;  // by client thread: one job each
  for (const auto& chamada : FSpooler->Chamadas())
    if (chamada.Operacao == "Abrir") ++tentativas[chamada.Thread];
  ASSERT_EQ(tentativas.size(), 2u);
  std::vector<int> contagens;
  for (const auto& [thread, n] : tentativas) contagens.push_back(n);
  std::sort(contagens.begin(), contagens.end());
  // Tried once, or a few times when its bytes were read late on a busy
  // machine; never a whole limit's worth again.
  EXPECT_GE(contagens[1], 5);
  EXPECT_LE(contagens[0] * 2, contagens[1]) << "the second job waited its own whole limit again";
  EXPECT_EQ(FSpooler->TotalTrabalhos(), 0u);
}

// A spooler that fails for a while at any step before it took the whole job
// (a restart under an open printer) gets the whole job again from its start,
// the half-made document aborted; a failure for good drops the job with its
// own message. Never two copies, never a part of a job left to print.
TEST_F(TFilaTest, AJobTheSpoolerDidNotTakeIsHandedOverWholeAgainAndNeverTwice) {
  // The wait counts from the job's arrival: enough for a large job to arrive
  // and be tried three times under ThreadSanitizer on a busy machine.
  constexpr auto LIMITE = 1500ms;
  TPastaTeste pasta;
  // The large job comes from its file, in pieces.
  ASSERT_NO_FATAL_FAILURE(
      UsarEspera({LIMITE, 10ms, 40ms},
                 {.LimiteMemoriaTrabalho = 64 * 1024, .PastaTrabalhos = pasta.PastaTrabalhos()}));
  FSpooler->ExplicacaoErro = "motivo";
  const std::string detalhe = mensagens::Detalhe("motivo");
  const std::string pequeno = "ticket\n";
  const std::string grande = BytesSequenciais(2 * TBufferTrabalho::TAMANHO_PEDACO + 1000);

  enum class TTipo { Temporaria, AlemDoLimite, Definitiva };
  struct TCaso {
    const char* Nome;
    TPasso Passo;
    int EscritasAntes;  // writes of the document that succeed before the failure
    bool Grande;
    TEventoLog (*Falha)();  // the step's message, without explanation
  };
  const TEventoLog abrirTemporaria = mensagens::ErroAbrirImpressora("Cozinha", 1282);
  const TEventoLog abrirDefinitiva = mensagens::ErroAbrirImpressora("Cozinha", 1030);
  const TCaso casos[] = {
      {"open", TPasso::Abrir, 0, false, nullptr},
      {"start of the document", TPasso::IniciarDocumento, 0, false,
       mensagens::ErroIniciarDocumento},
      {"start of the page", TPasso::IniciarPagina, 0, false, mensagens::ErroIniciarPagina},
      {"write", TPasso::Escrever, 0, false, mensagens::ErroEscrever},
      {"write of the second piece from the file", TPasso::Escrever, 1, true,
       mensagens::ErroEscrever},
      {"end of the document", TPasso::FinalizarDocumento, 0, true,
       mensagens::ErroFinalizarDocumento},
  };
  for (const TCaso& caso : casos) {
    // The document was begun when the step failed: it is aborted.
    const bool iniciado = caso.Passo != TPasso::Abrir && caso.Passo != TPasso::IniciarDocumento;
    const std::string& dados = caso.Grande ? grande : pequeno;
    for (TTipo tipo : {TTipo::Temporaria, TTipo::AlemDoLimite, TTipo::Definitiva}) {
      SCOPED_TRACE(std::string(caso.Nome) + (tipo == TTipo::Temporaria     ? ", for a while"
                                             : tipo == TTipo::AlemDoLimite ? ", past the limit"
                                                                           : ", for good"));
      FJanela = TJanelaTeste();
      FSpooler->Limpar();
      FSpooler->FalhaTemporariaEm = caso.Passo;
      FSpooler->EscritasAntesDaFalha = caso.EscritasAntes;
      FSpooler->FalhasTemporarias = tipo == TTipo::Temporaria     ? 2
                                    : tipo == TTipo::AlemDoLimite ? 1000000
                                                                  : 0;
      FSpooler->FalharEm = tipo == TTipo::Definitiva ? caso.Passo : TPasso::Nenhum;
      Imprimir(dados);

      const TEventoLog falha = caso.Falha                  ? caso.Falha()
                               : tipo == TTipo::Definitiva ? abrirDefinitiva
                                                           : abrirTemporaria;
      TEventos esperadas = {AGUARDANDO};
      if (tipo != TTipo::Definitiva) {
        if (iniciado) esperadas.push_back(mensagens::EnvioInterrompido());
        esperadas.push_back(mensagens::SpoolerIndisponivel(LIMITE));
      }
      switch (tipo) {
        case TTipo::Temporaria:
          esperadas.push_back(mensagens::SpoolerDisponivel());
          esperadas.push_back(mensagens::Enviado(dados.size(), "Cozinha"));
          break;
        case TTipo::AlemDoLimite:
          esperadas.push_back(falha + detalhe + mensagens::DescartadoAposEspera(LIMITE));
          break;
        case TTipo::Definitiva:
          // The spooler took every byte and then refused the job: say both.
          if (caso.Passo == TPasso::FinalizarDocumento)
            esperadas.push_back(mensagens::Enviado(dados.size(), "Cozinha"));
          esperadas.push_back(falha + detalhe);
          break;
      }
      esperadas.push_back(FINALIZADA);
      EXPECT_EQ(MensagensDoTrabalho(), esperadas);

      int aceitos = 0;
      for (const auto& trabalho : FSpooler->Trabalhos()) {
        if (trabalho.Aceito) {
          ++aceitos;
          EXPECT_TRUE(std::string(trabalho.Dados.begin(), trabalho.Dados.end()) == dados)
              << "the accepted copy is not the whole job";
        } else if (tipo != TTipo::Definitiva) {
          EXPECT_TRUE(trabalho.Abortado) << "a part of the job was left on the spooler";
        }
      }
      EXPECT_EQ(aceitos, tipo == TTipo::Temporaria ? 1 : 0);

      // Every attempt closed the printer while holding its lock; a begun
      // document given up was aborted, never ended.
      const TMsgs chamadas = FSpooler->Operacoes();
      const auto abortados = std::count(chamadas.begin(), chamadas.end(), "Abortar");
      const auto aberturas = std::count(chamadas.begin(), chamadas.end(), "Abrir");
      if (tipo == TTipo::Temporaria) {
        EXPECT_EQ(aberturas, 3);
        EXPECT_EQ(abortados, iniciado ? 2 : 0);
      } else if (tipo == TTipo::AlemDoLimite) {
        // Tried again at least once; how often fits in the limit depends on
        // how fast an attempt is (a large job under ThreadSanitizer is slow).
        EXPECT_GE(aberturas, 2);
        EXPECT_EQ(abortados, iniciado ? aberturas : 0);
      } else {
        EXPECT_EQ(aberturas, 1);
        EXPECT_EQ(abortados, 0);
      }
      for (size_t i = 0; i + 1 < chamadas.size(); ++i) {
        if (chamadas[i] == "Abortar") {
          EXPECT_EQ(chamadas[i + 1], "Fechar");
        }
      }
      for (const auto& chamada : FSpooler->Chamadas()) {
        if (chamada.Operacao == "Fechar") {
          EXPECT_TRUE(chamada.LockPreso) << "closed after release";
        }
      }
    }
  }
  FSpooler->EscritasAntesDaFalha = 0;
  EXPECT_TRUE(pasta.Vazia());
}

// A scheduler that reloads its queues says for a moment that it has no such
// printer. A printer it listed or opened earlier is waited for, for a shorter
// time than an unreachable spooler; one it never had fails at once.
TEST_F(TFilaTest, APrinterTheSpoolerKnewIsWaitedForWhenItGoesMissingForAMoment) {
  constexpr auto LIMITE = 5s;
  constexpr auto AUSENCIA = 300ms;
  TEsperaSpooler espera{LIMITE, 10ms, 40ms};
  espera.LimiteAusencia = AUSENCIA;
  const TEventoLog naoEncontrada = mensagens::ErroAbrirImpressora("Cozinha", 1030) +
                                   mensagens::Detalhe(mensagens::ImpressoraNaoEncontradaSpooler);
  enum class TConhecida { Listada, Impressa, Nunca };
  struct TCaso {
    const char* Nome;
    TConhecida Conhecida;
    int Ausencias;
    TEventos Mensagens;
  };
  const TEventos voltou = {AGUARDANDO, mensagens::ImpressoraAusenteAguardando("Cozinha", AUSENCIA),
                           mensagens::SpoolerDisponivel(), mensagens::Enviado(6, "Cozinha"),
                           FINALIZADA};
  const TCaso casos[] = {
      {"listed when the server started, back soon", TConhecida::Listada, 3, voltou},
      {"printed to before, back soon", TConhecida::Impressa, 3, voltou},
      {"listed, but gone for longer than the wait",
       TConhecida::Listada,
       1000000,
       {AGUARDANDO, mensagens::ImpressoraAusenteAguardando("Cozinha", AUSENCIA),
        naoEncontrada + mensagens::DescartadoAposEspera(AUSENCIA), FINALIZADA}},
      {"never known", TConhecida::Nunca, 1000000, {AGUARDANDO, naoEncontrada, FINALIZADA}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // A spooler of its own: what it knows lasts as long as it does.
    FManager.reset();
    FSpooler = std::make_shared<TFakeSpooler>();
    FSpooler->ExplicacaoErro = mensagens::ImpressoraNaoEncontradaSpooler;
    if (caso.Conhecida == TConhecida::Listada) FSpooler->ListaImpressoras = {"Cozinha"};
    FManager =
        std::make_unique<TSpoolhubManager>(Opcoes({.Spooler = FSpooler, .EsperaSpooler = espera}));
    FManager->SetOnLog(FJanela.Log());
    FPorta = PortaLivre();
    ASSERT_TRUE(FManager->IniciarServidor(FPorta, "Cozinha"));
    ASSERT_TRUE(Esperar([&] { return !FJanela.Mensagens(FPorta).empty(); }));
    if (caso.Conhecida == TConhecida::Impressa) Imprimir("antes\n");
    FSpooler->Limpar();
    FJanela = TJanelaTeste();

    FSpooler->Ausencias = caso.Ausencias;
    const auto inicio = std::chrono::steady_clock::now();
    Imprimir("ticket");
    const auto tempo = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(MensagensDoTrabalho(), caso.Mensagens);
    const auto trabalhos = FSpooler->Trabalhos();
    EXPECT_EQ(trabalhos.size(), caso.Mensagens == voltou ? 1u : 0u);
    // Given up within its own, shorter wait, not the spooler's.
    EXPECT_LT(tempo, LIMITE) << "waited as long as for an unreachable spooler";
  }
}

#ifndef _WIN32  // half-closed connections, and a folder of another owner
/// How a client's connection ended after it sent its job and closed its side.
struct TFimCliente {
  bool Enviou = false;
  long Recebido = 1;  // 0: an orderly close; -1: an error
  int Erro = 0;
  bool Normal() const { return Enviou && Recebido == 0; }
};

/// Sends ADados on AFd, closes the sending side and waits for the program to
/// end the connection.
TFimCliente EnviarEAguardarFim(TSocket AFd, const std::string& ADados) {
  TFimCliente fim;
  fim.Enviou = EnviarTudo(AFd, ADados) && ::shutdown(AFd, SHUT_WR) == 0;
  char c;
  fim.Recebido = ReceberConexao(AFd, &c, 1);
  fim.Erro = fim.Recebido < 0 ? UltimoErroSocket() : 0;
  FecharConexao(AFd);
  return fim;
}

// With the jobs' folder unusable and the shared memory taken by large jobs
// that wait for a spooler that is away, tickets still get in: each keeps to
// the part of the budget kept for small jobs, waits in memory and prints
// whole when the spooler returns. A large job that no longer fits is dropped
// with a reset and a line that names the folder and what is wrong with it.
TEST_F(TFilaTest, TicketsGetInWhileLargeJobsWaitingForTheSpoolerHoldTheMemory) {
  constexpr size_t ORCAMENTO = 1024 * 1024;
  // Large jobs fill the budget exactly, with its part for tickets or without.
  constexpr size_t LIMITE_TRABALHO = ORCAMENTO / 8;
  constexpr size_t MAXIMO_GRANDES = 12;
  constexpr int TICKETS = 30;
  const struct {
    const char* Nome;
    std::function<std::filesystem::path(const TPastaTeste&)> Preparar;  // the folder given
  } casos[] = {
      {"missing, and cannot be made",
       [](const TPastaTeste& APasta) { return APasta.Raiz() / "ausente" / "trabalhos"; }},
      {"a file, not a folder",
       [](const TPastaTeste& APasta) {
         std::ofstream(APasta.Trabalhos()) << "x";
         return APasta.Trabalhos();
       }},
      {"another user's folder, or a read-only one",
       [](const TPastaTeste& APasta) {
         std::filesystem::create_directory(APasta.Trabalhos());
         if (::geteuid() == 0) {
           EXPECT_EQ(::chown(APasta.Trabalhos().c_str(), 65534, 65534), 0);
           return APasta.Trabalhos();
         }
         std::filesystem::permissions(APasta.Trabalhos(), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
         return APasta.Trabalhos() / "trabalhos";
       }},
  };
  const std::string grande = BytesSequenciais(LIMITE_TRABALHO);
  std::vector<std::string> tickets;
  for (int i = 0; i < TICKETS; ++i) {
    std::string ticket = "ticket " + std::to_string(i) + "\n";
    ticket.resize(1000, static_cast<char>('a' + i % 26));
    tickets.push_back(ticket);
  }
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TPastaTeste raiz;
    const std::filesystem::path caminho = caso.Preparar(raiz);
    const std::u8string caminho8 = caminho.u8string();
    const std::string pasta(caminho8.begin(), caminho8.end());
    auto orcamento = std::make_shared<TOrcamentoMemoria>(ORCAMENTO);
    FSpooler->Limpar();
    FSpooler->FalhaTemporariaEm = TPasso::Abrir;
    FSpooler->FalhasTemporarias = 1000000;  // away until the test says
    ASSERT_NO_FATAL_FAILURE(UsarEspera({30s, 10ms, 50ms}, {.LimiteMemoriaTrabalho = LIMITE_TRABALHO,
                                                           .OrcamentoMemoria = orcamento,
                                                           .PastaTrabalhos = pasta}));
    const auto recebidos = [&] { return FJanela.Contar(FPorta, TTipoEvento::TotalRecebido); };

    // Large jobs, one after the other, take the memory and wait, until one
    // finds no room in memory nor in the folder.
    std::vector<std::thread> clientes;
    std::vector<TFimCliente> fins(MAXIMO_GRANDES + TICKETS);
    std::atomic<int> terminados{0};
    size_t grandes = 0;
    while (terminados == 0 && grandes < MAXIMO_GRANDES) {
      const TSocket fd = Conectar(FPorta);
      EXPECT_GE(fd, 0);
      if (fd < 0) break;
      clientes.emplace_back([&, fd, i = grandes] {
        fins[i] = EnviarEAguardarFim(fd, grande);
        ++terminados;
      });
      ++grandes;
      if (!Esperar([&] { return recebidos() == static_cast<int>(grandes) || terminados == 1; }))
        break;
    }
    if (terminados != 1) FManager.reset();  // ends the connections, so the joins return
    if (terminados != 1)
      for (auto& c : clientes) c.join();
    ASSERT_EQ(terminados, 1) << "no large job was dropped, or one was not read";
    const size_t ultimo = grandes - 1;
    EXPECT_EQ(orcamento->EmUso(), ultimo * LIMITE_TRABALHO);
    EXPECT_FALSE(fins[ultimo].Normal()) << "a dropped job's client saw a normal close";
    EXPECT_EQ(fins[ultimo].Erro, ERRO_CONEXAO_RESETADA);
    const TEventos descartes = [&] {
      TEventos saida;
      for (const auto& e : FJanela.Eventos(FPorta))
        if (e.Tipo == TTipoEvento::ErroGravarTrabalho) saida.push_back(e);
      return saida;
    }();
    ASSERT_EQ(descartes.size(), 1u) << ::testing::PrintToString(FJanela.Eventos(FPorta));
    EXPECT_NE(descartes[0].Texto.find(pasta), std::string::npos) << descartes[0].Texto;
    EXPECT_NE(descartes[0].Texto.find("serão descartados"), std::string::npos)
        << "the line does not say what is wrong: " << descartes[0].Texto;

    // Thirty tickets at once, each from its own client, connected first.
    std::vector<TSocket> conexoes;
    for (int i = 0; i < TICKETS; ++i) {
      conexoes.push_back(Conectar(FPorta));
      EXPECT_GE(conexoes.back(), 0);  // a failed one fails its ticket below
    }
    TLargada largada(TICKETS);
    for (int i = 0; i < TICKETS; ++i)
      clientes.emplace_back([&, i] {
        largada.Aguardar();
        fins[grandes + static_cast<size_t>(i)] = EnviarEAguardarFim(conexoes[i], tickets[i]);
        ++terminados;
      });
    const bool todosRecebidos =
        Esperar([&] { return recebidos() == static_cast<int>(ultimo) + TICKETS; }, 20s);
    // All of them wait in memory, some in the tickets' reserve.
    const size_t emUso = orcamento->EmUso();
    FSpooler->FalhasTemporarias = 0;
    const bool todosTerminados =
        Esperar([&] { return terminados == static_cast<int>(grandes) + TICKETS; }, 20s);
    if (!todosTerminados) FManager.reset();  // ends the connections, so the joins return
    for (auto& c : clientes) c.join();
    ASSERT_TRUE(todosRecebidos) << grandes << " large, " << emUso << " in use\n"
                                << [&] {
                                     std::string linhas;
                                     for (const auto& e : FJanela.Eventos(FPorta))
                                       linhas += e.Texto + "\n";
                                     return linhas;
                                   }();
    ASSERT_TRUE(todosTerminados);
    EXPECT_GT(emUso, ORCAMENTO - ORCAMENTO / 8);

    for (int i = 0; i < TICKETS; ++i)
      EXPECT_TRUE(fins[grandes + static_cast<size_t>(i)].Normal())
          << "ticket " << i << ": error " << fins[grandes + static_cast<size_t>(i)].Erro;
    for (size_t i = 0; i < ultimo; ++i) EXPECT_TRUE(fins[i].Normal()) << "large job " << i;
    std::vector<std::string> impressos;
    for (const auto& trabalho : FSpooler->Trabalhos()) {
      EXPECT_TRUE(trabalho.Aceito);
      impressos.emplace_back(trabalho.Dados.begin(), trabalho.Dados.end());
    }
    std::vector<std::string> esperados = tickets;
    esperados.insert(esperados.end(), ultimo, grande);
    std::sort(impressos.begin(), impressos.end());
    std::sort(esperados.begin(), esperados.end());
    EXPECT_TRUE(impressos == esperados)
        << impressos.size() << " jobs printed, " << esperados.size() << " expected";
    EXPECT_EQ(FJanela.Contar(FPorta, TTipoEvento::ErroGravarTrabalho), 1);
    EXPECT_EQ(orcamento->EmUso(), 0u);
  }
}
#endif

}  // namespace
}  // namespace spoolhub
