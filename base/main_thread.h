#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace spoolhub {

/// The hand-over from worker threads to the main thread.
///
/// Workers call Synchronize, which queues a procedure and blocks until the main
/// thread has run it, or Queue, which queues it and returns at once. Both go
/// into one line: procedures run one at a time, in queuing order, whichever way
/// they came. The main thread runs them in its event loop (a window toolkit
/// installs a wake-up hook that schedules Drain), inside its modal dialogs
/// (which run that loop) and inside RunUntil, the wait that TThread::WaitFor
/// uses. What one Drain runs is a batch: a consumer that gathers its work with
/// AoFimDoLote does it once per batch (one write, one repaint).
///
/// At program end the main thread calls Close: from then on nothing queued
/// runs, so no worker can reach a window that is gone.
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

  /// Queues AProc for the main thread and returns without waiting for it; it
  /// runs in its place in the line, after everything queued before it. Called
  /// on the main thread itself it runs AProc at once. After Close AProc is
  /// dropped unrun. While the main thread leaves kLimiteFila procedures of
  /// Queue unserved, the caller waits for room (or for Close): a stalled main
  /// thread costs bounded memory and loses nothing. Same locking rule as
  /// Synchronize.
  static void Queue(std::function<void()> AProc);

  /// Procedures of Queue that may wait unserved before Queue blocks.
  static constexpr size_t kLimiteFila = 10000;

  /// For tests: another limit for Queue, until the next Bind. Main thread only.
  static void DefinirLimiteFila(size_t ALimite);

  /// Runs every procedure queued so far, in order; main thread only. Returns
  /// how many ran. Procedures queued while it runs wait for the next call, so
  /// an event loop that calls it gets its turn however busy the workers are.
  /// The procedures given to AoFimDoLote meanwhile run at its end, and before
  /// a procedure of Synchronize (which may open a dialog or read what the
  /// batch has changed).
  static int Drain();

  /// Main thread only: runs AProc once the batch that Drain is running now is
  /// over (at once when no Drain runs). What a batch hands over can so be
  /// shown or written with one call. A nested Drain (a modal dialog) ends the
  /// batch of the outer one too.
  static void AoFimDoLote(std::function<void()> AProc);

  /// Main thread only: runs queued procedures as they come until ADone returns
  /// true, then once more everything queued by then, so that what a finished
  /// worker queued before it finished has run. ADone is tested after each
  /// wake-up; whoever changes what it tests must call Notify. Takes no user
  /// input.
  static void RunUntil(const std::function<bool()>& ADone);

  /// Like RunUntil, but gives up after ATimeout. Returns ADone's last value.
  static bool RunUntil(const std::function<bool()>& ADone, std::chrono::milliseconds ATimeout);

  /// Wakes a RunUntil so that it tests its condition again. Any thread.
  static void Notify();

  /// Installs the hook that wakes the main thread's event loop. It is called
  /// on the queuing thread, without any lock held, after each Synchronize or
  /// Queue has queued its procedure; it must only schedule a call of Drain on the main
  /// thread. Pass an empty function to remove it. Main thread only.
  static void SetWakeHook(std::function<void()> AHook);

  /// Runs what is queued, then refuses all later hand-overs: waiting workers
  /// and later callers of Synchronize return without their procedure running,
  /// and later procedures of Queue are dropped. Procedures of Queue that came
  /// while it ran what was queued still run: their consumer exists yet.
  /// Main thread only.
  static void Close();
};

/// Calls a consumer's flush once per batch of hand-overs (TMainThread::Drain),
/// however many times Pedir was called in it; outside a batch at once. Once
/// it is destroyed no flush it asked for runs. Main thread only.
class TDescargaLote {
 public:
  explicit TDescargaLote(std::function<void()> ADescarregar);
  ~TDescargaLote();
  TDescargaLote(const TDescargaLote&) = delete;
  TDescargaLote& operator=(const TDescargaLote&) = delete;

  /// ADescarregar runs at the end of the batch under way.
  void Pedir();

 private:
  struct TEstado {
    std::function<void()> Descarregar;
    bool Pedida = false;
    bool Vivo = true;
  };
  std::shared_ptr<TEstado> FEstado;
};

}  // namespace spoolhub
