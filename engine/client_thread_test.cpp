#include "engine/client_thread.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "engine/fake_spooler.h"
#include "engine/mensagens.h"
#include "engine/printer_locks.h"
#include "engine/spoolhub_manager.h"
#include "tests/support/engine_test_support.h"

namespace spoolhub {
namespace {

using namespace teste;
using TEventos = std::vector<TEventoLog>;
using TTextos = std::vector<std::string>;
using TPasso = TFakeSpooler::TPasso;

const TEventoLog CONECTADO = mensagens::ClienteConectado("127.0.0.1");
const TEventoLog FECHADA = mensagens::ConexaoFechadaCliente();
const TEventoLog AGUARDANDO = mensagens::AguardandoFila();
const TEventoLog FINALIZADA = mensagens::ImpressaoFinalizada();
const TEventoLog DESCONECTADO = mensagens::ClienteDesconectado();

TEventoLog Total(size_t ABytes) { return mensagens::TotalRecebido(ABytes); }

TEventoLog Enviado(size_t ABytes) { return mensagens::Enviado(ABytes, "Cozinha"); }

/// The bytes of each document that reached the spooler, in order (the fake
/// spooler keeps all pieces of a document as one job).
std::vector<std::string> Documentos(const TFakeSpooler& ASpooler) {
  std::vector<std::string> saida;
  for (const auto& trabalho : ASpooler.Trabalhos())
    saida.emplace_back(trabalho.Dados.begin(), trabalho.Dados.end());
  return saida;
}

/// A manager over the fake spooler, with one server started per test.
class TClienteTest : public TTesteEngine {
 protected:
  void SetUp() override {
    TTesteEngine::SetUp();
    FSpooler->ListaImpressoras = {"Cozinha", "COZINHA", "Bar"};  // no warning at start
    Recriar({});
  }
  /// Replaces the manager with one made with AOpcoes, over the fake spooler.
  void Recriar(TOpcoesEngine AOpcoes) {
    FManager.reset();
    AOpcoes.Spooler = FSpooler;
    FSpooler->Locks = FLocks;
    FManager = std::make_unique<TSpoolhubManager>(Opcoes(std::move(AOpcoes)));
    FManager->SetOnLog(FJanela.Log());
  }
  void TearDown() override {
    FManager.reset();
    TTesteEngine::TearDown();
  }
  int32_t Iniciar(const std::string& AImpressora = "Cozinha") {
    const int32_t porta = PortaLivre();
    EXPECT_TRUE(FManager->IniciarServidor(porta, AImpressora));
    EXPECT_TRUE(Esperar([&] { return !FJanela.Eventos(porta).empty(); }));
    FJanela = TJanelaTeste();  // each test looks at the clients' messages only
    return porta;
  }
  bool Desconectados(int32_t APorta, int ATotal, std::chrono::milliseconds ATempo = 10s) {
    return Esperar([&] { return FJanela.Contar(APorta, DESCONECTADO) == ATotal; }, ATempo);
  }
  // Sends AADados on a new connection to APorta and closes it.
  void EnviarTrabalho(int32_t APorta, const std::string& ADados) {
    const TSocket fd = Conectar(APorta);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(EnviarTudo(fd, ADados));
    FecharConexao(fd);
  }

  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste FJanela;
  std::unique_ptr<TSpoolhubManager> FManager;
};

TEST_F(TClienteTest, HowTheReceiveLoopEnds) {
  struct TCaso {
    const char* Nome;
    std::function<void(TSocket)> Cliente;  // given the connected socket; closes it
    TEventos Esperadas;
  };
  const TEventos trabalho = {Total(3), AGUARDANDO, Enviado(3), FINALIZADA};
  auto com = [](TEventos AInicio, const TEventos& AMeio, TEventos AFim) {
    AInicio.insert(AInicio.end(), AMeio.begin(), AMeio.end());
    AInicio.insert(AInicio.end(), AFim.begin(), AFim.end());
    return AInicio;
  };
  const TCaso casos[] = {
      {"sends data, then closes",
       [](TSocket AFd) {
         EnviarTudo(AFd, "abc");
         FecharConexao(AFd);
       },
       com({CONECTADO, FECHADA}, trabalho, {DESCONECTADO})},
      {"connects and closes without sending",
       [](TSocket AFd) { FecharConexao(AFd); },
       {CONECTADO, FECHADA, DESCONECTADO}},
      {"connection reset after some data",
       [](TSocket AFd) {
         EnviarTudo(AFd, "abc");
         std::this_thread::sleep_for(300ms);  // the data is read before the reset
         FecharComReset(AFd);
       },
       // Wine's recv reports the reset as an orderly end of the connection.
       com({CONECTADO, SobWine() ? FECHADA : mensagens::ErroReceber(ERRO_CONEXAO_RESETADA)},
           trabalho, {DESCONECTADO})},
  };
  const int32_t porta = Iniciar();
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FJanela = TJanelaTeste();
    const TSocket fd = Conectar(porta);
    ASSERT_GE(fd, 0);
    std::thread cliente(caso.Cliente, fd);
    ASSERT_TRUE(Desconectados(porta, 1));
    cliente.join();
    EXPECT_EQ(FJanela.Eventos(porta), caso.Esperadas);
  }
  // The empty connection took no lock and made no spooler call: two jobs only.
  EXPECT_EQ(FSpooler->Trabalhos().size(), 2u);
}

TEST_F(TClienteTest, AnUnexpectedErrorIsToldAndTheBytesAlreadyReadArePrinted) {
  struct TCaso {
    const char* Nome;
    std::string Dados;
  };
  // The second begins with a status request cut short: its byte is data.
  const TCaso casos[] = {{"plain data", "abc"},
                         {"a request cut short, then data",
                          "\x10"
                          "abc"}};
  Recriar({.Ganchos = {.PrimeirosBytes = [] { throw std::runtime_error("falha simulada"); }}});
  const int32_t porta = Iniciar();
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FJanela = TJanelaTeste();
    FSpooler->Limpar();
    EnviarTrabalho(porta, caso.Dados);
    ASSERT_TRUE(Desconectados(porta, 1));
    const size_t n = caso.Dados.size();
    EXPECT_EQ(FJanela.Eventos(porta),
              (TEventos{CONECTADO,
                        mensagens::ErroInesperadoConexao("falha simulada") +
                            mensagens::ImprimindoRecebidos(n),
                        Total(n), AGUARDANDO, Enviado(n), FINALIZADA, DESCONECTADO}));
    EXPECT_EQ(Documentos(*FSpooler), TTextos{caso.Dados});
  }
}

