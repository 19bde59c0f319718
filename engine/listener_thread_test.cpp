#include "engine/listener_thread.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <system_error>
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
using TMsgs = std::vector<TEventoLog>;

class TListenerTest : public TTesteEngine {
 public:
  void SetUp() override {
    TTesteEngine::SetUp();
    FSpooler->ListaImpressoras = {"Cozinha"};
  }
  /// A listener for "Cozinha" made with AOpcoes over the fake spooler, whose
  /// status handler also notes the state that the listener shows at that
  /// moment, in FEstadosVistos.
  std::unique_ptr<TListenerThread> Criar(int32_t APorta, TOpcoesEngine AOpcoes = {},
                                         const std::string& ANome = "Cozinha") {
    AOpcoes.Spooler = FSpooler;
    auto listener = std::make_unique<TListenerThread>(APorta, ANome,
                                                      ResolverOpcoes(Opcoes(std::move(AOpcoes))));
    listener->SetOnLog(FJanela.Log());
    listener->SetOnStatus(
        [this, status = FJanela.Status(), l = listener.get()](int32_t APorta, bool AAtivo) {
          FEstadosVistos.push_back(l->Estado());
          status(APorta, AAtivo);
        });
    return listener;
  }
  bool Escutando(int32_t APorta) { return FJanela.StatusRecebidos() == TStatus{{APorta, true}}; }

  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste FJanela;
  std::vector<TEstadoServidor> FEstadosVistos;
};

#ifndef _WIN32  // Winsock cannot make accept fail from outside but by closing
// The listening socket bound to APorta, found among the open descriptors.
int SocketEscutando(int32_t APorta) {
  for (int fd = 0; fd < 4096; ++fd) {
    int escuta = 0;
    socklen_t tamanho = sizeof escuta;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &escuta, &tamanho) != 0 || !escuta) continue;
    sockaddr_in endereco;
    tamanho = sizeof endereco;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0 &&
        ntohs(endereco.sin_port) == static_cast<uint16_t>(APorta))
      return fd;
  }
  return -1;
}
#endif

TEST_F(TListenerTest, StopWhileWaitingInAcceptIsPromptAndSilentAndClosesTheSocketOnce) {
  const int32_t porta = PortaLivre();
  const int antes = DescritoresAbertos();
  auto listener = Criar(porta);
  listener->Start();
  ASSERT_TRUE(Esperar([&] { return Escutando(porta); }));
  const TSocket fd = Conectar(porta);
  ASSERT_GE(fd, 0);
  FecharConexao(fd);

  listener->Parar();
  listener->Parar();
  listener->WaitFor();  // returns only if accept was woken
  listener->Parar();
  listener.reset();
  Esperar([] { return false; }, 50ms);

  EXPECT_EQ(FJanela.Tipos(porta)[0], TTipoEvento::ServidorIniciado);
  EXPECT_EQ(FJanela.Contar(porta, TTipoEvento::ServidorParado), 0);
  EXPECT_EQ(FJanela.StatusRecebidos(), (TStatus{{porta, true}}));
  EXPECT_LT(Conectar(porta), 0) << "the port still accepts connections";
  EXPECT_EQ(DescritoresAbertos(), antes) << "a descriptor leaked or was closed twice";
}

// Stops at every moment of the start-up and of the accept loop: each round
// must end, stay silent after the stop and leave no descriptor behind. Run
// under ThreadSanitizer this also shows that the socket is never used after
// it was closed.
TEST_F(TListenerTest, StopsAtRandomMomentsNeverHangNorLeak) {
  const int32_t porta = PortaLivre();
  const int antes = DescritoresAbertos();
  for (int rodada = 0; rodada < 60; ++rodada) {
    auto listener = Criar(porta);
    listener->Start();
    std::this_thread::sleep_for(std::chrono::microseconds(rodada * 50));
    listener->Parar();
    listener->WaitFor();
  }
  EXPECT_EQ(FJanela.Contar(porta, TTipoEvento::ServidorParado), 0);
  for (const auto& [p, ativo] : FJanela.StatusRecebidos()) EXPECT_TRUE(ativo);
  EXPECT_EQ(DescritoresAbertos(), antes);
}

