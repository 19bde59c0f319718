#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/events.h"
#include "engine/sockets.h"
#include "engine/spooler.h"
#include "engine/thread.h"

namespace spoolhub {

/// Serves one accepted connection: collects everything the client sends as
/// one job, hands it to the spooler as one RAW job on the printer (one job at a
/// time per printer), then closes the connection. Frees itself when done;
/// nobody owns it, but the program can learn how many run and wait for them
/// (ClientesEmExecucao, AguardarClientes).
class TClientThread final : public TThread {
 public:
  /// Takes over AClientSocket. Set OnLog, then Start; the thread then owns
  /// itself. If Start throws, the caller deletes the object, which closes the
  /// socket.
  TClientThread(TSocket AClientSocket, const std::string& ANomeImpressora, int32_t APorta,
                std::shared_ptr<TSpooler> ASpooler);
  ~TClientThread() override;

  const TLogEvent& OnLog() const { return FOnLog; }
  void SetOnLog(TLogEvent AOnLog) { FOnLog = std::move(AOnLog); }

 protected:
  void Execute() override;

 private:
  /// Counts the client threads that exist; declared first so that it is the
  /// last member to go, after everything the thread still held.
  class TContador {
   public:
    TContador();
    ~TContador();
    TContador(const TContador&) = delete;
    TContador& operator=(const TContador&) = delete;
  };

  void Log(const std::string& AMsg);
  void DoLog();
  void EnviarParaImpressora(std::span<const unsigned char> ADados);

  TContador FContador;
  TSocket FClientSocket;
  std::string FNomeImpressora;
  int32_t FPorta;
  TLogEvent FOnLog;
  std::string FLogMsg;
  std::shared_ptr<TSpooler> FSpooler;
};

/// How many client threads exist (created and not yet finished).
int ClientesEmExecucao();

/// Waits until no client thread is left, for at most ATempo; true if none is
/// left. On the main thread it keeps running the hand-overs of the client
/// threads meanwhile (their log messages), unless the hand-over is closed.
bool AguardarClientes(std::chrono::milliseconds ATempo);

/// The largest job one connection may collect, in bytes. A connection whose
/// job would grow past it is treated as one for which memory ran out: its job
/// is dropped and the connection closed. Without a call there is no limit but
/// the memory itself.
void DefinirTamanhoMaximoTrabalho(uint64_t ABytes);

}  // namespace spoolhub
