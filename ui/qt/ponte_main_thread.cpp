#include "ui/qt/ponte_main_thread.h"

#include <atomic>
#include <mutex>

#include "base/main_thread.h"

namespace spoolhub {

// Shared with the hook: a worker may still be inside the hook when the bridge
// goes, so the context is reached only under the mutex.
struct TPonteMainThread::TEstado {
  std::mutex Mutex;
  QObject* Contexto = nullptr;
  // A call of Drain is posted and has not started yet. One such call serves
  // every hand-over queued before it starts, so no second one is posted: under
  // load the event loop is not flooded with calls that find nothing to run.
  std::atomic<bool> Agendado{false};
};

// Posts a call of Drain unless one is already waiting in the event loop.
void TPonteMainThread::AgendarDrain(const std::shared_ptr<TPonteMainThread::TEstado>& AEstado) {
  // Both sides exchange: a hand-over queued before this exchange saw the flag
  // set is then visible to the Drain whose exchange cleared it.
  if (AEstado->Agendado.exchange(true)) return;
  QMetaObject::invokeMethod(
      AEstado->Contexto,
      [estado = AEstado] {
        estado->Agendado.exchange(false);
        TMainThread::Drain();
      },
      Qt::QueuedConnection);
}

TPonteMainThread::TPonteMainThread()
    : FEstado(std::make_shared<TEstado>()), FContexto(std::make_unique<QObject>()) {
  FEstado->Contexto = FContexto.get();
  TMainThread::SetWakeHook([estado = FEstado] {
    std::lock_guard lock(estado->Mutex);
    if (estado->Contexto) AgendarDrain(estado);
  });
  // Anything queued before the hook existed.
  std::lock_guard lock(FEstado->Mutex);
  AgendarDrain(FEstado);
}

TPonteMainThread::~TPonteMainThread() {
  TMainThread::SetWakeHook({});
  std::lock_guard lock(FEstado->Mutex);
  FEstado->Contexto = nullptr;
}

}  // namespace spoolhub
