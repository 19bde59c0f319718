#pragma once

#include <memory>

#include <QObject>

namespace spoolhub {

/// Serves the engine's hand-overs (TMainThread) in the Qt event loop: each
/// Synchronize of a worker posts a call of TMainThread::Drain to the main
/// thread. Modal dialogs run the event loop, so hand-overs keep arriving while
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
  std::shared_ptr<TEstado> FEstado;
  std::unique_ptr<QObject> FContexto;
};

}  // namespace spoolhub
