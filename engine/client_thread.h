#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/thread.h"
#include "engine/events.h"
#include "engine/job_buffer.h"
#include "engine/opcoes_engine.h"
#include "engine/sockets.h"
#include "engine/spooler.h"
#include "engine/status_escpos.h"

namespace spoolhub {

struct TConexaoRegistrada;
struct TRegistroClientes;

/// The client threads of one engine (of one resolved TOpcoesEngine, which
/// holds it): how many run, the registry of their connections and the status
/// last answered on each port. It lives as long as the options and the last of
/// its threads, so that a thread still running while the program ends never
/// meets it gone. Any thread.
class TClientes {
 public:
  TClientes();
  ~TClientes();
  TClientes(const TClientes&) = delete;
  TClientes& operator=(const TClientes&) = delete;

  /// How many client threads exist (created and not yet finished).
  int EmExecucao() const;

  /// Waits until no client thread is left, for at most ATempo; true if none
  /// is left. On the main thread it keeps running the hand-overs of the
  /// client threads meanwhile (their log messages), unless the hand-over is
  /// closed.
  bool Aguardar(std::chrono::milliseconds ATempo);

  /// How many client threads hold a job: they have received bytes of a job
  /// not yet handed over, or are handing one to the spooler.
  int ComTrabalho() const;

  /// Closes at once every client connection that holds no job (nothing
  /// received yet, or its last job handed over): its thread closes the
  /// socket, logs "Conexão ociosa fechada pelo servidor" and ends.
  /// Connections with a job, or whose first bytes have already arrived, are
  /// left alone; bytes that arrive in the instant of the close still become a
  /// job.
  void FecharOciosos();

  /// Makes room for a new connection or job when descriptors, threads or
  /// memory run short: of the connections, of any port, that have never sent
  /// a byte (those kept after their jobs first) or whose job arrives far
  /// slower than any printer prints, closes one of the address that holds
  /// the most connections (the slowest, then the oldest). An idle one closes
  /// as FecharOciosos closes it; a slow one drops its job and ends with a
  /// reset. With AEndereco, only that address's connections are candidates.
  /// False when there is none.
  bool CederLugar(const std::string* AEndereco = nullptr);

  /// How many client connections AEndereco holds now.
  uint64_t DoEndereco(const std::string& AEndereco) const;

  /// How many client connections have been closed so far: a mark for
  /// AguardarFechada.
  uint64_t Fechadas() const;

  /// Waits up to ATempo until a client connection has been closed since
  /// Fechadas gave AMarca; true if one has.
  bool AguardarFechada(uint64_t AMarca, std::chrono::milliseconds ATempo);

 private:
  friend class TClientThread;
  std::unique_ptr<TRegistroClientes> FRegistro;
};

/// Serves one accepted connection: collects what the client sends as jobs,
/// hands each to the spooler as one RAW job on the printer (one job at a time
/// per printer, first come first served), in the order they came.
///
/// Where a job ends: when the client closes its side, when a socket call
/// fails, or when a whole 2 s pass without data after at least one byte
/// arrived. A job ended by a silence keeps the connection: bytes that come
/// later, however late, begin the next job. A connection that sends nothing
/// for TOpcoesEngine::LimiteOcioso is closed, as a network print server
/// closes it; the program also closes idle connections as it ends or runs
/// short of descriptors.
///
/// Status requests of ESC/POS (DLE EOT n, GS r n) at the start of a job, while
/// nothing else has come, are answered at once with the printer's state and
/// are not part of the job (unless answering is off): a connection that
/// only asks makes no job and at most one log line. Anything after the first
/// other byte goes to the spooler unchanged. Answering only then means a
/// client that never reads its answers has nothing of its job unread on our
/// side when it sends them, so its reset cannot cut a job.
///
/// Frees itself when done; nobody owns it, but the program can learn how many
/// run, close the idle ones and wait for them through the options' TClientes.
class TClientThread final : public TThread {
 public:
  /// Takes over AClientSocket and counts the connection as open from now on.
  /// Set OnLog, then Start; the thread then owns itself. If Start throws, the
  /// caller deletes the object, which closes the socket. If the constructor
  /// throws, the socket is closed. AOpcoes is resolved (ResolverOpcoes).
  /// AEndereco is the client's address as the log writes it: connections
  /// are counted by it (TClientes::DoEndereco, CederLugar). AResponderStatus
  /// answers status requests.
  TClientThread(TSocketProprio AClientSocket, const std::string& ANomeImpressora, int32_t APorta,
                std::shared_ptr<const TOpcoesEngine> AOpcoes, std::string AEndereco = {},
                bool AResponderStatus = true);
  ~TClientThread() override;

