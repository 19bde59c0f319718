// Where a listener listens (both families, or the one address of
// EnderecoEscuta) and whom it serves (PermitirDe), over real loopback sockets.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/client_thread.h"
#include "engine/fake_spooler.h"
#include "engine/listener_thread.h"
#include "engine/mensagens.h"
#include "tests/support/engine_test_support.h"

namespace spoolhub {
namespace {

using namespace teste;
using TStatus = std::vector<std::pair<int32_t, bool>>;

constexpr char SEM_IPV6[] = "this machine has no IPv6 on loopback (::1 cannot be bound)";

class TEnderecosTest : public TTesteEngine {
 public:
  void SetUp() override {
    TTesteEngine::SetUp();
    FSpooler->ListaImpressoras = {"Cozinha"};
    FSpooler->GuardarDados = true;
  }
  /// A started listener of port FPorta for "Cozinha" with AEnderecos, made
  /// with AOpcoes over the fake spooler.
  std::unique_ptr<TListenerThread> Iniciar(TEnderecosServidor AEnderecos,
                                           TOpcoesEngine AOpcoes = {}) {
    AOpcoes.Spooler = FSpooler;
    auto listener = std::make_unique<TListenerThread>(
        FPorta, "Cozinha", ResolverOpcoes(Opcoes(std::move(AOpcoes))), std::move(AEnderecos));
    listener->SetOnLog(FJanela.Log());
    listener->SetOnStatus(FJanela.Status());
    listener->Start();
    return listener;
  }
  bool Escutando() {
    return Esperar([&] { return FJanela.StatusRecebidos() == TStatus{{FPorta, true}}; });
  }
  /// Sends ADados from AOrigem to ADestino as one job and waits until the
  /// spooler holds AJobs jobs.
  void Imprimir(const std::string& ADestino, const std::string& ADados, size_t AJobs,
                const std::string& AOrigem = {}) {
    const TSocket fd = ConectarEm(ADestino, FPorta, AOrigem);
    ASSERT_NE(fd, SOCKET_NENHUM) << "no connection to " << ADestino;
    ASSERT_TRUE(EnviarTudo(fd, ADados));
    FecharConexao(fd);
    ASSERT_TRUE(Esperar([&] { return FSpooler->TotalTrabalhos() == AJobs; }))
        << "the job sent to " << ADestino << " did not print";
    const auto trabalhos = FSpooler->Trabalhos();
    EXPECT_EQ(std::string(trabalhos.back().Dados.begin(), trabalhos.back().Dados.end()), ADados);
  }
  /// Connects from AOrigem, sends a few bytes and expects the server to end
  /// the connection at once.
  void Recusada(const std::string& ADestino, const std::string& AOrigem = {}) {
    const TSocket fd = ConectarEm(ADestino, FPorta, AOrigem);
    ASSERT_NE(fd, SOCKET_NENHUM) << "the port does not listen on " << ADestino;
    EnviarTudo(fd, "nao deve imprimir");
    // Serving hand-overs: the listener tells a refusal before the next accept.
    EXPECT_TRUE(Esperar([&] { return FechadaSemDados(fd, 0ms); }, 5s))
        << "the connection from " << AOrigem << " was kept";
    FecharConexao(fd);
  }
  /// The listener's event AIndice, once it has come (an empty one if it does
  /// not).
  TEventoLog Mensagem(size_t AIndice) {
    Esperar([&] { return FJanela.Eventos(FPorta).size() > AIndice; });
    const auto eventos = FJanela.Eventos(FPorta);
    return AIndice < eventos.size() ? eventos[AIndice] : TEventoLog{};
  }

  int32_t FPorta = PortaLivre();
  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste FJanela;
};

// Dual-stack where the system offers it, and also the way of systems that do
// not: one socket per family, both waited on at once.
TEST_F(TEnderecosTest, ByDefaultListensOnIpv4AndIpv6) {
  if (!Ipv6Loopback()) GTEST_SKIP() << SEM_IPV6;
  for (const bool duasPilhas : {false, true}) {
    SCOPED_TRACE(duasPilhas ? "one socket per family" : "one dual-stack socket");
    FSpooler->Limpar();
    FJanela = TJanelaTeste();
    const int descritores = DescritoresAbertos();
    auto listener = Iniciar({}, {.SemDuplaPilha = duasPilhas});
    ASSERT_TRUE(Escutando());
    Imprimir("::1", "pelo IPv6", 1);
    Imprimir("127.0.0.1", "pelo IPv4", 2);
    Imprimir("::1", "IPv6 de novo", 3);
    EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ClienteConectado("::1")), 2);
    EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ClienteConectado("127.0.0.1")), 1);
    listener->Parar();
    listener->WaitFor();
    listener.reset();
    ASSERT_TRUE(Esperar([&] { return FClientes->EmExecucao() == 0; }));
    EXPECT_EQ(ConectarEm("::1", FPorta), SOCKET_NENHUM);
    EXPECT_EQ(ConectarEm("127.0.0.1", FPorta), SOCKET_NENHUM);
    EXPECT_EQ(DescritoresAbertos(), descritores) << "a listening socket was left open";
  }
}

