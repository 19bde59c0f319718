#pragma once

// Test support for the engine and what sits on it: connections of the test's
// own, a window that keeps the engine's messages, the engine fixture and a
// jobs' folder of the test's own. Includes the base part.

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/client_thread.h"
#include "engine/events.h"
#include "engine/listener_thread.h"
#include "engine/printer_locks.h"
#include "engine/sockets.h"
#include "engine/temp_file.h"
#include "tests/support/base_test_support.h"

namespace spoolhub {
/// Names the state in test failures.
void PrintTo(TEstadoServidor AEstado, std::ostream* ASaida);
void PrintTo(TTipoEvento ATipo, std::ostream* ASaida);
void PrintTo(TNivel ANivel, std::ostream* ASaida);
void PrintTo(const TEventoLog& AEvento, std::ostream* ASaida);
}  // namespace spoolhub

namespace spoolhub::teste {

/// Stands in for the window: keeps the log events and state changes that
/// reach the main thread, in order.
class TJanelaTeste {
 public:
  TLogEvent Log() {
    return [this](const TEventoLog& AEvento) {
      FEventos.push_back(AEvento);
      FMensagens.push_back(AEvento.Texto);
    };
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
  /// The events of APorta, their texts without the "[Porta %d] " prefix.
  std::vector<TEventoLog> Eventos(int32_t APorta) const;
  /// The kinds of APorta's events, in order.
  std::vector<TTipoEvento> Tipos(int32_t APorta) const;
  /// How many events of APorta are of ATipo.
  int Contar(int32_t APorta, TTipoEvento ATipo) const;
  /// How many events of APorta are AEvento: its kind, level and the values
  /// its text carries.
  int Contar(int32_t APorta, const TEventoLog& AEvento) const;
  const std::vector<TEventoLog>& TodosEventos() const { return FEventos; }

 private:
  std::vector<TEventoLog> FEventos;
  std::vector<std::string> FMensagens;
  std::vector<std::pair<int32_t, bool>> FStatus;
};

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

/// The system's codes for a port in use and a connection reset by the peer,
/// as the engine writes them into its messages.
extern const int ERRO_PORTA_EM_USO;
extern const int ERRO_CONEXAO_RESETADA;

/// Binds the main thread for the test and, at the end, checks that every
/// client thread of the test's engines has finished.
class TTesteEngine : public TTesteMainThread {
 protected:
  void TearDown() override;
  /// AOpcoes with the test's registry of client threads, which every engine
  /// of the test shares.
  TOpcoesEngine Opcoes(TOpcoesEngine AOpcoes = {}) const {
    AOpcoes.Clientes = FClientes;
    AOpcoes.LocksImpressoras = FLocks;
    return AOpcoes;
  }

  std::shared_ptr<TClientes> FClientes = std::make_shared<TClientes>();
  /// The printers' locks of the test's engines: a hook put on one goes with
  /// the test.
  std::shared_ptr<TLocksImpressoras> FLocks = std::make_shared<TLocksImpressoras>();
};

/// A fresh folder for the test, removed with everything in it at the end,
/// with a "trabalhos" subfolder for jobs' temporary files
/// (TOpcoesEngine::PastaTrabalhos).
class TPastaTeste {
 public:
  TPastaTeste() = default;
  TPastaTeste(const TPastaTeste&) = delete;
  TPastaTeste& operator=(const TPastaTeste&) = delete;

  std::filesystem::path Raiz() const {
    return std::u8string(FPasta.Caminho().begin(), FPasta.Caminho().end());
  }
  std::filesystem::path Trabalhos() const { return Raiz() / "trabalhos"; }
  /// Trabalhos as the engine takes it (UTF-8).
  std::string PastaTrabalhos() const {
    const std::u8string caminho = Trabalhos().u8string();
    return std::string(caminho.begin(), caminho.end());
  }
  /// True when no job file is left (or the folder was never needed).
  bool Vazia() const {
    std::error_code erro;
    return !std::filesystem::exists(Trabalhos(), erro) ||
           std::filesystem::is_empty(Trabalhos(), erro);
  }

 private:
  TPastaTemporaria FPasta;
};

#ifndef _WIN32
/// Caps the size of any file this process writes, as a full disk would: a
/// write past the cap fails with EFBIG (SIGXFSZ is ignored meanwhile). Holds
/// for root too. Restores both on destruction.
class TLimiteArquivo {
 public:
  explicit TLimiteArquivo(rlim_t ABytes) {
    ::getrlimit(RLIMIT_FSIZE, &FAnterior);
    FSinal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit novo = FAnterior;
    novo.rlim_cur = ABytes;
    ::setrlimit(RLIMIT_FSIZE, &novo);
  }
  ~TLimiteArquivo() {
    ::setrlimit(RLIMIT_FSIZE, &FAnterior);
    ::signal(SIGXFSZ, FSinal);
  }
  TLimiteArquivo(const TLimiteArquivo&) = delete;
  TLimiteArquivo& operator=(const TLimiteArquivo&) = delete;

 private:
  rlimit FAnterior{};
  sighandler_t FSinal;
};
#endif

}  // namespace spoolhub::teste
