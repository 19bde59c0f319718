#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/main_thread.h"
#include "engine/events.h"
#include "engine/listener_thread.h"
#include "engine/sockets.h"

namespace spoolhub {
/// Names the state in test failures.
void PrintTo(TEstadoServidor AEstado, std::ostream* ASaida);
}  // namespace spoolhub

namespace spoolhub::teste {

using namespace std::chrono_literals;

/// Stands in for the window: keeps the log messages and state changes that
/// reach the main thread, in order.
class TJanelaTeste {
 public:
  TLogEvent Log() {
    return [this](const std::string& AMsg) { FMensagens.push_back(AMsg); };
  }
  TStatusEvent Status() {
    return [this](int32_t APorta, bool AAtivo) { FStatus.emplace_back(APorta, AAtivo); };
  }
  /// The messages of APorta, without their "[Porta %d] " prefix.
  std::vector<std::string> Mensagens(int32_t APorta) const;
  const std::vector<std::string>& Todas() const { return FMensagens; }
  const std::vector<std::pair<int32_t, bool>>& StatusRecebidos() const { return FStatus; }
  /// How many messages of APorta equal AMsg.
  int Contar(int32_t APorta, const std::string& AMsg) const;

 private:
  std::vector<std::string> FMensagens;
  std::vector<std::pair<int32_t, bool>> FStatus;
};

/// Serves hand-overs on the main thread until ACondicao holds or ATempo has
/// passed; tests the condition at least every 10 ms.
bool Esperar(const std::function<bool()>& ACondicao, std::chrono::milliseconds ATempo = 10s);

/// Runs AStart, then waits, without serving them, until ATotal hand-overs have
/// been queued for the main thread (a listener's first one follows its listen,
/// so until it is served that listener listens but does not accept). False if
/// a different number was queued within 10 s.
bool HandOversQueued(int ATotal, const std::function<void()>& AStart);

/// A TCP port on 127.0.0.1 that was free a moment ago. Two calls may give the
/// same port: for several ports at once use PortasLivres.
int32_t PortaLivre();

/// ATotal different TCP ports on 127.0.0.1 that were free a moment ago, picked
/// while all of them were held.
std::vector<int32_t> PortasLivres(int ATotal);

/// A blocking connection to 127.0.0.1:APorta, or -1.
TSocket Conectar(int32_t APorta);

/// A blocking connection to the address literal ADestino (IPv4 or IPv6) at
/// APorta, from the local address AOrigem when given; -1 on failure.
TSocket ConectarEm(const std::string& ADestino, int32_t APorta, const std::string& AOrigem = {});

/// True when this machine has IPv6 on loopback (a socket can bind ::1).
bool Ipv6Loopback();

/// Waits up to ATempo for the other end to end the connection (orderly or by
/// a reset) without sending anything; false if data came or time ran out.
bool FechadaSemDados(TSocket AFd, std::chrono::milliseconds ATempo);

/// Sends all of ADados; false on failure.
bool EnviarTudo(TSocket AFd, const std::string& ADados);

/// Closes with a reset instead of an orderly end of connection.
void FecharComReset(TSocket AFd);

/// Closes a connection of the test's own.
void FecharConexao(TSocket AFd);

/// recv on a connection of the test's own: bytes received, 0 at its end, -1.
long ReceberConexao(TSocket AFd, void* ABuffer, size_t ATamanho);

/// A listening socket of "another program" on all addresses at APorta, or
/// SOCKET_NENHUM when the port cannot be taken.
TSocket OcuparPorta(int32_t APorta);

/// Releases threads together: each calls Aguardar, and all go on once ATotal
/// have arrived. Used instead of std::barrier, whose atomic waits MinGW's
/// GCC 12 library can fail to wake.
class TLargada {
 public:
  explicit TLargada(int ATotal) : FFaltam(ATotal) {}
  void Aguardar() {
    std::unique_lock guarda(FMutex);
    if (--FFaltam == 0) {
      FTodos.notify_all();
      return;
    }
    FTodos.wait(guarda, [this] { return FFaltam <= 0; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FTodos;
  int FFaltam;
};

/// A port held by a listening socket of the test for its lifetime (or until
/// Liberar): no other program gets it, and a server for it cannot bind.
class TPortaOcupada {
 public:
  TPortaOcupada();
  ~TPortaOcupada() { Liberar(); }
  TPortaOcupada(const TPortaOcupada&) = delete;
  TPortaOcupada& operator=(const TPortaOcupada&) = delete;
  int32_t Porta() const { return FPorta; }
  void Liberar();

 private:
  TSocket FSocket = SOCKET_NENHUM;
  int32_t FPorta = 0;
};

/// The open descriptors of this process (on Windows its handles).
int DescritoresAbertos();

/// True when the tests run under Wine, which differs from Windows in a few
/// observable points (it reports a reset connection as an orderly end).
bool SobWine();

/// The system's codes for a port in use and a connection reset by the peer,
/// as the engine writes them into its messages.
extern const int ERRO_PORTA_EM_USO;
extern const int ERRO_CONEXAO_RESETADA;

/// The bytes 0x00..0xFF repeated up to ATamanho bytes.
std::string BytesSequenciais(size_t ATamanho);

/// The calling thread as the main thread while it lives; the hand-over is
/// closed at its end. Declared before the members that use the hand-over, so
/// that it outlives them.
struct TVinculo {
  TVinculo() { TMainThread::Bind(); }
  ~TVinculo() { TMainThread::Close(); }
  TVinculo(const TVinculo&) = delete;
  TVinculo& operator=(const TVinculo&) = delete;
};

/// Binds the main thread for the test and, at the end, checks that every
/// client thread has finished.
class TTesteEngine : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace spoolhub::teste
