#include "engine/main_thread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace spoolhub {
namespace {

// One queued procedure and the flag its worker waits on.
struct THandOver {
  const std::function<void()>* Proc;
  bool Done = false;
};

struct TQueue {
  std::mutex Mutex;
  std::condition_variable MainWake;    // the main thread waits here in RunUntil
  std::condition_variable WorkerWake;  // workers wait here for their procedure
  std::deque<std::shared_ptr<THandOver>> Pending;
  std::function<void()> WakeHook;
  std::thread::id MainId;
  bool Closed = false;
  unsigned long Signals = 0;  // bumped by Notify and by each queuing
};

// Never destroyed: workers may still call in while static destructors run.
TQueue& Queue() {
  static TQueue* q = new TQueue;
  return *q;
}

void Finish(TQueue& q, THandOver& AItem) {
  std::lock_guard lock(q.Mutex);
  AItem.Done = true;
  q.WorkerWake.notify_all();
}

// Takes the first pending hand-over, or null.
std::shared_ptr<THandOver> TakeNext(TQueue& q) {
  std::lock_guard lock(q.Mutex);
  if (q.Pending.empty()) return nullptr;
  auto item = q.Pending.front();
  q.Pending.pop_front();
  return item;
}

}  // namespace

void TMainThread::Bind() {
  auto& q = Queue();
  std::lock_guard lock(q.Mutex);
  q.MainId = std::this_thread::get_id();
  q.Closed = false;
}

bool TMainThread::IsCurrent() {
  auto& q = Queue();
  std::lock_guard lock(q.Mutex);
  return q.MainId == std::this_thread::get_id();
}

void TMainThread::Synchronize(const std::function<void()>& AProc) {
  auto& q = Queue();
  if (IsCurrent()) {
    if (AProc) AProc();
    return;
  }
  auto item = std::make_shared<THandOver>();
  item->Proc = &AProc;
  std::function<void()> hook;
  {
    std::lock_guard lock(q.Mutex);
    if (q.Closed) return;
    q.Pending.push_back(item);
    ++q.Signals;
    hook = q.WakeHook;
  }
  q.MainWake.notify_all();
  if (hook) hook();
  std::unique_lock lock(q.Mutex);
  q.WorkerWake.wait(lock, [&] { return item->Done; });
}

int TMainThread::Drain() {
  auto& q = Queue();
  int count = 0;
  while (auto item = TakeNext(q)) {
    // The worker stays blocked until Finish, so its procedure is alive here.
    struct TFinisher {
      TQueue& Q;
      THandOver& Item;
      ~TFinisher() { Finish(Q, Item); }
    } finisher{q, *item};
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
    if (!q.MainWake.wait_until(lock, deadline,
                               [&] { return q.Signals != seen || !q.Pending.empty(); })) {
      lock.unlock();
      Drain();
      return ADone();
    }
  }
}

void TMainThread::Notify() {
  auto& q = Queue();
  {
    std::lock_guard lock(q.Mutex);
    ++q.Signals;
  }
  q.MainWake.notify_all();
}

void TMainThread::SetWakeHook(std::function<void()> AHook) {
  auto& q = Queue();
  std::lock_guard lock(q.Mutex);
  q.WakeHook = std::move(AHook);
}

void TMainThread::Close() {
  auto& q = Queue();
  Drain();
  std::lock_guard lock(q.Mutex);
  q.Closed = true;
  // Release anyone who queued between the drain and the close.
  for (auto& item : q.Pending) item->Done = true;
  q.Pending.clear();
  q.WorkerWake.notify_all();
}

}  // namespace spoolhub