TEST_F(TListenerTest, OutcomesOfTheListener) {
  struct TCaso {
    const char* Nome;
    std::function<void(TListenerTest&, int32_t, TListenerThread&)> Provocar;
    std::function<TMsgs(int32_t)> Mensagens;
    std::function<TStatus(int32_t)> Status;
  };
  const TEventoLog iniciado = mensagens::ServidorIniciado("Cozinha");
  const TCaso casos[] = {
      {"bind fails: port in use",
       [](TListenerTest&, int32_t, TListenerThread& AListener) {
         AListener.Start();
         AListener.WaitFor();
       },
       [](int32_t) {
         return TMsgs{mensagens::ErroBind(
                          mensagens::CodigoComExplicacao(ERRO_PORTA_EM_USO, mensagens::PortaEmUso)),
                      mensagens::ServidorParado()};
       },
       [](int32_t APorta) {
         return TStatus{{APorta, false}};
       }},
#ifndef _WIN32
      {"accept fails without a stop request",
       [](TListenerTest& ATeste, int32_t APorta, TListenerThread& AListener) {
         AListener.Start();
         ASSERT_TRUE(Esperar([&] { return ATeste.Escutando(APorta); }));
         ::shutdown(SocketEscutando(APorta), SHUT_RDWR);  // accept now fails with EINVAL
         AListener.WaitFor();
       },
       [&](int32_t) {
         return TMsgs{iniciado, mensagens::ErroAccept(std::to_string(EINVAL)),
                      mensagens::ServidorParado()};
       },
       [](int32_t APorta) {
         return TStatus{{APorta, true}, {APorta, false}};
       }},
#endif
      {"listening, then Parar",
       [](TListenerTest& ATeste, int32_t APorta, TListenerThread& AListener) {
         AListener.Start();
         ASSERT_TRUE(Esperar([&] { return ATeste.Escutando(APorta); }));
         AListener.Parar();
         AListener.WaitFor();
       },
       [&](int32_t) { return TMsgs{iniciado}; },
       [](int32_t APorta) {
         return TStatus{{APorta, true}};
       }},
      {"Parar before the body has logged anything",
       [](TListenerTest&, int32_t, TListenerThread& AListener) {
         AListener.Parar();
         AListener.Start();
         AListener.WaitFor();
       },
       [](int32_t) { return TMsgs{}; }, [](int32_t) { return TStatus{}; }},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FJanela = TJanelaTeste();
    FEstadosVistos.clear();
    const int32_t porta = PortaLivre();
    // The first case finds the port taken by another program.
    const TSocket ocupante = &caso == &casos[0] ? OcuparPorta(porta) : SOCKET_NENHUM;
    if (&caso == &casos[0]) {
      ASSERT_NE(ocupante, SOCKET_NENHUM);
    }
    auto listener = Criar(porta);
    caso.Provocar(*this, porta, *listener);
    EXPECT_TRUE(listener->Finished());
    EXPECT_EQ(listener->Estado(), TEstadoServidor::Encerrado);
    listener.reset();
    if (ocupante != SOCKET_NENHUM) FecharConexao(ocupante);
    EXPECT_EQ(FJanela.Eventos(porta), caso.Mensagens(porta));
    EXPECT_EQ(FJanela.StatusRecebidos(), caso.Status(porta));
    // The window's status handler must already see the state it is told of.
    std::vector<TEstadoServidor> esperados;
    for (const auto& [p, ativo] : caso.Status(porta))
      esperados.push_back(ativo ? TEstadoServidor::Escutando : TEstadoServidor::Encerrado);
    EXPECT_EQ(FEstadosVistos, esperados);
  }
}

/// Options whose listener meets a system out of memory at the first AFalhas
/// client threads' creation, or out of threads while more than ALimite client
/// threads of AClientes exist.
TOpcoesEngine FaltaSimulada(int AFalhas, int ALimite, std::shared_ptr<TClientes> AClientes) {
  auto falhas = std::make_shared<std::atomic<int>>(AFalhas);
  return {
      .Clientes = AClientes,
      .Ganchos = {.CriacaoCliente = [falhas, ALimite, AClientes](TEtapaCliente AEtapa) {
        if (AEtapa == TEtapaCliente::Criar && falhas->fetch_sub(1) > 0) throw std::bad_alloc();
        if (AEtapa == TEtapaCliente::Iniciar && AClientes->EmExecucao() > ALimite)
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }}};
}

