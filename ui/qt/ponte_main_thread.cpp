#include "ui/qt/ponte_main_thread.h"

#include <mutex>

#include "engine/main_thread.h"

namespace spoolhub {

// Shared with the hook: a worker may still be inside the hook when the bridge
// goes, so the context is reached only under the mutex.
struct TPonteMainThread::TEstado {
  std::mutex Mutex;
  QObject* Contexto = nullptr;
};

namespace {

void AgendarDrain(QObject* AContexto) {
  QMetaObject::invokeMethod(AContexto, [] { TMainThread::Drain(); }, Qt::QueuedConnection);
}

}  // namespace

TPonteMainThread::TPonteMainThread()
    : FEstado(std::make_shared<TEstado>()), FContexto(std::make_unique<QObject>()) {
  FEstado->Contexto = FContexto.get();
  TMainThread::SetWakeHook([estado = FEstado] {
    std::lock_guard lock(estado->Mutex);
    if (estado->Contexto) AgendarDrain(estado->Contexto);
  });
  // Anything queued before the hook existed.
  AgendarDrain(FContexto.get());
}

TPonteMainThread::~TPonteMainThread() {
  TMainThread::SetWakeHook({});
  std::lock_guard lock(FEstado->Mutex);
  FEstado->Contexto = nullptr;
}

}  // namespace spoolhub
