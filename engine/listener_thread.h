#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/thread.h"
#include "engine/events.h"
#include "engine/sockets.h"
#include "engine/spooler.h"

namespace spoolhub {

/// Where a server stands, as the window shows it. Parado is a port the manager
/// holds no listener for; Encerrado is a listener that ended by itself (port
/// refused, socket, bind or listen failed, accept failed for good).
enum class TEstadoServidor { Parado, Iniciando, Escutando, Encerrado };

/// The server of one printer mapping: listens on the mapping's port (with the
/// system's longest backlog, SocketBacklogMaximo) and starts
/// one TClientThread per accepted connection. Reports its messages and its
/// listening state to the main thread; once stopped with Parar it reports
/// nothing more. A port outside 1..65535 is refused before any socket exists:
/// one message, then (port, false). Running out of descriptors only delays
/// accepting; other accept failures end it. Owned by TSpoolhubManager.
class TListenerThread final : public TThread {
 public:
  /// The thread does not run until Start; attach OnLog and OnStatus before.
  /// ASpooler receives the jobs of its client threads.
  TListenerThread(int32_t APorta, const std::string& ANomeImpressora,
                  std::shared_ptr<TSpooler> ASpooler);

  /// Parar, then waits for the body (serving hand-overs on the main thread).
  ~TListenerThread() override;

  int32_t Porta() const { return FPorta; }
  const std::string& NomeImpressora() const { return FNomeImpressora; }

  const TLogEvent& OnLog() const { return FOnLog; }
  void SetOnLog(TLogEvent AOnLog) { FOnLog = std::move(AOnLog); }
  const TStatusEvent& OnStatus() const { return FOnStatus; }
  void SetOnStatus(TStatusEvent AOnStatus) { FOnStatus = std::move(AOnStatus); }

  /// Iniciando until the socket listens, then Escutando, and Encerrado once the
  /// body is over. Readable from any thread; each change is made before the
  /// status hand-over that announces it, so OnStatus already sees it.
  TEstadoServidor Estado() const { return FEstado.load(); }

  /// Asks the listener to stop and wakes a blocked accept (or the pause after
  /// a failed one). Silent from here on: no more messages, no status
  /// hand-over (Estado still ends as Encerrado). Any thread, any number of times,
  /// before, during or after the body; does not wait.
  void Parar();

 protected:
  void Execute() override;

 private:
  void Log(std::string AMsg);
  void SetAtivo(bool AAtivo);
  void DoStatus();
  void Atender();
  void AceitarConexoes();
  void ConferirImpressora();
  void Aguardar(std::chrono::milliseconds ATempo);
  void FecharServerSocket();

  int32_t FPorta;
  std::string FNomeImpressora;
  // Only the listener's own thread creates, passes to calls and closes the
  // socket; Parar merely wakes it, under FSocketMutex, while it is still open.
  // So its number is never recycled while some thread may still use it.
  std::mutex FSocketMutex;
  TSocket FServerSocket = SOCKET_NENHUM;
  // Wakes the pause after a failed accept when Parar is called; waited on with
  // FSocketMutex.
  std::condition_variable FAcordar;
  std::atomic<TEstadoServidor> FEstado{TEstadoServidor::Iniciando};
  TLogEvent FOnLog;
  TStatusEvent FOnStatus;
  std::shared_ptr<TSpooler> FSpooler;
};

}  // namespace spoolhub