// A client thread that cannot even be made costs only its connection: it is
// closed at once (no descriptor leaks), the log says why, and the listener
// goes on serving.
TEST_F(TListenerTest, AClientThreadThatCannotBeMadeCostsOnlyItsConnection) {
  const int32_t porta = PortaLivre();
  const int antes = DescritoresAbertos();
  auto listener = Criar(porta, FaltaSimulada(2, INT32_MAX, FClientes));
  listener->Start();
  ASSERT_TRUE(Esperar([&] { return Escutando(porta); }));
  std::vector<TSocket> perdidas;
  for (int i = 0; i < 2; ++i) {
    perdidas.push_back(Conectar(porta));
    ASSERT_GE(perdidas.back(), 0);
    EnviarTudo(perdidas.back(), "perdido");
  }
  const TSocket fd = Conectar(porta);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(EnviarTudo(fd, "ticket"));
  FecharConexao(fd);
  ASSERT_TRUE(
      Esperar([&] { return FJanela.Contar(porta, TTipoEvento::ClienteDesconectado) == 1; }));
  EXPECT_EQ(listener->Estado(), TEstadoServidor::Escutando);
  for (TSocket perdida : perdidas) {
    char c;
    EXPECT_LE(ReceberConexao(perdida, &c, 1), 0) << "the connection was not closed";
    FecharConexao(perdida);
  }
  listener.reset();
  const TEventoLog falhou =
      mensagens::ErroCriarThreadClienteConexaoFechada(mensagens::MemoriaInsuficiente);
  TMsgs msgs = FJanela.Eventos(porta);
  msgs.resize(std::min<size_t>(msgs.size(), 4));
  EXPECT_EQ(msgs, (TMsgs{mensagens::ServidorIniciado("Cozinha"), falhou, falhou,
                         mensagens::ClienteConectado("127.0.0.1")}));
  ASSERT_EQ(FSpooler->Trabalhos().size(), 1u);
  EXPECT_EQ(FSpooler->Trabalhos()[0].Dados.size(), 6u);
  EXPECT_EQ(DescritoresAbertos(), antes) << "a descriptor leaked";
}

#ifndef _WIN32  // poll on the test's own connections
// The descriptor limit the engine is told, in place of the process's own:
// with room for three client connections besides the reserve, a new job's
// connection takes the place of the oldest idle one, in this process and with
// its real limit untouched.
TEST_F(TListenerTest, UnderTheDescriptorLimitItIsToldIdleConnectionsGiveWay) {
  constexpr int kCapacidade = 3;
  const int32_t porta = PortaLivre();
  // 64 descriptors are the least the listener keeps free of connections.
  auto listener = Criar(porta, {.LimiteDescritores = [] { return uint64_t{64 + kCapacidade}; }});
  listener->Start();
  ASSERT_TRUE(Esperar([&] { return Escutando(porta); }));
  std::vector<int> ociosas;
  for (int i = 1; i <= kCapacidade; ++i) {
    ociosas.push_back(static_cast<int>(Conectar(porta)));
    ASSERT_GE(ociosas.back(), 0);
    ASSERT_TRUE(Esperar([&] { return FClientes->EmExecucao() == i; }));
  }
  const TSocket fd = Conectar(porta);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(EnviarTudo(fd, "ticket"));
  FecharConexao(fd);
  ASSERT_TRUE(Esperar([&] { return FSpooler->TotalTrabalhos() == 1; }));
  pollfd mais_antiga{ociosas.front(), POLLIN, 0};
  EXPECT_GT(::poll(&mais_antiga, 1, 0), 0) << "the oldest idle connection is still open";
  pollfd mais_nova{ociosas.back(), POLLIN, 0};
  EXPECT_EQ(::poll(&mais_nova, 1, 0), 0) << "the newest idle connection was closed";
  for (int ociosa : ociosas) ::close(ociosa);
}

