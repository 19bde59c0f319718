#include "engine/status_escpos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/client_thread.h"
#include "engine/fake_spooler.h"
#include "engine/mensagens.h"
#include "engine/spoolhub_manager.h"
#include "tests/support/engine_test_support.h"

namespace spoolhub {

void PrintTo(const TPedidoStatus& APedido, std::ostream* ASaida) {
  *ASaida << (APedido.Comando == 0x10 ? "DLE EOT " : "GS r ") << int(APedido.N);
}

namespace {

using namespace teste;
using TMsgs = std::vector<std::string>;

/// What the printer reports, without a message of its own.
struct TFalhas {
  bool Parada = false, SemPapel = false, PoucoPapel = false, TampaAberta = false, Erro = false;
};

TEstadoImpressora Estado(bool AConhecido, TFalhas AFalhas) {
  TEstadoImpressora estado;
  estado.Conhecido = AConhecido;
  estado.Parada = AFalhas.Parada;
  estado.SemPapel = AFalhas.SemPapel;
  estado.PoucoPapel = AFalhas.PoucoPapel;
  estado.TampaAberta = AFalhas.TampaAberta;
  estado.Erro = AFalhas.Erro;
  return estado;
}

std::span<const unsigned char> Bytes(const std::string& ATexto) {
  return {reinterpret_cast<const unsigned char*>(ATexto.data()), ATexto.size()};
}

// Requests cut between reads are held; the first other byte starts the job,
// with a request begun before it as the job's first bytes.
TEST(TLeitorStatusTest, ReadsRequestsAcrossPiecesAndStopsAtTheFirstOtherByte) {
  struct TCaso {
    const char* Nome;
    std::vector<std::string> Pedacos;
    std::vector<TPedidoStatus> Pedidos;
    bool Ativo;            // still nothing but requests
    std::string Trabalho;  // held bytes, then the rest of the piece that broke off
  };
  const std::string todos(
      "\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04"
      "\x1d\x72\x01\x1d\x72\x02\x1d\x72\x31\x1d\x72\x32",
      24);
  const TCaso casos[] = {
      {"every request at once",
       {todos},
       {{0x10, 1}, {0x10, 2}, {0x10, 3}, {0x10, 4}, {0x1d, 1}, {0x1d, 2}, {0x1d, 49}, {0x1d, 50}},
       true,
       ""},
      {"a request cut in three reads", {"\x10", "\x04", "\x02"}, {{0x10, 2}}, true, ""},
      {"a ticket", {"\x1b@texto"}, {}, false, "\x1b@texto"},
      {"a request, then a ticket", {"\x10\x04\x01\x1b@"}, {{0x10, 1}}, false, "\x1b@"},
      {"a request begun, then a ticket", {"\x1d\x72", "\x1b@"}, {}, false, "\x1d\x72\x1b@"},
      {"DLE EOT with n out of range",
       {std::string("\x10\x04\x05", 3)},
       {},
       false,
       std::string("\x10\x04\x05", 3)},
      {"GS r with n out of range",
       {std::string("\x1d\x72\x03", 3)},
       {},
       false,
       std::string("\x1d\x72\x03", 3)},
      {"GS V (a cut) is not GS r",
       {std::string("\x1dV\x01", 3)},
       {},
       false,
       std::string("\x1dV\x01", 3)},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TLeitorStatus leitor;
    std::vector<TPedidoStatus> pedidos;
    std::string trabalho;
    for (const std::string& pedaco : caso.Pedacos) {
      if (!leitor.Ativo()) {
        trabalho += pedaco;
        continue;
      }
      const size_t lidos = leitor.Ler(Bytes(pedaco), pedidos);
      if (lidos == pedaco.size()) continue;
      trabalho.append(leitor.Pendentes().begin(), leitor.Pendentes().end());
      leitor.Encerrar();
      trabalho += pedaco.substr(lidos);
    }
    EXPECT_EQ(pedidos, caso.Pedidos);
    EXPECT_EQ(leitor.Ativo(), caso.Ativo);
    EXPECT_EQ(trabalho, caso.Trabalho);
  }
}

/// A manager over the fake spooler, serving "Cozinha" on one port.
class TStatusTest : public TTesteEngine {
 protected:
  void SetUp() override {
    TTesteEngine::SetUp();
    FSpooler->ListaImpressoras = {"Cozinha"};
    Recriar({});
  }
  void TearDown() override {
    FManager.reset();
    TTesteEngine::TearDown();
  }
  void Recriar(TOpcoesEngine AOpcoes) {
    FManager.reset();
    AOpcoes.Spooler = FSpooler;
    FManager = std::make_unique<TSpoolhubManager>(Opcoes(std::move(AOpcoes)));
    FManager->SetOnLog(FJanela.Log());
  }
  int32_t Iniciar(bool AResponder = true) {
    const int32_t porta = PortaLivre();
    EXPECT_TRUE(FManager->IniciarServidor({porta, "Cozinha", "", {.ResponderStatus = AResponder}}));
    EXPECT_TRUE(Esperar([&] { return !FJanela.Mensagens(porta).empty(); }));
    EXPECT_EQ(FJanela.Tipos(porta), std::vector{TTipoEvento::ServidorIniciado});
    FJanela = TJanelaTeste();
    return porta;
  }
  /// Reads exactly ATamanho bytes; fewer if the connection ends first.
  static std::string Receber(TSocket AFd, size_t ATamanho) {
    std::string recebido(ATamanho, '\0');
    size_t n = 0;
    while (n < ATamanho) {
      const long r = ReceberConexao(AFd, recebido.data() + n, ATamanho - n);
      if (r <= 0) break;
      n += static_cast<size_t>(r);
    }
    recebido.resize(n);
    return recebido;
  }
  /// Runs AClient on a thread of its own while this one serves the engine's
  /// hand-overs; returns once it is done.
  static void Cliente(const std::function<void()>& ACliente) {
    std::atomic<bool> pronto{false};
    std::thread cliente([&] {
      ACliente();
      pronto = true;
    });
    EXPECT_TRUE(Esperar([&] { return pronto.load(); }, std::chrono::seconds(30)));
    cliente.join();
  }
  /// Connects, sends APedidos, reads ATamanho bytes of answers and closes.
  static std::string Perguntar(int32_t APorta, const std::string& APedidos, size_t ATamanho) {
    std::string respostas;
    Cliente([&] {
      const TSocket fd = Conectar(APorta);
      if (fd < 0) return;
      if (EnviarTudo(fd, APedidos)) respostas = Receber(fd, ATamanho);
      FecharConexao(fd);
    });
    return respostas;
  }
  std::vector<std::string> Documentos() const {
    std::vector<std::string> saida;
    for (const auto& trabalho : FSpooler->Trabalhos())
      saida.emplace_back(trabalho.Dados.begin(), trabalho.Dados.end());
    return saida;
  }

  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste FJanela;
  std::unique_ptr<TSpoolhubManager> FManager;
};

// Each request in each state of the queue gets the byte an Epson printer
// sends; a connection that only asks makes no job and one line, and a poll
// that gets the same answer again none.
TEST_F(TStatusTest, EachRequestInEachStateOfTheQueueGetsItsByte) {
  // DLE EOT 1..4, GS r 1, 2, 49, 50.
  const std::string pedidos(
      "\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04"
      "\x1d\x72\x01\x1d\x72\x02\x1d\x72\x31\x1d\x72\x32",
      24);
  struct TCaso {
    const char* Nome;
    TEstadoImpressora Estado;
    std::string Respostas;
  };
  const std::vector<TCaso> casos = {
      {"unknown to the spooler", Estado(false, {}),
       std::string("\x12\x12\x12\x12\x00\x00\x00\x00", 8)},
      {"ready", Estado(true, {}), std::string("\x12\x12\x12\x12\x00\x00\x00\x00", 8)},
      {"queue stopped", Estado(true, {.Parada = true}),
       std::string("\x1a\x12\x12\x12\x00\x00\x00\x00", 8)},
      {"paper near end", Estado(true, {.PoucoPapel = true}),
       std::string("\x12\x12\x12\x1e\x03\x00\x03\x00", 8)},
      {"paper end", Estado(true, {.SemPapel = true}),
       std::string("\x1a\x32\x12\x7e\x0f\x00\x0f\x00", 8)},
      {"cover open", Estado(true, {.TampaAberta = true}),
       std::string("\x1a\x16\x12\x12\x00\x00\x00\x00", 8)},
      {"an error", Estado(true, {.Erro = true}),
       std::string("\x1a\x52\x52\x12\x00\x00\x00\x00", 8)},
  };
  const int32_t porta = Iniciar();
  std::vector<TEventoLog> linhas;
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FSpooler->DefinirEstado("Cozinha", caso.Estado);
    EXPECT_EQ(Perguntar(porta, pedidos, 8), caso.Respostas);
    const TEventoLog linha =
        mensagens::StatusRespondido("127.0.0.1", mensagens::DescreverEstado(caso.Estado));
    if (linhas.empty() || linhas.back() != linha) linhas.push_back(linha);
  }
  // Polled again in the last state: the same answer, no new line.
  EXPECT_EQ(Perguntar(porta, std::string("\x10\x04\x01", 3), 1), "\x1a");
  ASSERT_TRUE(Esperar([&] { return FClientes->EmExecucao() == 0; }));
  FManager->PararTodos();
  EXPECT_EQ(FJanela.Eventos(porta), linhas);
  EXPECT_TRUE(FSpooler->Trabalhos().empty());
}

// escpos's getStatuses: it asks, waits for the answers, then prints the
// ticket on the same connection. The ticket reaches the spooler unchanged,
// requests inside it too (they stay unanswered, as part of the job).
TEST_F(TStatusTest, ATicketAfterItsStatusRequestsPrintsByteExact) {
  const int32_t porta = Iniciar();
  const std::string ticket = std::string("\x1b@Mesa 4\n", 9) + std::string("\x10\x04\x01", 3) +
                             "1 x Pizza\n" + std::string("\x1d\x72\x01", 3) +
                             std::string("\x1dV\x00", 3);
  Cliente([&] {
    const TSocket fd = Conectar(porta);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(EnviarTudo(fd, std::string("\x10\x04\x01\x10\x04\x04", 6)));
    EXPECT_EQ(Receber(fd, 2), "\x12\x12");
    EXPECT_TRUE(EnviarTudo(fd, ticket));
    FecharConexao(fd);
  });
  ASSERT_TRUE(
      Esperar([&] { return FJanela.Contar(porta, TTipoEvento::ClienteDesconectado) == 1; }));
  EXPECT_EQ(Documentos(), TMsgs{ticket});
  EXPECT_EQ(FSpooler->ConsultasEstado(), 1);
  EXPECT_EQ(FJanela.Eventos(porta).front(),
            mensagens::StatusRespondido("127.0.0.1", mensagens::DescreverEstado({})));
  EXPECT_EQ(FJanela.Tipos(porta)[1], TTipoEvento::ClienteConectado);
}

// A client that never reads its answers and closes with them unread sends a
// reset, not an orderly end. Its ticket, sent after its request and still
// unread on our side when the reset comes, prints whole.
TEST_F(TStatusTest, AResetFromAClientThatNeverReadsItsAnswerCostsNoTicket) {
  std::atomic<bool> primeiros{false};
  Recriar({.Ganchos = {.PrimeirosBytes = [&] {
             primeiros = true;
             // The rest of the ticket and the reset arrive meanwhile.
             std::this_thread::sleep_for(std::chrono::milliseconds(700));
           }}});
  const int32_t porta = Iniciar();
  const std::string ticket = "\x1b@" + BytesSequenciais(32 * 1024);
  Cliente([&] {
    const TSocket fd = Conectar(porta);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(EnviarTudo(fd, std::string("\x10\x04\x01", 3)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its answer has come, unread
    ASSERT_TRUE(EnviarTudo(fd, ticket.substr(0, 100)));
    while (!primeiros) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(EnviarTudo(fd, ticket.substr(100)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    FecharConexao(fd);  // with unread data: a reset
  });
  ASSERT_TRUE(
      Esperar([&] { return FJanela.Contar(porta, TTipoEvento::ClienteDesconectado) == 1; }));
  // Wine's recv reports the reset as an orderly end of the connection.
  if (!SobWine()) {
    EXPECT_EQ(FJanela.Contar(porta, mensagens::ErroReceber(ERRO_CONEXAO_RESETADA)), 1);
  }
  ASSERT_EQ(Documentos().size(), 1u);
  EXPECT_EQ(Documentos()[0].size(), ticket.size());
  EXPECT_TRUE(Documentos()[0] == ticket);
}

// Answers off for the mapping: the requests are a job like any other bytes,
// and the spooler is not asked.
TEST_F(TStatusTest, WithAnswersOffRequestsArePrintedAsSent) {
  const int32_t porta = Iniciar(false);
  const TSocket fd = Conectar(porta);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(EnviarTudo(fd, std::string("\x10\x04\x01", 3)));
  FecharConexao(fd);
  ASSERT_TRUE(
      Esperar([&] { return FJanela.Contar(porta, TTipoEvento::ClienteDesconectado) == 1; }));
  EXPECT_EQ(Documentos(), TMsgs{std::string("\x10\x04\x01", 3)});
  EXPECT_EQ(FSpooler->ConsultasEstado(), 0);
}

}  // namespace
}  // namespace spoolhub
