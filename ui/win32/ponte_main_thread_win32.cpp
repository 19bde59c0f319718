#include "ui/win32/ponte_main_thread_win32.h"

#include <atomic>
#include <mutex>

#include "base/main_thread.h"

namespace spoolhub {

// Shared with the hook: a worker may still be inside the hook when the bridge
// goes, so the window is reached only under the mutex.
struct TPonteMainThreadWin32::TEstado {
  std::mutex Mutex;
  HWND Janela = nullptr;
  UINT Mensagem = 0;
  // A wake message is posted and its handler has not started yet. One Drain
  // serves every hand-over queued before it, so no second message is posted:
  // under load the queue is not flooded with messages that find nothing.
  std::atomic<bool> Agendado{false};
};

TPonteMainThreadWin32::TPonteMainThreadWin32(HWND AJanela, UINT AMensagem)
    : FEstado(std::make_shared<TEstado>()) {
  FEstado->Janela = AJanela;
  FEstado->Mensagem = AMensagem;
  TMainThread::SetWakeHook([estado = FEstado] {
    std::lock_guard lock(estado->Mutex);
    if (estado->Janela == nullptr || estado->Agendado.exchange(true)) return;
    if (!::PostMessageW(estado->Janela, estado->Mensagem, 0, 0)) estado->Agendado = false;
  });
  // Anything queued before the hook existed.
  std::lock_guard lock(FEstado->Mutex);
  if (!FEstado->Agendado.exchange(true)) ::PostMessageW(AJanela, AMensagem, 0, 0);
}

TPonteMainThreadWin32::~TPonteMainThreadWin32() {
  TMainThread::SetWakeHook({});
  std::lock_guard lock(FEstado->Mutex);
  FEstado->Janela = nullptr;
}

void TPonteMainThreadWin32::Atender() {
  // Cleared before draining: a hand-over queued after the exchange posts a new
  // message, and one queued before it is run by this Drain.
  FEstado->Agendado.exchange(false);
  TMainThread::Drain();
}

}  // namespace spoolhub