// Out of threads, a connection that has sent nothing gives its thread up to a
// new one, the oldest first, and jobs keep printing. One episode, told in
// three lines.
TEST_F(TListenerTest, OutOfThreadsIdleConnectionsMakeRoomOldestFirst) {
  constexpr int kLimite = 8, kOciosas = 20;
  const int32_t porta = PortaLivre();
  auto listener = Criar(porta, FaltaSimulada(0, kLimite, FClientes));
  listener->Start();
  ASSERT_TRUE(Esperar([&] { return Escutando(porta); }));
  std::vector<int> ociosas;
  for (int i = 0; i < kOciosas; ++i) {
    ociosas.push_back(static_cast<int>(Conectar(porta)));
    ASSERT_GE(ociosas.back(), 0);
  }
  ASSERT_TRUE(Esperar([&] {
    return FJanela.Contar(porta, TTipoEvento::ConexaoOciosaFechada) == kOciosas - kLimite;
  }));
  for (const char* job : {"ticket 1", "ticket 2", "ticket 3"}) {
    const TSocket fd = Conectar(porta);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(EnviarTudo(fd, job));
    FecharConexao(fd);
    ASSERT_TRUE(
        Esperar([&] { return FJanela.Contar(porta, mensagens::Enviado(8, "Cozinha")) > 0; }));
  }
  ASSERT_TRUE(Esperar([&] { return FSpooler->TotalTrabalhos() == 3; }));
  std::vector<bool> fechada;
  for (int fd : ociosas) {
    pollfd leitura{fd, POLLIN, 0};
    fechada.push_back(::poll(&leitura, 1, 0) > 0);
  }
  const auto fechadas = std::count(fechada.begin(), fechada.end(), true);
  EXPECT_GE(fechadas, kOciosas - kLimite);
  EXPECT_LE(fechadas, kOciosas - kLimite + 3);
  EXPECT_TRUE(std::is_partitioned(fechada.begin(), fechada.end(), [](bool f) { return f; }))
      << "a newer idle connection was closed before an older one";
  EXPECT_LE(FClientes->EmExecucao(), kLimite);
  // The episode ends a second after the last shortage.
  const TEventoLog fim = mensagens::FimFaltaRecursos(false, static_cast<int>(fechadas));
  EXPECT_TRUE(Esperar([&] { return FJanela.Contar(porta, fim) == 1; }, 5s));
  for (int fd : ociosas) ::close(fd);
  listener.reset();
  EXPECT_EQ(FJanela.Contar(porta, TTipoEvento::ErroCriarThreadClienteAguardando), 1);
  EXPECT_EQ(FJanela.Contar(porta, TTipoEvento::FechandoOciosasParaNovas), 1);
  EXPECT_EQ(FJanela.Contar(porta, TTipoEvento::ServidorParado), 0);
}
#endif

#ifndef _WIN32  // a descriptor limit (RLIMIT_NOFILE) makes socket fail
TEST_F(TListenerTest, SocketCreationFailureIsReportedAndEndsTheListener) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own at thread start";
#endif
  rlimit antes;
  ::getrlimit(RLIMIT_NOFILE, &antes);
  const int32_t porta = PortaLivre();
  auto listener = Criar(porta);
  // Room for no new descriptor at all.
  const int livre = ::dup(0);
  ::close(livre);
  rlimit limite = antes;
  limite.rlim_cur = static_cast<rlim_t>(livre);
  ::setrlimit(RLIMIT_NOFILE, &limite);
  listener->Start();
  listener->WaitFor();
  ::setrlimit(RLIMIT_NOFILE, &antes);
  EXPECT_EQ(FJanela.Eventos(porta),
            (TMsgs{mensagens::ErroCriarSocket(
                mensagens::CodigoComExplicacao(EMFILE, mensagens::LimiteConexoes))}));
  EXPECT_EQ(FJanela.StatusRecebidos(), (std::vector<std::pair<int32_t, bool>>{{porta, false}}));
  EXPECT_EQ(listener->Estado(), TEstadoServidor::Encerrado);
}
#endif

// Only the low 16 bits of a port reach bind, so a value outside 1..65535 would
// serve some other port (or, for 0, one the system picks).
TEST_F(TListenerTest, PortsOutsideTheRangeAreRefusedAndNothingListens) {
  const int32_t livre = PortaLivre();
  for (const int32_t porta : {0, -1, 70000, livre + 65536, INT32_MIN}) {
    SCOPED_TRACE(porta);
    FJanela = TJanelaTeste();
    FEstadosVistos.clear();
    const int antes = DescritoresAbertos();
    auto listener = Criar(porta);
    listener->Start();
    ASSERT_TRUE(Esperar([&] { return listener->Finished(); }, 5s)) << "it listens";
    EXPECT_EQ(DescritoresAbertos(), antes) << "a socket was made";
    EXPECT_EQ(FJanela.Eventos(porta), (TMsgs{mensagens::PortaInvalida()}));
    EXPECT_EQ(FJanela.StatusRecebidos(), (TStatus{{porta, false}}));
    EXPECT_EQ(FEstadosVistos, std::vector<TEstadoServidor>{TEstadoServidor::Encerrado});
  }
  EXPECT_LT(Conectar(livre), 0);
}

