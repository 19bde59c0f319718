#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace spoolhub {

/// A worker thread with the controls the engine relies on: a cooperative stop
/// flag, a blocking hand-over to the main thread, a wait that keeps serving
/// hand-overs on the main thread, and optional self-ownership.
///
/// The body does not run until Start. A derived class whose body reads its own
/// fields must stop and wait for the thread in its own destructor, because the
/// base destructor runs after the derived fields are gone.
class TThread {
 public:
  TThread() = default;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  /// Waits for a body that still runs (see WaitFor). Not used on a thread that
  /// frees itself: that object deletes itself once its body has returned.
  virtual ~TThread();

  /// Starts the body on a new thread. Called once. With FreeOnTerminate on,
  /// the object may be gone as soon as Start returns. Throws std::system_error
  /// when the system refuses a new thread; the body then never runs and the
  /// caller still owns the object.
  void Start();

  /// Sets the stop flag that the body reads through Terminated. Any thread,
  /// any number of times; it stops nothing by itself.
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }

  /// True once the body has returned.
  bool Finished() const { return FFinished.load(); }

  /// Blocks until the body has returned. On the main thread it keeps running
  /// the hand-overs queued by workers meanwhile (and takes no user input), so
  /// a body that waits in Synchronize cannot deadlock it. Not for threads that
  /// free themselves.
  void WaitFor();

  /// When on, the object deletes itself after its body returns. Set before
  /// Start.
  void SetFreeOnTerminate(bool AValue) { FFreeOnTerminate = AValue; }
  bool FreeOnTerminate() const { return FFreeOnTerminate; }

 protected:
  /// The thread body.
  virtual void Execute() = 0;

  /// Runs on the thread when Execute ended by an exception, with a few words
  /// on it (DescreverExcecao): a body that must say what ended it overrides
  /// this. Nothing escapes it; by default it says nothing.
  virtual void Falhou(const std::string& ADescricao) noexcept;

  /// Runs AProc on the main thread and returns once it has run (a no-op after
  /// the main thread has closed its queue at program end).
  static void Synchronize(const std::function<void()>& AProc);

 private:
  static void Run(TThread* ASelf, bool AFreeOnTerminate);

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  bool FFreeOnTerminate = false;
};

/// The words of AExcecao: what() of a standard exception, empty for
/// anything else.
std::string DescreverExcecao(const std::exception_ptr& AExcecao);

}  // namespace spoolhub
