#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "base/thread.h"
#include "engine/events.h"

namespace spoolhub {

/// Carries the announcers' messages from threads that must not wait for the
/// main thread (Avahi's event loop holds its lock while it calls back; the
/// main thread may be waiting for that lock) to the log, in order. Private to
/// the announcers.
class TMensageiroAnuncio final : public TThread {
 public:
  /// AOnLog runs on the main thread, once per message.
  explicit TMensageiroAnuncio(TLogEvent AOnLog);
  /// Delivers what is still queued (serving hand-overs on the main thread),
  /// then ends.
  ~TMensageiroAnuncio() override;

  /// Queues AMsg and returns at once. Any thread; starts the thread at the
  /// first message.
  void Enviar(TEventoLog AEvento);

 protected:
  void Execute() override;
  void Falhou(const std::string& ADescricao) noexcept override;

 private:
  TLogEvent FOnLog;
  std::mutex FMutex;
  std::condition_variable FAviso;
  std::deque<TEventoLog> FFila;
  bool FIniciado = false;
};

}  // namespace spoolhub