TEST_F(TClienteTest, ResultOfTheJobForEachFailingStep) {
  const TTextos todas = {"Abrir",           "IniciarDocumento",   "IniciarPagina", "Escrever",
                         "FinalizarPagina", "FinalizarDocumento", "Fechar"};
  struct TCaso {
    TPasso Falha;
    uint64_t MaximoPorEscrita;
    TEventos Mensagens;  // between "Aguardando..." and "Impressão finalizada..."
    TTextos Chamadas;
  };
  const TCaso casos[] = {
      {TPasso::Abrir, UINT64_MAX, {mensagens::ErroAbrirImpressora("Cozinha", 1030)}, {"Abrir"}},
      {TPasso::IniciarDocumento,
       UINT64_MAX,
       {mensagens::ErroIniciarDocumento()},
       {"Abrir", "IniciarDocumento", "Fechar"}},
      {TPasso::IniciarPagina,
       UINT64_MAX,
       {mensagens::ErroIniciarPagina()},
       {"Abrir", "IniciarDocumento", "IniciarPagina", "FinalizarDocumento", "Fechar"}},
      {TPasso::Escrever, UINT64_MAX, {mensagens::ErroEscrever()}, todas},
      {TPasso::Nenhum, UINT64_MAX, {Enviado(3)}, todas},
      // The spooler's own count is reported; nothing more is written.
      {TPasso::Nenhum, 2, {Enviado(2)}, todas},
      // The job is lost when the document cannot be finished: say so.
      {TPasso::FinalizarDocumento,
       UINT64_MAX,
       {Enviado(3), mensagens::ErroFinalizarDocumento()},
       todas},
  };
  const int32_t porta = Iniciar();
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Mensagens[0].Texto);
    FJanela = TJanelaTeste();
    FSpooler->Limpar();
    FSpooler->FalharEm = caso.Falha;
    FSpooler->MaximoPorEscrita = caso.MaximoPorEscrita;
    // When the last job message arrives the printer's lock must be free again.
    bool livreNoFim = false;
    EnviarTrabalho(porta, "abc");
    ASSERT_TRUE(Esperar([&] {
      const auto msgs = FJanela.Eventos(porta);
      if (!livreNoFim && std::find(msgs.begin(), msgs.end(), FINALIZADA) != msgs.end()) {
        auto& lock = FLocks->Obter("Cozinha");
        livreNoFim = lock.try_lock();
        if (livreNoFim) lock.unlock();
      }
      return FJanela.Contar(porta, DESCONECTADO) == 1;
    }));
    TEventos esperadas = {CONECTADO, FECHADA, Total(3), AGUARDANDO};
    esperadas.insert(esperadas.end(), caso.Mensagens.begin(), caso.Mensagens.end());
    esperadas.insert(esperadas.end(), {FINALIZADA, DESCONECTADO});
    EXPECT_EQ(FJanela.Eventos(porta), esperadas);
    EXPECT_EQ(FSpooler->Operacoes(), caso.Chamadas);
    for (const auto& chamada : FSpooler->Chamadas()) {
      if (chamada.Operacao == "Fechar") {
        EXPECT_TRUE(chamada.LockPreso) << "closed after release";
      }
    }
    EXPECT_TRUE(livreNoFim) << "lock still held at \"" << FINALIZADA.Texto << "\"";
  }
}