TEST_F(TEnderecosTest, EnderecoEscutaListensOnThatAddressOnly) {
  const bool ipv6 = Ipv6Loopback();
  const struct {
    const char* Escuta;
    const char* Mostrado;
    const char* Atende;
    const char* NaoAtende;
  } casos[] = {
      {"127.0.0.1", "127.0.0.1", "127.0.0.1", "::1"},
      {" 127.0.0.1\t", "127.0.0.1", "127.0.0.1", "127.0.0.2"},
      {"::1", "::1", "::1", "127.0.0.1"},
      {"0:0::0:1", "::1", "::1", "127.0.0.1"},
      // An IPv4-mapped address is the IPv4 one, as in PermitirDe.
      {"::ffff:127.0.0.1", "127.0.0.1", "127.0.0.1", "::1"},
      // "::" is every IPv6 address and no IPv4 one; empty serves both.
      {"::", "::", "::1", "127.0.0.1"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Escuta);
    if (!ipv6 && (std::string(caso.Atende).find(':') != std::string::npos ||
                  std::string(caso.NaoAtende).find(':') != std::string::npos))
      continue;
    FSpooler->Limpar();
    FJanela = TJanelaTeste();
    auto listener = Iniciar({caso.Escuta, ""});
    ASSERT_TRUE(Escutando());
    EXPECT_EQ(Mensagem(1), mensagens::EscutandoSomenteEm(caso.Mostrado));
    Imprimir(caso.Atende, "ticket", 1);
    EXPECT_EQ(ConectarEm(caso.NaoAtende, FPorta), SOCKET_NENHUM)
        << "reached through " << caso.NaoAtende;
    listener->Parar();
    listener->WaitFor();
    ASSERT_TRUE(Esperar([&] { return FClientes->EmExecucao() == 0; }));
  }
  if (!ipv6) GTEST_SKIP() << SEM_IPV6 << "; the IPv4 cases passed";
}

// Not an address: told in Portuguese, and the server ends as after a failed
// bind (the window shows "✖ Erro"); never a server on every address instead.
TEST_F(TEnderecosTest, AnEnderecoEscutaThatIsNoAddressEndsTheServer) {
  for (const char* escuta : {"localhost", "192.168.0.300", "fe80::1%eth0", "[::1]", "10.0.0.1,"}) {
    SCOPED_TRACE(escuta);
    FJanela = TJanelaTeste();
    auto listener = Iniciar({escuta, ""});
    listener->WaitFor();
    Esperar([] { return false; }, 20ms);
    EXPECT_EQ(FJanela.Eventos(FPorta),
              std::vector<TEventoLog>{mensagens::EnderecoEscutaInvalido(escuta)});
    EXPECT_EQ(FJanela.StatusRecebidos(), (TStatus{{FPorta, false}}));
    EXPECT_EQ(listener->Estado(), TEstadoServidor::Encerrado);
    EXPECT_EQ(ConectarEm("127.0.0.1", FPorta), SOCKET_NENHUM);
  }
  // An address of another computer is an address: the bind fails.
  FJanela = TJanelaTeste();
  auto listener = Iniciar({"192.0.2.1", ""});
  listener->WaitFor();
  Esperar([] { return false; }, 20ms);
  EXPECT_EQ(FJanela.Tipos(FPorta),
            (std::vector{TTipoEvento::ErroBind, TTipoEvento::ServidorParado}));
  EXPECT_EQ(listener->Estado(), TEstadoServidor::Encerrado);
}

// A client bound to 127.0.0.2 stands for a computer the list leaves out: its
// connections end at once, unread, with no client thread and no job, and its
// address is told once. The allowed client on 127.0.0.1 reaches the printer
// (on a dual-stack socket it arrives as ::ffff:127.0.0.1).
TEST_F(TEnderecosTest, PermitirDeClosesOtherClientsAtOnceAndTellsEachAddressOnce) {
  auto listener = Iniciar({"", "127.0.0.1/32, 192.168.0.0/24"});
  ASSERT_TRUE(Escutando());
  EXPECT_EQ(Mensagem(1), mensagens::AceitandoSomenteDe("127.0.0.1/32, 192.168.0.0/24"));
  Recusada("127.0.0.1", "127.0.0.2");
  Recusada("127.0.0.1", "127.0.0.2");
  if (Ipv6Loopback()) Recusada("::1");
  // Served after the refusals, one at a time: their lines came before this.
  Imprimir("127.0.0.1", "permitido", 1, "127.0.0.1");
  listener->Parar();
  listener->WaitFor();

  EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ConexaoRecusada("127.0.0.2", false, 0)), 1);
  if (Ipv6Loopback()) {
    EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ConexaoRecusada("::1", false, 0)), 1);
  }
  EXPECT_EQ(FJanela.Contar(FPorta, TTipoEvento::ConexaoRecusada), Ipv6Loopback() ? 2 : 1);
  EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ClienteConectado("127.0.0.1")), 1);
  EXPECT_EQ(FSpooler->TotalTrabalhos(), 1u);
}

