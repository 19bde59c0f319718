#pragma once

#include <chrono>
#include <functional>

namespace spoolhub {

/// The hand-over from worker threads to the main thread.
///
/// Workers call Synchronize, which queues a procedure and blocks until the main
/// thread has run it. The main thread runs queued procedures in its event loop
/// (a window toolkit installs a wake-up hook that schedules Drain), inside its
/// modal dialogs (which run that loop) and inside RunUntil, the wait that
/// TThread::WaitFor uses. Procedures run one at a time, in queuing order.
///
/// At program end the main thread calls Close: from then on Synchronize returns
/// without running anything, so no worker can reach a window that is gone.
class TMainThread {
 public:
  /// Marks the calling thread as the main thread and reopens the queue. Called
  /// once at program start, before any worker exists (and by each test).
  static void Bind();

  /// True on the thread that called Bind.
  static bool IsCurrent();

  /// Runs AProc on the main thread and returns once it has run. Called on the
  /// main thread itself it runs AProc at once. After Close it returns without
  /// running AProc. Never call it while holding a lock the main thread may take.
  static void Synchronize(const std::function<void()>& AProc);

  /// Runs every procedure queued so far, in order; main thread only. Returns
  /// how many ran. Procedures queued while it runs wait for the next call, so
  /// an event loop that calls it gets its turn however busy the workers are.
  static int Drain();

  /// Main thread only: runs queued procedures as they come until ADone returns
  /// true. ADone is tested after each wake-up; whoever changes what it tests
  /// must call Notify. Takes no user input.
  static void RunUntil(const std::function<bool()>& ADone);

  /// Like RunUntil, but gives up after ATimeout. Returns ADone's last value.
  static bool RunUntil(const std::function<bool()>& ADone, std::chrono::milliseconds ATimeout);

  /// Wakes a RunUntil so that it tests its condition again. Any thread.
  static void Notify();

  /// Installs the hook that wakes the main thread's event loop. It is called
  /// on the queuing thread, without any lock held, after each Synchronize has
  /// queued its procedure; it must only schedule a call of Drain on the main
  /// thread. Pass an empty function to remove it. Main thread only.
  static void SetWakeHook(std::function<void()> AHook);

  /// Runs what is queued, then refuses all later hand-overs: waiting workers
  /// and later callers of Synchronize return without their procedure running.
  /// Main thread only.
  static void Close();
};

}  // namespace spoolhub