// A job is handed over whole from memory, or in large pieces from its file
// once it outgrew the memory limit; either way unchanged, and no file is left.
TEST_F(TClienteTest, BytesReachTheSpoolerUnchanged) {
  struct TCaso {
    const char* Nome;
    size_t Limite;
    size_t Tamanho;
    long Escritas;
  };
  const TCaso casos[] = {
      {"in memory: one write", 4 * 1024 * 1024, 300 * 1024 + 7, 1},
      {"from a file: pieces", 64 * 1024, 2 * TBufferTrabalho::TAMANHO_PEDACO + 300 * 1024, 3},
  };
  TPastaTeste pasta;
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    Recriar({.LimiteMemoriaTrabalho = caso.Limite, .PastaTrabalhos = pasta.PastaTrabalhos()});
    const int32_t porta = Iniciar();
    FSpooler->Limpar();
    const std::string dados = BytesSequenciais(caso.Tamanho);
    EnviarTrabalho(porta, dados);
    ASSERT_TRUE(Desconectados(porta, 1));
    const auto documentos = Documentos(*FSpooler);
    ASSERT_EQ(documentos.size(), 1u);
    EXPECT_TRUE(documentos[0] == dados);
    const auto operacoes = FSpooler->Operacoes();
    EXPECT_EQ(std::count(operacoes.begin(), operacoes.end(), "Escrever"), caso.Escritas);
    EXPECT_EQ(FJanela.Eventos(porta), (TEventos{CONECTADO, FECHADA, Total(dados.size()), AGUARDANDO,
                                                Enviado(dados.size()), FINALIZADA, DESCONECTADO}));
    EXPECT_TRUE(pasta.Vazia());
  }
}

// Timing rule, first half: pauses shorter than 2 s keep one job.
TEST_F(TClienteTest, PausesShorterThanTwoSecondsMakeOneJob) {
  const int32_t porta = Iniciar();
  const TSocket fd = Conectar(porta);
  ASSERT_GE(fd, 0);
  for (const char* parte : {"ab", "cd", "ef"}) {
    ASSERT_TRUE(EnviarTudo(fd, parte));
    Esperar([] { return false; }, 1200ms);
  }
  FecharConexao(fd);
  ASSERT_TRUE(Desconectados(porta, 1));
  const auto trabalhos = FSpooler->Trabalhos();
  ASSERT_EQ(trabalhos.size(), 1u);
  const auto& dados = trabalhos[0].Dados;
  EXPECT_EQ(std::string(dados.begin(), dados.end()), "abcdef");
  EXPECT_EQ(FJanela.Eventos(porta)[1], FECHADA);
}

// A till keeps its connection and prints ticket after ticket on it: a silence
// of 2 s ends each job, the connection stays, and later bytes begin the next
// job, in order, whether the printer is idle or still busy with the last one.
TEST_F(TClienteTest, AKeptConnectionPrintsTicketAfterTicketInOrder) {
  struct TCaso {
    const char* Nome;
    std::chrono::milliseconds Atraso;  // the printer's time for each job
    std::chrono::milliseconds Pausa;   // between the starts of two tickets
  };
  const TCaso casos[] = {{"tickets 10 s apart", 0ms, 10s},
                         {"the next sent while the printer is busy", 800ms, 2500ms}};
  const std::string tickets[] = {BytesSequenciais(100 * 1024), std::string(70 * 1024, 'z'),
                                 "\x1b@mesa 7\n\x1dV\x01"};
  const int32_t porta = Iniciar();
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FJanela = TJanelaTeste();
    FSpooler->Limpar();
    FSpooler->Atraso = caso.Atraso;
    const TSocket fd = Conectar(porta);
    ASSERT_GE(fd, 0);
    TEventos esperadas = {CONECTADO};
    for (size_t i = 0; i < std::size(tickets); ++i) {
      const auto inicio = std::chrono::steady_clock::now();
      ASSERT_TRUE(EnviarTudo(fd, tickets[i])) << "ticket " << i;
      const TEventoLog timeout = mensagens::TimeoutProcessando(tickets[i].size());
      ASSERT_TRUE(Esperar([&] { return FJanela.Contar(porta, timeout) == 1; }));
      EXPECT_GE(std::chrono::steady_clock::now() - inicio, 1900ms);
      esperadas.insert(esperadas.end(), {timeout, Total(tickets[i].size()), AGUARDANDO,
                                         Enviado(tickets[i].size()), FINALIZADA});
      if (i + 1 < std::size(tickets)) std::this_thread::sleep_until(inicio + caso.Pausa);
    }
    FecharConexao(fd);
    ASSERT_TRUE(Desconectados(porta, 1, 20s));
    EXPECT_EQ(Documentos(*FSpooler), TTextos(std::begin(tickets), std::end(tickets)));
    esperadas.insert(esperadas.end(), {FECHADA, DESCONECTADO});
    EXPECT_EQ(FJanela.Eventos(porta), esperadas);
  }
}

