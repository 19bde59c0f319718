#pragma once

#include <memory>

#include <QObject>

namespace spoolhub {

/// Serves the engine's hand-overs (TMainThread) in the Qt event loop: a
/// worker's Synchronize posts a call of TMainThread::Drain to the main thread,
/// unless one is already waiting there (it runs everything queued by then).
/// Modal dialogs run the event loop, so hand-overs keep arriving while
/// one is open. Create it on the main thread once QApplication exists; while it
/// lives its wake hook is installed.
class TPonteMainThread {
 public:
  TPonteMainThread();
  ~TPonteMainThread();
  TPonteMainThread(const TPonteMainThread&) = delete;
  TPonteMainThread& operator=(const TPonteMainThread&) = delete;

 private:
  struct TEstado;
  static void AgendarDrain(const std::shared_ptr<TEstado>& AEstado);

  std::shared_ptr<TEstado> FEstado;
  std::unique_ptr<QObject> FContexto;
};

}  // namespace spoolhub