// Past the interval (a minute; shortened here) the address is told again,
// with the refusals that were not told one by one.
TEST_F(TEnderecosTest, RefusalsOfOneAddressAreToldOncePerIntervalWithTheCountBetween) {
  auto listener = Iniciar({"", "10.0.0.0/8"}, {.IntervaloRecusas = 1s});
  ASSERT_TRUE(Escutando());
  const auto inicio = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) Recusada("127.0.0.1");
  // Three refusals must fall within one interval for the counts below.
  if (std::chrono::steady_clock::now() - inicio >= 1s) {
    listener->Parar();
    listener->WaitFor();
    GTEST_SKIP() << "three refusals took more than the interval on this machine";
  }
  Esperar([] { return false; }, 1100ms);
  Recusada("127.0.0.1");
  Recusada("127.0.0.1", "127.0.0.2");
  ASSERT_TRUE(Esperar([&] { return FJanela.Contar(FPorta, TTipoEvento::ConexaoRecusada) == 3; }));
  listener->Parar();
  listener->WaitFor();
  EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ConexaoRecusada("127.0.0.1", false, 0)), 1);
  EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ConexaoRecusada("127.0.0.1", false, 2)), 1);
  EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ConexaoRecusada("127.0.0.2", false, 0)), 1);
  EXPECT_EQ(FJanela.Contar(FPorta, TTipoEvento::ConexaoRecusada), 3);
}

#ifndef _WIN32  // source addresses of 127/8 other than 127.0.0.1
// Ever new addresses are not told each: a few lines per interval for all of
// them together, and the next line counts those held back.
TEST_F(TEnderecosTest, RefusalsOfManyAddressesAreToldAFewPerIntervalThenCounted) {
  auto listener = Iniciar({"", "10.0.0.0/8"}, {.IntervaloRecusas = 1s, .LinhasRecusas = 2});
  ASSERT_TRUE(Escutando());
  const auto inicio = std::chrono::steady_clock::now();
  for (int i = 2; i < 8; ++i) Recusada("127.0.0.1", "127.0.0." + std::to_string(i));
  if (std::chrono::steady_clock::now() - inicio >= 1s) {
    listener->Parar();
    listener->WaitFor();
    GTEST_SKIP() << "six refusals took more than the interval on this machine";
  }
  EXPECT_EQ(FJanela.Contar(FPorta, TTipoEvento::ConexaoRecusada), 2);
  Esperar([] { return false; }, 1100ms);
  Recusada("127.0.0.1", "127.0.0.8");
  ASSERT_TRUE(Esperar([&] { return FJanela.Contar(FPorta, TTipoEvento::ConexaoRecusada) == 3; }));
  listener->Parar();
  listener->WaitFor();
  EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ConexaoRecusada("127.0.0.8", false, 0) +
                                       mensagens::RecusasNaoInformadas(4, 2, 1s)),
            1)
      << ::testing::PrintToString(FJanela.Mensagens(FPorta));
}
#endif

TEST_F(TEnderecosTest, AMalformedPermitirDeListensAndRefusesEveryone) {
  auto listener = Iniciar({"", "192.168.0.0/24; 10.0.0.1"});
  ASSERT_TRUE(Escutando());
  EXPECT_EQ(Mensagem(1), mensagens::PermitirDeInvalido("192.168.0.0/24;"));
  Recusada("127.0.0.1");
  Recusada("127.0.0.1", "127.0.0.2");
  ASSERT_TRUE(Esperar([&] { return FJanela.Contar(FPorta, TTipoEvento::ConexaoRecusada) == 2; }));
  listener->Parar();
  listener->WaitFor();
  EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ConexaoRecusada("127.0.0.1", true, 0)), 1);
  EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ConexaoRecusada("127.0.0.2", true, 0)), 1);
  EXPECT_EQ(FJanela.Contar(FPorta, mensagens::ClienteConectado("127.0.0.1")), 0);
  EXPECT_EQ(FSpooler->TotalTrabalhos(), 0u);
}

}  // namespace
}  // namespace spoolhub