// Cut at the NUL, the name would print to "Cozinha" and cut the log lines.
TEST_F(TListenerTest, APrinterNameWithANulIsRefusedAndNothingListens) {
  const int32_t porta = PortaLivre();
  auto listener = Criar(porta, {}, std::string("Cozinha\0Bar", 11));
  listener->Start();
  ASSERT_TRUE(Esperar([&] { return listener->Finished(); }, 5s)) << "it listens";
  EXPECT_EQ(FJanela.Mensagens(porta),
            (std::vector<std::string>{
                "NomeImpressora inválido: \"Cozinha\\0Bar\" contém um caractere nulo - "
                "corrija o nome da impressora; o servidor não foi iniciado"}));
  EXPECT_EQ(FJanela.StatusRecebidos(), (TStatus{{porta, false}}));
  EXPECT_LT(Conectar(porta), 0);
}

// Holds the fake spooler's printer lookups while it lives.
class TConsultasSeguras {
 public:
  explicit TConsultasSeguras(TFakeSpooler& ASpooler) : FSpooler(ASpooler) {
    FSpooler.SegurarConsultas(true);
  }
  ~TConsultasSeguras() { Soltar(); }
  TConsultasSeguras(const TConsultasSeguras&) = delete;
  TConsultasSeguras& operator=(const TConsultasSeguras&) = delete;
  void Soltar() const { FSpooler.SegurarConsultas(false); }

 private:
  TFakeSpooler& FSpooler;
};

// The warning comes once the server listens; the spooler's names are compared
// exactly, as jobs open them. The spooler is asked beside the accept loop: a
// job sent while the answer is awaited is taken and printed all the same.
TEST_F(TListenerTest, APrinterUnknownToTheSpoolerIsWarnedOfWithoutHoldingJobsBack) {
  const TEventoLog aviso = mensagens::ImpressoraNaoEncontrada("Cozinha");
  const struct {
    std::vector<std::string> Instaladas;
    bool Ausente;
  } casos[] = {
      {{"Bar", "Cozinha", "Caixa"}, false},
      {{"Bar", "cozinha", "Cozinha 2"}, true},
      {{}, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Instaladas.size());
    FJanela = TJanelaTeste();
    FSpooler->Limpar();
    FSpooler->ListaImpressoras = caso.Instaladas;
    const int consultas = FSpooler->ConsultasExiste();
    const int32_t porta = PortaLivre();
    auto listener = Criar(porta);
    const TConsultasSeguras seguras(*FSpooler);  // let go before the listener ends
    listener->Start();
    ASSERT_TRUE(Esperar([&] { return FSpooler->ConsultasExiste() == consultas + 1; }));
    const TSocket fd = Conectar(porta);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(EnviarTudo(fd, "ticket"));
    FecharConexao(fd);
    const bool servido =
        Esperar([&] { return FJanela.Contar(porta, TTipoEvento::ClienteDesconectado) == 1; });
    EXPECT_TRUE(servido) << "the job waited for the printer's lookup";
    const auto trabalhos = FSpooler->Trabalhos();
    EXPECT_TRUE(trabalhos.size() == 1 && trabalhos[0].Aceito &&
                std::string(trabalhos[0].Dados.begin(), trabalhos[0].Dados.end()) == "ticket");
    EXPECT_EQ(FJanela.Contar(porta, aviso), 0);
    seguras.Soltar();
    if (caso.Ausente) {
      EXPECT_TRUE(Esperar([&] { return FJanela.Contar(porta, aviso) == 1; }));
    }
    // The lookup ends before the listener does, silent once it is stopped.
    listener.reset();
    const std::vector<TTipoEvento> tipos = FJanela.Tipos(porta);
    ASSERT_FALSE(tipos.empty());
    EXPECT_EQ(tipos[0], TTipoEvento::ServidorIniciado);
    EXPECT_EQ(FJanela.Contar(porta, aviso), caso.Ausente ? 1 : 0);
  }
}

// Each listener asks for its own printer, all of them at once: none waits for
// another's answer before it takes connections.
TEST_F(TListenerTest, ListenersLookTheirPrintersUpSideBySide) {
  std::vector<std::unique_ptr<TListenerThread>> listeners;
  std::vector<int32_t> portas;
  TConsultasSeguras seguras(*FSpooler);
  for (int i = 0; i < 4; ++i) {
    portas.push_back(PortaLivre());
    listeners.push_back(Criar(portas.back()));
    listeners.back()->Start();
    // Listening before the next free port is picked.
    ASSERT_TRUE(Esperar([&] { return listeners.back()->Estado() == TEstadoServidor::Escutando; }));
  }
  EXPECT_TRUE(Esperar([&] { return FSpooler->ConsultasExiste() == 4; }));
  for (const int32_t porta : portas) {
    const TSocket fd = Conectar(porta);
    ASSERT_GE(fd, 0);
    FecharConexao(fd);
    EXPECT_TRUE(
        Esperar([&] { return FJanela.Contar(porta, TTipoEvento::ClienteDesconectado) == 1; }));
  }
  seguras.Soltar();
  listeners.clear();
  for (const int32_t porta : portas)
    EXPECT_EQ(FJanela.Contar(porta, mensagens::ImpressoraNaoEncontrada("Cozinha")), 0);
}

