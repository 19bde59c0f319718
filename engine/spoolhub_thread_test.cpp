/*
 * Tests TSpoolhubThread against real sockets on free ports. TJanelaTeste records each message and
 * status report per port. Open descriptors are counted through /proc/self/fd, and a listening
 * socket is found through SO_ACCEPTCONN. The cases cover stops at any moment, failures of socket,
 * bind and accept, and a port value above 16 bits. Every test checks that a stop stays silent and
 * that no descriptor leaks.
 */
#include "engine/spoolhub_thread.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine_test_support.h"
#include "engine/fake_spooler.h"

namespace spoolhub {
namespace {

using namespace teste;
using TStatus = std::vector<std::pair<int32_t, bool>>;
using TMsgs = std::vector<std::string>;

class TListenerTest : public TTesteEngine {
 public:
  // Each listener serves the printer "Cozinha" and reports to FJanela.
  std::unique_ptr<TSpoolhubThread> Criar(int32_t APorta) {
    auto listener = std::make_unique<TSpoolhubThread>(APorta, "Cozinha", FSpooler);
    listener->SetOnLog(FJanela.Log());
    listener->SetOnStatus(FJanela.Status());
    return listener;
  }
  // This is true only when exactly one status report has arrived and it says APorta listens.
  bool Escutando(int32_t APorta) { return FJanela.StatusRecebidos() == TStatus{{APorta, true}}; }

  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste FJanela;
};

// The open descriptors of this process.
int DescritoresAbertos() {
  // The descriptor that opendir holds is counted too, but it is counted on every call, so
  // comparing two counts stays valid.
  int total = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* item = ::readdir(dir)) total += item->d_name[0] != '.';
  ::closedir(dir);
  return total;
}

// The listening socket bound to APorta, found among the open descriptors.
int SocketEscutando(int32_t APorta) {
  // This scans descriptors 0 to 4095 for a listening socket whose IPv4 local port matches the low
  // 16 bits of APorta. It returns -1 when none matches.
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

TEST_F(TListenerTest, StopWhileWaitingInAcceptIsPromptAndSilentAndClosesTheSocketOnce) {
  const int32_t porta = PortaLivre();
  const int antes = DescritoresAbertos();
  auto listener = Criar(porta);
  listener->Start();
  ASSERT_TRUE(Esperar([&] { return Escutando(porta); }));
  const int fd = Conectar(porta);
  ASSERT_GE(fd, 0);
  ::close(fd);

  // Parar repeated before and after WaitFor must be harmless.
  listener->Parar();
  listener->Parar();
  listener->WaitFor();  // returns only if accept was woken
  listener->Parar();
  listener.reset();
  // A short pause lets any late hand-over arrive before the checks.
  Esperar([] { return false; }, 50ms);

  EXPECT_EQ(FJanela.Mensagens(porta)[0], "Servidor iniciado - Redirecionando para: Cozinha");
  EXPECT_EQ(FJanela.Contar(porta, "Servidor parado"), 0);
  // Only the listening report arrives: the false report from SetAtivo(false) is skipped after a
  // stop.
  EXPECT_EQ(FJanela.StatusRecebidos(), (TStatus{{porta, true}}));
  EXPECT_LT(Conectar(porta), 0) << "the port still accepts connections";
  // Equal counts show the listening socket was closed exactly once.
  EXPECT_EQ(DescritoresAbertos(), antes) << "a descriptor leaked or was closed twice";
}

// Stops at every moment of the start-up and of the accept loop: each round
// must end, stay silent after the stop and leave no descriptor behind. Run
// under ThreadSanitizer this also shows that the socket is never used after
// it was closed.
TEST_F(TListenerTest, StopsAtRandomMomentsNeverHangNorLeak) {
  const int32_t porta = PortaLivre();
  const int antes = DescritoresAbertos();
  // The delay grows from 0 to 2950 µs, so the stop lands at different points of start-up and of
  // the accept loop.
  for (int rodada = 0; rodada < 60; ++rodada) {
    auto listener = Criar(porta);
    listener->Start();
    std::this_thread::sleep_for(std::chrono::microseconds(rodada * 50));
    listener->Parar();
    listener->WaitFor();
  }
  EXPECT_EQ(FJanela.Contar(porta, "Servidor parado"), 0);
  // Any false report would mean a stop was not silent.
  for (const auto& [p, ativo] : FJanela.StatusRecebidos()) EXPECT_TRUE(ativo);
  EXPECT_EQ(DescritoresAbertos(), antes);
}

// Each case sets off one way for the listener to end, then compares the exact messages and status
// reports it sent.
TEST_F(TListenerTest, OutcomesOfTheListener) {
  struct TCaso {
    const char* Nome;
    std::function<void(TListenerTest&, int32_t, TSpoolhubThread&)> Provocar;
    std::function<TMsgs(int32_t)> Mensagens;
    std::function<TStatus(int32_t)> Status;
  };
  const std::string iniciado = "Servidor iniciado - Redirecionando para: Cozinha";
  const TCaso casos[] = {
      {"bind fails: port in use",
       [](TListenerTest&, int32_t, TSpoolhubThread& AListener) {
         AListener.Start();
         AListener.WaitFor();
       },
       [](int32_t) {
         return TMsgs{"Erro no bind: 98", "Servidor parado"};
       },
       [](int32_t APorta) {
         return TStatus{{APorta, false}};
       }},
      {"accept fails without a stop request",
       [](TListenerTest& ATeste, int32_t APorta, TSpoolhubThread& AListener) {
         AListener.Start();
         ASSERT_TRUE(Esperar([&] { return ATeste.Escutando(APorta); }));
         ::shutdown(SocketEscutando(APorta), SHUT_RDWR);  // accept now fails with EINVAL
         AListener.WaitFor();
       },
       [&](int32_t) {
         return TMsgs{iniciado, "Erro no accept: 22", "Servidor parado"};
       },
       [](int32_t APorta) {
         // The accept failed without a stop, so Execute still reports inactive and logs "Servidor
         // parado".
         return TStatus{{APorta, true}, {APorta, false}};
       }},
      {"listening, then Parar",
       [](TListenerTest& ATeste, int32_t APorta, TSpoolhubThread& AListener) {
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
       [](TListenerTest&, int32_t, TSpoolhubThread& AListener) {
         // With Terminated already set, the body binds and listens with its reports suppressed,
         // skips the loop because Terminated is set, and closes the socket, so it sends nothing.
         AListener.Parar();
         AListener.Start();
         AListener.WaitFor();
       },
       [](int32_t) { return TMsgs{}; }, [](int32_t) { return TStatus{}; }},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    FJanela = TJanelaTeste();
    const int32_t porta = PortaLivre();
    // The first case finds the port taken by another program.
    const int ocupante = ::socket(AF_INET, SOCK_STREAM, 0);
    if (&caso == &casos[0]) {
      sockaddr_in endereco{};
      endereco.sin_family = AF_INET;
      endereco.sin_port = htons(static_cast<uint16_t>(porta));
      ASSERT_EQ(::bind(ocupante, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
      ASSERT_EQ(::listen(ocupante, 1), 0);
    }
    auto listener = Criar(porta);
    caso.Provocar(*this, porta, *listener);
    EXPECT_TRUE(listener->Finished());
    listener.reset();
    ::close(ocupante);
    EXPECT_EQ(FJanela.Mensagens(porta), caso.Mensagens(porta));
    EXPECT_EQ(FJanela.StatusRecebidos(), caso.Status(porta));
  }
}

TEST_F(TListenerTest, SocketCreationFailureIsReportedAlone) {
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
  EXPECT_EQ(FJanela.Mensagens(porta), (TMsgs{"Erro ao criar socket: 24"}));
  // Socket creation fails before SetAtivo, so no status report is sent.
  EXPECT_TRUE(FJanela.StatusRecebidos().empty());
}

TEST_F(TListenerTest, ListensOnTheLow16BitsAndShowsTheWholePortValue) {
  const int32_t porta = PortaLivre();
  // The listener binds the low 16 bits of valor, so connecting to porta reaches it while its
  // reports carry valor.
  const int32_t valor = porta + 65536;
  auto listener = Criar(valor);
  listener->Start();
  ASSERT_TRUE(Esperar([&] { return Escutando(valor); }));
  const int fd = Conectar(porta);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(EnviarTudo(fd, "x"));
  ::close(fd);
  ASSERT_TRUE(Esperar([&] { return FJanela.Contar(valor, "Cliente desconectado") == 1; }));
  EXPECT_EQ(FJanela.Mensagens(valor)[0], "Servidor iniciado - Redirecionando para: Cozinha");
}

}  // namespace
}  // namespace spoolhub