// A connection idle for the idle limit is closed by the program, the first
// job not yet begun or the last one printed; one that sends in time is kept.
TEST_F(TClienteTest, AConnectionIdleForTheLimitIsClosed) {
  Recriar({.LimiteOcioso = 1500ms});
  const int32_t porta = Iniciar();
  const TEventoLog inativa = mensagens::ConexaoInativaFechada(1500ms);
  const TSocket vazia = Conectar(porta);
  const TSocket usada = Conectar(porta);
  ASSERT_GE(vazia, 0);
  ASSERT_GE(usada, 0);
  ASSERT_TRUE(EnviarTudo(usada, "um"));
  ASSERT_TRUE(Desconectados(porta, 1));
  char c;
  EXPECT_EQ(ReceberConexao(vazia, &c, 1), 0);
  EXPECT_EQ(FJanela.Contar(porta, inativa), 1);
  // The used one is idle from the end of its job: 2 s of silence, then 1.5 s.
  ASSERT_TRUE(Desconectados(porta, 2));
  EXPECT_EQ(ReceberConexao(usada, &c, 1), 0);
  FecharConexao(vazia);
  FecharConexao(usada);
  EXPECT_EQ(FJanela.Contar(porta, inativa), 2);
  EXPECT_EQ(Documentos(*FSpooler), TTextos{"um"});
}

// Short of descriptors or threads, the program takes back first the
// connections kept after their jobs, then those that never sent a byte.
TEST_F(TClienteTest, KeptIdleConnectionsAreReclaimedFirst) {
  const int32_t porta = Iniciar();
  const TSocket nova = Conectar(porta);  // the oldest, never sends
  const TSocket mantida = Conectar(porta);
  ASSERT_GE(nova, 0);
  ASSERT_GE(mantida, 0);
  ASSERT_TRUE(EnviarTudo(mantida, "ticket"));
  ASSERT_TRUE(Esperar([&] { return FJanela.Contar(porta, FINALIZADA) == 1; }));
  ASSERT_TRUE(Esperar([&] { return FClientes->ComTrabalho() == 0; }));
  char c;
  ASSERT_TRUE(FClientes->CederLugar());
  EXPECT_EQ(ReceberConexao(mantida, &c, 1), 0);
  ASSERT_TRUE(Desconectados(porta, 1));
  ASSERT_TRUE(FClientes->CederLugar());
  EXPECT_EQ(ReceberConexao(nova, &c, 1), 0);
  ASSERT_TRUE(Desconectados(porta, 2));
  EXPECT_FALSE(FClientes->CederLugar());
  FecharConexao(nova);
  FecharConexao(mantida);
}

