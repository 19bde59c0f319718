#include "base/main_thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace spoolhub {
namespace {

// One queued procedure and what its worker waits on. It lives on the worker's
// stack: the worker cannot return before Done is set under Mutex, and whoever
// sets it notifies while still holding Mutex, so nobody touches it afterwards.
// Each worker waits on its own condition, so finishing one hand-over wakes
// only the thread that queued it.
struct THandOver {
  const std::function<void()>* Proc;
  std::mutex Mutex;
  std::condition_variable Wake;
  bool Done = false;
};

void Finish(THandOver& AItem) {
  std::lock_guard lock(AItem.Mutex);
  AItem.Done = true;
  AItem.Wake.notify_one();
}

struct TQueue {
  std::mutex Mutex;
  std::condition_variable MainWake;  // the main thread waits here in RunUntil
  std::deque<THandOver*> Pending;
  std::function<void()> WakeHook;
  bool Closed = false;
  bool MainWaiting = false;   // the main thread sleeps in RunUntil
  unsigned long Signals = 0;  // bumped by Notify and by each queuing
  std::atomic<std::thread::id> MainId;
  // Taken from Pending but not yet run. Main thread only: a procedure that
  // itself drains (a modal dialog, a WaitFor) continues with these first, so
  // the queuing order holds even across nested drains.
  std::deque<THandOver*> Taken;
};

// Never destroyed: workers may still call in while static destructors run.
TQueue& Queue() {
  static TQueue* q = new TQueue;
  return *q;
}

// Moves every pending hand-over to Taken under one lock.
void TakeAll(TQueue& q) {
  std::lock_guard lock(q.Mutex);
  if (q.Taken.empty())
    q.Taken.swap(q.Pending);
  else
    q.Taken.insert(q.Taken.end(), q.Pending.begin(), q.Pending.end());
  q.Pending.clear();
}

}  // namespace

void TMainThread::Bind() {
  auto& q = Queue();
  std::lock_guard lock(q.Mutex);
  q.MainId.store(std::this_thread::get_id());
  q.Closed = false;
}

bool TMainThread::IsCurrent() { return Queue().MainId.load() == std::this_thread::get_id(); }

void TMainThread::Synchronize(const std::function<void()>& AProc) {
  auto& q = Queue();
  if (IsCurrent()) {
    if (AProc) AProc();
    return;
  }
  THandOver item;
  item.Proc = &AProc;
  std::function<void()> hook;
  bool wakeMain;
  {
    std::lock_guard lock(q.Mutex);
    if (q.Closed) return;
    q.Pending.push_back(&item);
    ++q.Signals;
    hook = q.WakeHook;
    wakeMain = q.MainWaiting;
  }
  if (wakeMain) q.MainWake.notify_one();
  if (hook) hook();
  std::unique_lock lock(item.Mutex);
  item.Wake.wait(lock, [&] { return item.Done; });
}

int TMainThread::Drain() {
  auto& q = Queue();
  int count = 0;
  // Only what is queued now: under a steady stream of hand-overs the event
  // loop that called gets its turn between batches.
  TakeAll(q);
  while (!q.Taken.empty()) {
    THandOver* item = q.Taken.front();
    q.Taken.pop_front();
    // The worker stays blocked until Finish, so its procedure is alive here.
    struct TFinisher {
      THandOver& Item;
      ~TFinisher() { Finish(Item); }
    } finisher{*item};
    if (*item->Proc) (*item->Proc)();
    ++count;
  }
  return count;
}

void TMainThread::RunUntil(const std::function<bool()>& ADone) {
  while (!RunUntil(ADone, std::chrono::hours(1))) {
  }
}

bool TMainThread::RunUntil(const std::function<bool()>& ADone, std::chrono::milliseconds ATimeout) {
  auto& q = Queue();
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  for (;;) {
    Drain();
    unsigned long seen;
    {
      std::lock_guard lock(q.Mutex);
      seen = q.Signals;
    }
    if (ADone()) return true;
    std::unique_lock lock(q.Mutex);
    q.MainWaiting = true;
    const bool woken = q.MainWake.wait_until(
        lock, deadline, [&] { return q.Signals != seen || !q.Pending.empty(); });
    q.MainWaiting = false;
    if (!woken) {
      lock.unlock();
      Drain();
      return ADone();
    }
  }
}

void TMainThread::Notify() {
  auto& q = Queue();
  bool wakeMain;
  {
    std::lock_guard lock(q.Mutex);
    ++q.Signals;
    wakeMain = q.MainWaiting;
  }
  if (wakeMain) q.MainWake.notify_one();
}

void TMainThread::SetWakeHook(std::function<void()> AHook) {
  auto& q = Queue();
  std::lock_guard lock(q.Mutex);
  q.WakeHook = std::move(AHook);
}

void TMainThread::Close() {
  auto& q = Queue();
  Drain();
  std::deque<THandOver*> refused;
  {
    std::lock_guard lock(q.Mutex);
    q.Closed = true;
    // Anyone who queued between the drain and the close.
    refused.swap(q.Pending);
  }
  for (THandOver* item : refused) Finish(*item);
}

}  // namespace spoolhub