  const TLogEvent& OnLog() const { return FOnLog; }
  void SetOnLog(TLogEvent AOnLog) { FOnLog = std::move(AOnLog); }

 protected:
  void Execute() override;
  void Falhou(const std::string& ADescricao) noexcept override;

 private:
  /// Counts the client threads that exist; declared first so that it is the
  /// last member to go, after everything the thread still held.
  class TContador {
   public:
    explicit TContador(std::shared_ptr<TClientes> AClientes);
    ~TContador();
    TContador(const TContador&) = delete;
    TContador& operator=(const TContador&) = delete;
    TRegistroClientes& Registro() const { return *FClientes->FRegistro; }

   private:
    std::shared_ptr<TClientes> FClientes;  // kept alive until the thread is gone
  };

  /// How receiving one job ended.
  enum class TFimRecepcao {
    Silencio,    // a silence after data: more may follow as the next job
    Fim,         // the connection is done
    Ociosa,      // closed as idle by the program, nothing received
    Inativa,     // nothing received for the idle limit
    Descartado,  // bytes were read and dropped: the connection ends with a reset
  };

  class TRegistro;

  TFimRecepcao ReceberTrabalho(TConexaoRegistrada& AConexao, TBufferTrabalho& ATrabalho,
                               unsigned char* ABuffer);
  /// Appends ADados to the job; false when the job broke (logged, dropped).
  bool Acrescentar(TConexaoRegistrada& AConexao, TBufferTrabalho& ATrabalho,
                   std::span<const unsigned char> ADados);
  /// A request cut short is data: its bytes begin the job.
  bool TomarPendentes(TConexaoRegistrada& AConexao, TBufferTrabalho& ATrabalho);
  /// After an unexpected error (ADescricao): logs it and hands over the
  /// bytes already read, where they were not being handed over already
  /// (AImprimindo). False when the job was given up.
  bool SalvarAposErro(TBufferTrabalho& ATrabalho, bool AImprimindo, const std::string& ADescricao);
  void Responder(const std::vector<TPedidoStatus>& APedidos);
  /// Logs "Cliente conectado (...)" once.
  void Anunciar();
  /// Nothing but status requests so far: the connection's lines stay out of
  /// the log.
  bool SomenteStatus() const { return FRespondeu && !FAnunciada; }
  /// Logs AMsg about the connection, unless SomenteStatus.
  void LogConexao(TEventoLog AEvento);
  void Log(TEventoLog AEvento);
  /// False when the job was given up.
  bool EnviarParaImpressora(const TBufferTrabalho& ATrabalho);

  TContador FContador;
  TSocketProprio FClientSocket;  // closed through FRegistro, never directly
  std::string FNomeImpressora;
  int32_t FPorta;
  TLogEvent FOnLog;
  std::shared_ptr<const TOpcoesEngine> FOpcoes;
  /// When the current job began to arrive: the spooler's wait counts from
  /// here.
  std::chrono::steady_clock::time_point FChegada;
  std::string FEnderecoCliente;
  bool FResponderStatus;
  bool FAnunciada = false;  // "Cliente conectado" logged
  bool FRespondeu = false;  // a status request was answered
  TLeitorStatus FLeitor;
  std::chrono::steady_clock::time_point FInicio;
  std::chrono::steady_clock::time_point FUltimosDados;
  /// Read and not yet in the job: the rest of the last read, and a request
  /// cut short that is being added. SalvarAposErro adds them.
  std::span<const unsigned char> FRetidos;
  unsigned char FPendentes[2] = {};
  size_t FQuantosPendentes = 0;
  std::unique_ptr<TRegistro> FRegistro;  // last: made once everything else is
};

}  // namespace spoolhub