#ifndef _WIN32  // /proc, fork and descriptor limits
// Connections waiting in the accept queue of the listening socket on APorta,
// as the system counts them (/proc/net/tcp, rx_queue of the LISTEN entry).
int ConexoesNaFila(int32_t APorta) {
  // A dual-stack listening socket is listed with the IPv6 ones.
  for (const char* arquivo : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream tabela(arquivo);
    std::string linha;
    std::getline(tabela, linha);  // header
    while (std::getline(tabela, linha)) {
      std::istringstream campos(linha);
      std::string numero, local, remoto, estado, filas;
      campos >> numero >> local >> remoto >> estado >> filas;
      if (estado != "0A" || std::stoi(local.substr(local.rfind(':') + 1), nullptr, 16) != APorta)
        continue;
      return std::stoi(filas.substr(filas.find(':') + 1), nullptr, 16);
    }
  }
  return -1;
}

// While the listener is busy (here: held in its report of listening, after
// listen) a burst of connects waits in its queue. A backlog of 5 would hold 6
// and drop the SYNs of the others.
TEST_F(TListenerTest, ABurstOfConnectsWaitsWholeInTheQueue) {
  constexpr int kConexoes = 300;
  const int32_t porta = PortaLivre();
  auto listener = Criar(porta);
  ASSERT_TRUE(HandOversQueued(2, [&] { listener->Start(); }));
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(porta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> conexoes;
  for (int i = 0; i < kConexoes; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    conexoes.push_back(fd);
  }
  // A dropped SYN is sent again only after a second; the queue is read until
  // it holds the whole burst or three seconds have passed.
  int naFila = 0;
  for (int i = 0; i < 30 && naFila < kConexoes; ++i) {
    std::this_thread::sleep_for(100ms);
    naFila = ConexoesNaFila(porta);
  }
  for (int fd : conexoes) ::close(fd);
  listener->Parar();
  listener->WaitFor();
  EXPECT_EQ(naFila, kConexoes);
}

// Waits up to ATempo for one byte on AFd, serving hand-overs meanwhile. 0 when
// none came or the other end closed.
char ReceberSinal(int AFd, std::chrono::milliseconds ATempo) {
  char sinal = 0;
  Esperar(
      [&] {
        pollfd leitura{AFd, POLLIN, 0};
        if (::poll(&leitura, 1, 0) <= 0) return false;
        if (::read(AFd, &sinal, 1) != 1) sinal = 0;
        return true;
      },
      ATempo);
  return sinal;
}

// The server side of the descriptor-exhaustion test, run in the child: a
// listener held to about 200 descriptors for its connections (and AOcupados
// more held by other files, unseen by its reserve) while the parent keeps far more idle connections
// open and then sends jobs. Returns what it saw.
std::string ServidorSemDescritores(int ALer, int AEscrever, const std::vector<std::string>& AJobs,
                                   int AOcupados, size_t ALimiteMemoria) {
  TMainThread::Bind();
  TPastaTeste pasta;
  auto spooler = std::make_shared<TFakeSpooler>();
  spooler->ListaImpressoras = {"Cozinha"};
  TJanelaTeste janela;
  const auto registro = std::make_shared<TClientes>();

  // Another program may take a free port before the listener binds it: retry.
  std::unique_ptr<TListenerThread> listener;
  int32_t porta = 0;
  for (int tentativa = 0; tentativa < 5 && !listener; ++tentativa) {
    porta = PortaLivre();
    auto novo =
        std::make_unique<TListenerThread>(porta, "Cozinha",
                                          ResolverOpcoes({.Spooler = spooler,
                                                          .LimiteMemoriaTrabalho = ALimiteMemoria,
                                                          .PastaTrabalhos = pasta.PastaTrabalhos(),
                                                          .Clientes = registro}));
    novo->SetOnLog(janela.Log());
    novo->Start();
    Esperar([&] { return novo->Estado() != TEstadoServidor::Iniciando; });
    if (novo->Estado() == TEstadoServidor::Escutando) listener = std::move(novo);
  }
  if (!listener) return "no port to listen on";

  // One job first, while descriptors are plenty: UBSan's type check opens a
  // pipe the first time it meets a type (a thread's end, a client's delete)
  // and would take that failing pipe for a bad object once none are left.
  if (const int fd = Conectar(porta); fd < 0 || !EnviarTudo(fd, "aquecimento") || ::close(fd) != 0)
    return "the warm-up job could not be sent";
  if (!Esperar([&] { return spooler->TotalTrabalhos() == 1; }) || !registro->Aguardar(10s))
    return "the warm-up job was not served";

  std::vector<int> ocupados;
  for (int i = 0; i < AOcupados; ++i) ocupados.push_back(::dup(0));
  rlimit limite;
  ::getrlimit(RLIMIT_NOFILE, &limite);
  limite.rlim_cur = static_cast<rlim_t>(DescritoresAbertos() + 200);
  if (::setrlimit(RLIMIT_NOFILE, &limite) != 0) return "setrlimit failed";
  if (::write(AEscrever, &porta, sizeof porta) != sizeof porta) return "write failed";

  if (ReceberSinal(ALer, 60s) != 'j') return "the parent did not send its jobs";
  const auto inicio = std::chrono::steady_clock::now();
  Esperar([&] { return spooler->TotalTrabalhos() >= AJobs.size() + 1; }, 60s);
  const double segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  int impressos = 0;
  for (const auto& trabalho : spooler->Trabalhos())
    impressos += std::count(AJobs.begin(), AJobs.end(),
                            std::string(trabalho.Dados.begin(), trabalho.Dados.end())) == 1;
  const int clientes = registro->EmExecucao();
  // Until the connections closed as idle have all ended.
  for (int antes = -1; antes != registro->EmExecucao();) {
    antes = registro->EmExecucao();
    Esperar([] { return false; }, 300ms);
  }
  char segundosTexto[32];
  std::snprintf(segundosTexto, sizeof segundosTexto, "%.2f", segundos);
  const std::string visto = "impressos=" + std::to_string(impressos) +
                            " clientes=" + std::to_string(clientes) + " segundos=" + segundosTexto;
  // The parent looks at its idle connections before they are all closed.
  if (::write(AEscrever, "v", 1) != 1 || ReceberSinal(ALer, 60s) != 'f')
    return "the parent did not look at its connections";
  // The end of the episode, once nothing is short any more.
  registro->FecharOciosos();
  registro->Aguardar(30s);
  Esperar([&] { return janela.Contar(porta, TTipoEvento::FimFaltaRecursos) > 0; });
  listener.reset();
  for (int fd : ocupados) ::close(fd);

  const int errosAccept = janela.Contar(porta, TTipoEvento::ErroAccept) +
                          janela.Contar(porta, TTipoEvento::ErroAcceptAguardando);
  const int fechando = janela.Contar(porta, TTipoEvento::FechandoOciosasParaNovas);
  const int fins = janela.Contar(porta, TTipoEvento::FimFaltaRecursos);
  return "errosAccept=" + std::to_string(errosAccept) + " fechando=" + std::to_string(fechando) +
         " fins=" + std::to_string(fins) +
         " parado=" + std::to_string(janela.Contar(porta, TTipoEvento::ServidorParado)) + " " +
         visto;
}

// Idle connections from anywhere cannot lock real jobs out: when descriptors
// run short, those that have sent nothing give their place up, oldest first,
// and new jobs print while the idle ones stay open. Each episode is told in a
// few lines. The server runs in a child with a low limit, either kept from
// the limit by the reserve the listener leaves free (which leaves room for the
// jobs' temporary files), or hitting it because other files hold descriptors;
// this process is its clients.
TEST_F(TListenerTest, IdleConnectionsMakeRoomForJobsWhenDescriptorsRunShort) {
  constexpr int kOciosas = 1100;
  const std::vector<std::string> jobs = {"ticket 1", "ticket 2", "ticket 3"};
  if (ElevarLimiteDescritores() < kOciosas + 200) GTEST_SKIP() << "too few descriptors here";
  const struct {
    const char* Nome;
    int Ocupados;
    size_t LimiteMemoria;  // per job: 1 sends every job to a temporary file
    bool AcceptFalha;
  } casos[] = {{"room kept free, jobs in files", 0, 1, false},
               {"descriptors taken by other files", 150, 4 * 1024 * 1024, true}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    int paraFilho[2], doFilho[2];
    ASSERT_EQ(::pipe(paraFilho), 0);
    ASSERT_EQ(::pipe(doFilho), 0);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
      ::close(paraFilho[1]);
      ::close(doFilho[0]);
      const std::string resultado =
          ServidorSemDescritores(paraFilho[0], doFilho[1], jobs, caso.Ocupados, caso.LimiteMemoria);
      (void)!::write(doFilho[1], resultado.data(), resultado.size());
      ::_exit(0);
    }
    ::close(paraFilho[0]);
    ::close(doFilho[1]);
    int32_t porta = 0;
    std::vector<int> ociosas;
    if (::read(doFilho[0], &porta, sizeof porta) == sizeof porta) {
      for (int i = 0; i < kOciosas; ++i)
        if (const int fd = Conectar(porta); fd >= 0) ociosas.push_back(fd);
      for (const std::string& job : jobs) {
        const int fd = Conectar(porta);
        EXPECT_TRUE(fd >= 0 && EnviarTudo(fd, job));
        ::close(fd);
      }
      (void)!::write(paraFilho[1], "j", 1);
    }
    // The oldest idle connections were closed by the server, the newest not.
    char sinal = 0;
    (void)!::read(doFilho[0], &sinal, 1);
    EXPECT_EQ(sinal, 'v');
    std::vector<bool> fechada;
    for (int fd : ociosas) {
      pollfd leitura{fd, POLLIN, 0};
      fechada.push_back(::poll(&leitura, 1, 0) > 0);
    }
    (void)!::write(paraFilho[1], "f", 1);
    std::string resultado;
    char bloco[256];
    for (ssize_t lidos; (lidos = ::read(doFilho[0], bloco, sizeof bloco)) > 0;)
      resultado.append(bloco, static_cast<size_t>(lidos));
    ::close(doFilho[0]);
    ::close(paraFilho[1]);
    for (int fd : ociosas) ::close(fd);
    int estado = 0;
    ::waitpid(filho, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "the child crashed";
    EXPECT_EQ(ociosas.size(), static_cast<size_t>(kOciosas));
    int impressos = -1, errosAccept = -1, fechando = -1, fins = -1, parado = -1, clientes = -1;
    double segundos = -1;
    ASSERT_EQ(
        std::sscanf(resultado.c_str(),
                    "errosAccept=%d fechando=%d fins=%d parado=%d impressos=%d clientes=%d "
                    "segundos=%lf",
                    &errosAccept, &fechando, &fins, &parado, &impressos, &clientes, &segundos),
        7)
        << resultado;
    const auto fechadas = std::count(fechada.begin(), fechada.end(), true);
    std::printf("%s; %ld idle connections closed by the server\n", resultado.c_str(),
                static_cast<long>(fechadas));
    EXPECT_EQ(impressos, 3);
    EXPECT_EQ(parado, 0) << "the listener ended";
    EXPECT_EQ(errosAccept, caso.AcceptFalha ? 1 : 0) << "one episode, told once";
    EXPECT_EQ(fechando, 1);
    EXPECT_EQ(fins, 1);
    // Each new connection took the place of the oldest idle one.
    ASSERT_FALSE(fechada.empty());
    EXPECT_GE(fechadas, kOciosas - 200);
    EXPECT_LT(fechadas, kOciosas);
    EXPECT_TRUE(std::is_partitioned(fechada.begin(), fechada.end(), [](bool f) { return f; }))
        << "a newer idle connection was closed before an older one";
  }
}

TEST(TLimiteDescritores, ElevarLimiteDescritoresRaisesTheSoftLimitToTheHardOne) {
  rlimit antes;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &antes), 0);
  if (antes.rlim_max < 256 || antes.rlim_max == RLIM_INFINITY) GTEST_SKIP() << "hard limit";
  rlimit baixo = antes;
  baixo.rlim_cur = 128;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &baixo), 0);
  const uint64_t novo = ElevarLimiteDescritores();
  rlimit depois;
  ::getrlimit(RLIMIT_NOFILE, &depois);
  ::setrlimit(RLIMIT_NOFILE, &antes);
  EXPECT_EQ(depois.rlim_cur, antes.rlim_max);
  EXPECT_EQ(novo, static_cast<uint64_t>(antes.rlim_max));
}
#endif

}  // namespace
}  // namespace spoolhub