#ifndef _WIN32  // a cap on file sizes (RLIMIT_FSIZE) stands in for a full disk
// A full disk while a job is collected costs that job only: it is dropped, its
// connection closed, and the next jobs, on disk or in memory, go through.
TEST_F(TClienteTest, AJobThatTheDiskCannotHoldIsDroppedAndOthersCarryOn) {
  TPastaTeste pasta;
  Recriar({.LimiteMemoriaTrabalho = 64 * 1024, .PastaTrabalhos = pasta.PastaTrabalhos()});
  const int32_t porta = Iniciar();
  const std::string medio = BytesSequenciais(300 * 1024);
  {
    TLimiteArquivo limite(512 * 1024);
    const int grande = Conectar(porta);
    ASSERT_GE(grande, 0);
    // Fails once the program has closed the connection.
    std::thread cliente([&] { EnviarTudo(grande, std::string(4 * 1024 * 1024, 'x')); });
    ASSERT_TRUE(Desconectados(porta, 1));
    cliente.join();
    ::close(grande);
    EnviarTrabalho(porta, medio);
    ASSERT_TRUE(Desconectados(porta, 2));
  }
  EnviarTrabalho(porta, "abc");
  ASSERT_TRUE(Desconectados(porta, 3));

  const TEventos msgs = FJanela.Eventos(porta);
  ASSERT_EQ(msgs.size(), 3u + 7u + 7u);
  EXPECT_EQ(msgs[0], CONECTADO);
  // The whole job so far is dropped, well past the memory limit.
  ASSERT_EQ(msgs[1].Tipo, TTipoEvento::SemDiscoTrabalho) << msgs[1].Texto;
  const std::string prefixo = mensagens::SemDiscoTrabalho(pasta.PastaTrabalhos()).Texto + " - ";
  const uint64_t descartados = std::strtoull(msgs[1].Texto.c_str() + prefixo.size(), nullptr, 10);
  EXPECT_GT(descartados, 512u * 1024u) << msgs[1].Texto;
  EXPECT_EQ(msgs[1], mensagens::SemDiscoTrabalho(pasta.PastaTrabalhos()) +
                         mensagens::BytesDescartados(descartados) +
                         mensagens::ConexaoEncerradaComErro);
  EXPECT_EQ(msgs[2], DESCONECTADO);
  const auto documentos = Documentos(*FSpooler);
  ASSERT_EQ(documentos.size(), 2u);
  EXPECT_TRUE(documentos[0] == medio);
  EXPECT_EQ(documentos[1], "abc");
  EXPECT_TRUE(pasta.Vazia());
}
#endif

// A job read and then dropped, on any path, ends its connection with a reset:
// a client still connected sees an error, never the orderly close that says
// its job was taken. A job that was taken ends with an orderly close.
TEST_F(TClienteTest, ADroppedJobEndsItsConnectionWithAReset) {
  const struct {
    const char* Nome;
    TPasso Falha;
    size_t Bytes;
    bool Reset;
    TTipoEvento Linha;  // the line that says why
  } casos[] = {
      {"taken by the spooler", TPasso::Nenhum, 3, false, TTipoEvento::Enviado},
      {"refused by the spooler", TPasso::IniciarDocumento, 3, true,
       TTipoEvento::ErroIniciarDocumento},
      {"past the largest job", TPasso::Nenhum, 5000, true, TTipoEvento::TrabalhoGrandeDemais},
  };
  // A taken job keeps its connection: a short idle limit then closes it.
  Recriar({.TamanhoMaximoTrabalho = 4096, .LimiteOcioso = std::chrono::seconds(1)});
  const int32_t porta = Iniciar();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FJanela = TJanelaTeste();
    FSpooler->Limpar();
    FSpooler->FalharEm = caso.Falha;
    const TSocket fd = Conectar(porta);
    ASSERT_GE(fd, 0);
    // The client keeps its side open: the job ends by its silence, or at once
    // when dropped while it arrives; a taken one's connection then ends idle.
    // The main thread serves the log meanwhile.
    long r = 1;
    int erro = 0;
    std::thread cliente([&] {
      EnviarTudo(fd, std::string(caso.Bytes, 'x'));
      char c;
      r = ReceberConexao(fd, &c, 1);
      erro = UltimoErroSocket();
    });
    ASSERT_TRUE(Desconectados(porta, 1));
    cliente.join();
    if (caso.Reset && !SobWine()) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(erro, ERRO_CONEXAO_RESETADA);
    } else if (!caso.Reset) {
      EXPECT_EQ(r, 0) << "error " << erro;
    }
    FecharConexao(fd);
    EXPECT_EQ(FJanela.Contar(porta, caso.Linha), 1)
        << ::testing::PrintToString(FJanela.Eventos(porta));
    EXPECT_EQ(FSpooler->TotalTrabalhos(), caso.Reset ? 0u : 1u);
  }
}

