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
/// one message, then (port, false). When descriptors or threads run short,
/// connections that have sent nothing make room for new ones, the oldest
/// first; with none to close, accepting is only delayed. Other accept
/// failures end it. When stopped, it still accepts and serves the connections
/// already waiting in its queue before it closes the socket, so no client that
/// got through is reset. Owned by TSpoolhubManager.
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

  /// Asks the listener to stop and wakes its wait for connections (or the
  /// pause after a failed accept), leaving the listening socket and its queue
  /// alone. Silent from here on: no more messages, no status hand-over (Estado
  /// still ends as Encerrado). Any thread, any number of times, before, during
  /// or after the body; does not wait.
  void Parar();

 protected:
  void Execute() override;

 private:
  /// A shortage of descriptors or threads for new connections. One episode
  /// lasts until a second passes without shortage; it is told in one line at
  /// its start, one when the first idle connection is closed, one at its end.
  struct TFalta {
    bool Ativa = false;
    bool Esperaram = false;  // accept failed, or no thread: connections had to wait
    int Fechadas = 0;        // idle connections closed to make room
    std::chrono::steady_clock::time_point Ultima;
    std::chrono::milliseconds Pausa{0};  // before the next try; 0 after a success
  };

  void Log(std::string AMsg);
  void SetAtivo(bool AAtivo);
  void DoStatus();
  void Atender();
  void AceitarConexoes();
  void AceitarPendentes(TFalta& AFalta);
  /// Handles a failed SocketAccept; false when the failure ends the listener.
  bool FalhaAccept(int AErro, TFalta& AFalta);
  void Entregar(TSocket ACliente, TFalta& AFalta);
  /// Closes the oldest idle connection, telling it once per episode. False
  /// when there is none.
  bool AbrirEspaco(TFalta& AFalta);
  void ComecarFalta(TFalta& AFalta, const std::string& AMsg);
  void ConferirImpressora();
  /// A pause that Parar cuts short; once stopped, a whole pause.
  void Aguardar(std::chrono::milliseconds ATempo);
  void FecharServerSocket();

  int32_t FPorta;
  std::string FNomeImpressora;
  // Only the listener's own thread creates, passes to calls and closes the
  // socket; Parar merely wakes it through FDespertador. So its number is
  // never recycled while some thread may still use it, and its queue is never
  // reset under waiting clients.
  TSocket FServerSocket = SOCKET_NENHUM;
  // Guards FDespertador's creation against Parar, and with FAcordar makes
  // the pause after a failed accept wake when Parar is called.
  std::mutex FMutex;
  TDespertador FDespertador;
  std::condition_variable FAcordar;
  std::atomic<TEstadoServidor> FEstado{TEstadoServidor::Iniciando};
  TLogEvent FOnLog;
  TStatusEvent FOnStatus;
  std::shared_ptr<TSpooler> FSpooler;
};

}  // namespace spoolhub
