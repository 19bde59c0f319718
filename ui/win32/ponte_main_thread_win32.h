#pragma once

#include <windows.h>

#include <memory>

namespace spoolhub {

/// Wakes the Win32 message loop for the main thread's hand-overs: each
/// Synchronize posts AMensagem to AJanela unless such a message is already
/// waiting, and the window's handler of that message calls Atender. Modal
/// boxes dispatch posted messages too, so hand-overs run while one is open.
/// Created and destroyed on the main thread; installs the wake hook of
/// TMainThread for its lifetime.
class TPonteMainThreadWin32 {
 public:
  TPonteMainThreadWin32(HWND AJanela, UINT AMensagem);
  ~TPonteMainThreadWin32();
  TPonteMainThreadWin32(const TPonteMainThreadWin32&) = delete;
  TPonteMainThreadWin32& operator=(const TPonteMainThreadWin32&) = delete;

  /// The handler of the wake message: runs what is queued.
  void Atender();

 private:
  struct TEstado;
  std::shared_ptr<TEstado> FEstado;
};

}  // namespace spoolhub