#ifndef _WIN32  // source addresses of 127/8 other than 127.0.0.1
// When room must be made, the address holding the most connections gives
// way, oldest first; a connection whose job trickles in far below any
// printer's speed gives way like an idle one, with a reset and a line that
// says why, while one sending at a printer's pace is left alone.
TEST_F(TClienteTest, WhenRoomIsNeededTheBusiestAddressGivesWayFirst) {
  const int32_t porta = Iniciar();
  const auto de = [&](const char* AOrigem) {
    const TSocket fd = ConectarEm("127.0.0.1", porta, AOrigem);
    EXPECT_GE(fd, 0) << AOrigem;
    return fd;
  };
  std::vector<TSocket> muitas = {de("127.0.0.2"), de("127.0.0.2"), de("127.0.0.2")};
  const TSocket sozinha = de("127.0.0.3");
  ASSERT_TRUE(Esperar([&] { return FClientes->EmExecucao() == 4; }));
  for (size_t vez = 0; vez < 2; ++vez) {
    const uint64_t marca = FClientes->Fechadas();
    ASSERT_TRUE(FClientes->CederLugar());
    ASSERT_TRUE(Esperar([&] { return FClientes->Fechadas() > marca; }));
    EXPECT_TRUE(FechadaSemDados(muitas[vez], 0ms)) << "not the oldest of the busiest address";
  }
  // 127.0.0.2 and 127.0.0.3 hold one each now: the older goes.
  const uint64_t marca = FClientes->Fechadas();
  ASSERT_TRUE(FClientes->CederLugar());
  ASSERT_TRUE(Esperar([&] { return FClientes->Fechadas() > marca; }));
  EXPECT_TRUE(FechadaSemDados(muitas[2], 0ms));
  EXPECT_FALSE(FechadaSemDados(sozinha, 0ms));
  for (TSocket fd : muitas) FecharConexao(fd);
  FecharConexao(sozinha);
  ASSERT_TRUE(Desconectados(porta, 4));

  // A trickle and a steady sender from one address, past the first measure.
  FJanela = TJanelaTeste();
  const TSocket lenta = de("127.0.0.4");
  const TSocket constante = de("127.0.0.4");
  const std::string pedaco(256, 'k');
  bool enviou = true;
  std::thread envios([&] {
    for (int i = 0; i < 25; ++i) {
      if (i % 10 == 0) enviou = EnviarTudo(lenta, "x") && enviou;
      enviou = EnviarTudo(constante, pedaco) && enviou;
      std::this_thread::sleep_for(100ms);
    }
  });
  Esperar([] { return false; }, 2600ms);
  envios.join();
  ASSERT_TRUE(enviou);
  const uint64_t antes = FClientes->Fechadas();
  ASSERT_TRUE(FClientes->CederLugar());
  ASSERT_TRUE(Esperar([&] { return FClientes->Fechadas() > antes; }));
  char c;
  EXPECT_EQ(ReceberConexao(lenta, &c, 1), -1) << "the slow connection was not reset";
  EXPECT_FALSE(FClientes->CederLugar()) << "a connection at a printer's pace gave way";
  FecharConexao(lenta);
  ASSERT_TRUE(EnviarTudo(constante, pedaco));
  FecharConexao(constante);
  ASSERT_TRUE(Desconectados(porta, 2));
  const TEventos msgs = FJanela.Eventos(porta);
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(),
                       mensagens::ConexaoLentaFechada("127.0.0.4") +
                           mensagens::BytesDescartados(3) + mensagens::ConexaoEncerradaComErro),
            1)
      << ::testing::PrintToString(msgs);
  const auto documentos = Documentos(*FSpooler);
  ASSERT_EQ(documentos.size(), 1u);
  EXPECT_EQ(documentos[0].size(), 26u * 256u);
}
#endif

// Ending the program need not wait for connections that hold no job: they are
// closed at once, while a connection with a job, received or printing, is
// left alone until that job is handed over.
TEST_F(TClienteTest, IdleConnectionsAreClosedAtOnceAndJobsAreLeftAlone) {
  const TEventoLog OCIOSA = mensagens::ConexaoOciosaFechada();
  FSpooler->Atraso = 800ms;
  const int32_t ociosa = Iniciar("Cozinha");
  const int32_t ativa = Iniciar("Bar");
  const TSocket fdOciosa = Conectar(ociosa);
  const TSocket fdAtiva = Conectar(ativa);
  ASSERT_GE(fdOciosa, 0);
  ASSERT_GE(fdAtiva, 0);
  ASSERT_TRUE(EnviarTudo(fdAtiva, "abc"));
  ASSERT_TRUE(
      Esperar([&] { return FClientes->EmExecucao() == 2 && FClientes->ComTrabalho() == 1; }));

  FClientes->FecharOciosos();
  // At once, well inside the 2 s silence that would end the job: the job goes
  // on whole.
  ASSERT_TRUE(EnviarTudo(fdAtiva, "def"));
  ASSERT_TRUE(Desconectados(ociosa, 1));
  EXPECT_EQ(FJanela.Eventos(ociosa), (TEventos{CONECTADO, OCIOSA, DESCONECTADO}));
  char c;
  EXPECT_EQ(ReceberConexao(fdOciosa, &c, 1), 0);
  FecharConexao(fdOciosa);
  EXPECT_EQ(FJanela.Eventos(ativa), TEventos{CONECTADO});

  // Nor is it cut off while it prints.
  ASSERT_TRUE(Esperar([&] { return FJanela.Contar(ativa, AGUARDANDO) == 1; }));
  EXPECT_EQ(FClientes->ComTrabalho(), 1);
  FClientes->FecharOciosos();
  // Once handed over, the connection holds no job any more.
  ASSERT_TRUE(Esperar([&] { return FClientes->ComTrabalho() == 0; }));
  FClientes->FecharOciosos();
  ASSERT_TRUE(Desconectados(ativa, 1));
  EXPECT_EQ(ReceberConexao(fdAtiva, &c, 1), 0);
  FecharConexao(fdAtiva);
  EXPECT_EQ(FJanela.Eventos(ativa),
            (TEventos{CONECTADO, mensagens::TimeoutProcessando(6), Total(6), AGUARDANDO,
                      mensagens::Enviado(6, "Bar"), FINALIZADA, OCIOSA, DESCONECTADO}));
  ASSERT_EQ(Documentos(*FSpooler).size(), 1u);
  EXPECT_EQ(Documentos(*FSpooler)[0], "abcdef");
}

// The idle close (the service's end) can come between the read of a job's
// first bytes and the moment its connection counts as holding a job: those
// bytes were received, so they are printed, never dropped. The first job of a
// connection, or the next one sent while the first printed.
TEST_F(TClienteTest, BytesReadAsTheIdleCloseComesAreStillPrinted) {
  const TEventoLog OCIOSA = mensagens::ConexaoOciosaFechada();
  struct TCaso {
    const char* Nome;
    int Disparo;
    TEventos Esperadas;
  };
  const TCaso casos[] = {
      {"the first job",
       1,
       {CONECTADO, OCIOSA, Total(3), AGUARDANDO, Enviado(3), FINALIZADA, DESCONECTADO}},
      {"the next job, sent while the first printed",
       2,
       {CONECTADO, mensagens::TimeoutProcessando(3), Total(3), AGUARDANDO, Enviado(3), FINALIZADA,
        OCIOSA, Total(3), AGUARDANDO, Enviado(3), FINALIZADA, DESCONECTADO}},
  };
  FSpooler->Atraso = 300ms;
  // Closes idle connections at the moment a client thread has read the first
  // bytes of the Disparo-th job and not yet counted it as one.
  std::atomic<int> disparo{0};
  std::atomic<int> vistos{0};
  Recriar({.Ganchos = {.PrimeirosBytes = [&] {
             if (++vistos == disparo) FClientes->FecharOciosos();
           }}});
  const int32_t porta = Iniciar();
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FJanela = TJanelaTeste();
    FSpooler->Limpar();
    disparo = caso.Disparo;
    vistos = 0;
    const TSocket fd = Conectar(porta);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(EnviarTudo(fd, "abc"));
    if (caso.Disparo == 2) {
      ASSERT_TRUE(Esperar([&] { return FJanela.Contar(porta, AGUARDANDO) == 1; }));
      ASSERT_TRUE(EnviarTudo(fd, "def"));
    }
    ASSERT_TRUE(Desconectados(porta, 1));
    FecharConexao(fd);
    EXPECT_EQ(FJanela.Eventos(porta), caso.Esperadas);
    TTextos documentos = {"abc", "def"};
    documentos.resize(static_cast<size_t>(caso.Disparo));
    EXPECT_EQ(Documentos(*FSpooler), documentos);
  }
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

/// A spooler that keeps nothing: it checks each byte of a job against the
/// pattern the client sends (byte i is APadrao[i % size]) and counts them.
class TSpoolerConferente final : public TSpooler {
 public:
  explicit TSpoolerConferente(const std::string& APadrao) : FPadrao(APadrao) {}

  std::unique_ptr<TImpressoraSpooler> Abrir(const std::string&, TErroSpooler&) override {
    return std::make_unique<TImpressora>(*this);
  }
  std::vector<std::string> Impressoras() override { return {}; }

  std::atomic<uint64_t> Recebidos{0};
  std::atomic<uint64_t> Divergentes{0};  // bytes that differ from the pattern
  std::atomic<int> Escritas{0};

 private:
  class TImpressora final : public TImpressoraSpooler {
   public:
    explicit TImpressora(TSpoolerConferente& ASpooler) : FSpooler(ASpooler) {}
    bool IniciarDocumento(const std::string&, const std::string&) override { return true; }
    bool IniciarPagina() override { return true; }
    bool Escrever(std::span<const unsigned char> ADados, uint64_t& AEscritos) override {
      const std::string& padrao = FSpooler.FPadrao;
      uint64_t posicao = FSpooler.Recebidos.load();
      for (size_t feito = 0; feito < ADados.size();) {
        const size_t inicio = static_cast<size_t>(posicao % padrao.size());
        const size_t n = std::min(ADados.size() - feito, padrao.size() - inicio);
        if (std::memcmp(ADados.data() + feito, padrao.data() + inicio, n) != 0)
          FSpooler.Divergentes += n;
        feito += n;
        posicao += n;
      }
      FSpooler.Recebidos = posicao;
      ++FSpooler.Escritas;
      AEscritos = ADados.size();
      return true;
    }
    void FinalizarPagina() override {}
    bool FinalizarDocumento() override { return true; }
    void Fechar() override {}
    TErroSpooler UltimoErro() const override { return {}; }

   private:
    TSpoolerConferente& FSpooler;
  };

  const std::string& FPadrao;
};

#ifndef _WIN32  // measured through /proc and with a forked client
long MemoriaKb(const char* ACampo) {
  std::ifstream in("/proc/self/status");
  std::string linha;
  while (std::getline(in, linha))
    if (linha.rfind(ACampo, 0) == 0) return std::stol(linha.substr(std::strlen(ACampo) + 1));
  return -1;
}

double CpuSegundos() {
  rusage uso{};
  ::getrusage(RUSAGE_SELF, &uso);
  return static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
         static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

// Run by hand (it moves 2 GiB through the default jobs' folder):
//   spoolhub_engine_test --gtest_also_run_disabled_tests --gtest_filter='*TwoGibibyte*'
// Prints the peak resident memory and the CPU time of the receiving process;
// the client is another process, so neither includes sending.
TEST_F(TClienteTest, DISABLED_ATwoGibibyteJobArrivesWholeInLittleMemory) {
  constexpr uint64_t TAMANHO = 2ull << 30;
  std::string padrao(1000003, '\0');  // a prime size: no piece boundary lines up with it
  uint64_t semente = 88172645463325252ull;
  for (char& c : padrao) {
    semente ^= semente << 13, semente ^= semente >> 7, semente ^= semente << 17;
    c = static_cast<char>(semente);
  }
  auto spooler = std::make_shared<TSpoolerConferente>(padrao);
  TSpoolhubManager manager(TOpcoesEngine{.Spooler = spooler});
  manager.SetOnLog(FJanela.Log());
  const int32_t porta = PortaLivre();
  ASSERT_TRUE(manager.IniciarServidor(porta, "Grande"));
  ASSERT_TRUE(Esperar([&] { return !FJanela.Eventos(porta).empty(); }));
  const int fd = Conectar(porta);
  ASSERT_GE(fd, 0);

  std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak count
  const double cpu = CpuSegundos();
  const auto inicio = std::chrono::steady_clock::now();
  const pid_t cliente = ::fork();
  if (cliente == 0) {
    for (uint64_t enviado = 0; enviado < TAMANHO;) {
      const size_t i = static_cast<size_t>(enviado % padrao.size());
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(padrao.size() - i, TAMANHO - enviado));
      const ssize_t r = ::send(fd, padrao.data() + i, n, MSG_NOSIGNAL);
      if (r <= 0) ::_exit(1);
      enviado += static_cast<uint64_t>(r);
    }
    ::_exit(0);
  }
  ASSERT_GT(cliente, 0);
  ::close(fd);
  ASSERT_TRUE(Esperar([&] { return FJanela.Contar(porta, DESCONECTADO) == 1; }, 600s));
  const double segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  int estado = 0;
  ::waitpid(cliente, &estado, 0);
  EXPECT_EQ(estado, 0);
  EXPECT_EQ(spooler->Recebidos.load(), TAMANHO);
  EXPECT_EQ(spooler->Divergentes.load(), 0u);
  std::printf(
      "2 GiB job: %.1f s, %.0f MB/s, %d writes to the spooler, peak resident %ld KiB, "
      "CPU of the receiving process %.2f s\n",
      segundos, static_cast<double>(TAMANHO) / 1e6 / segundos, spooler->Escritas.load(),
      MemoriaKb("VmHWM"), CpuSegundos() - cpu);
  manager.PararTodos();
}
#endif

}  // namespace
}  // namespace spoolhub
