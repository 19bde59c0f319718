#include "base/main_thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace spoolhub {
namespace {

// What a Synchronize waits on. It lives on the worker's stack: the worker
// cannot return before Done is set under Mutex, and whoever sets it notifies
// while still holding Mutex, so nobody touches it afterwards. Each worker
// waits on its own condition, so finishing one hand-over wakes only the thread
// that queued it.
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

// One place in the line: a Synchronize (Espera set; its worker waits) or a
// procedure of Queue, owned here.
struct TItem {
  THandOver* Espera = nullptr;
  std::function<void()> Proc;
};

struct TQueue {
  std::mutex Mutex;
  std::condition_variable MainWake;  // the main thread waits here in RunUntil
  std::condition_variable Espaco;    // callers of Queue wait here for room
  std::deque<TItem> Pending;
  std::function<void()> WakeHook;
  bool Closed = false;
  bool MainWaiting = false;   // the main thread sleeps in RunUntil
  unsigned long Signals = 0;  // bumped by Notify and by each queuing
  size_t Postados = 0;        // procedures of Queue in Pending
  size_t Limite = TMainThread::kLimiteFila;
  int AguardandoEspaco = 0;  // callers of Queue waiting for room
  std::atomic<std::thread::id> MainId;
  // Main thread only from here on. Taken from Pending but not yet run: a
  // procedure that itself drains (a modal dialog, a WaitFor) continues with
  // these first, so the queuing order holds even across nested drains.
  std::deque<TItem> Taken;
  int Drenando = 0;  // Drain calls under way, nested ones included
  std::vector<std::function<void()>> FimLote;
};

// Never destroyed: workers may still call in while static destructors run.
TQueue& Fila() {
  static TQueue* q = new TQueue;
  return *q;
}

// Under q.Mutex: the procedures of Queue leave Pending; callers waiting for
// room may go on.
void LiberarEspaco(TQueue& q) {
  q.Postados = 0;
  if (q.AguardandoEspaco > 0) q.Espaco.notify_all();
}

// Moves every pending hand-over to Taken under one lock.
void TakeAll(TQueue& q) {
  std::lock_guard lock(q.Mutex);
  if (q.Pending.empty()) return;
  if (q.Taken.empty())
    q.Taken.swap(q.Pending);
  else
    q.Taken.insert(q.Taken.end(), std::make_move_iterator(q.Pending.begin()),
                   std::make_move_iterator(q.Pending.end()));
  q.Pending.clear();
  LiberarEspaco(q);
}

// Runs the batch's end procedures, those they add included.
void TerminarLote(TQueue& q) {
  while (!q.FimLote.empty()) {
    std::vector<std::function<void()>> fim;
    fim.swap(q.FimLote);
    for (auto& proc : fim) proc();
  }
}

// Runs Taken from its front until it is empty.
int RunTaken(TQueue& q) {
  int count = 0;
  ++q.Drenando;
  struct TSaida {
    TQueue& Q;
    ~TSaida() { --Q.Drenando; }
  } saida{q};
  while (!q.Taken.empty()) {
    TItem item = std::move(q.Taken.front());
    q.Taken.pop_front();
    ++count;
    if (item.Espera == nullptr) {
      if (item.Proc) item.Proc();
      continue;
    }
    TerminarLote(q);
    // The worker stays blocked until Finish, so its procedure is alive here.
    struct TFinisher {
      THandOver& Item;
      ~TFinisher() { Finish(Item); }
    } finisher{*item.Espera};
    if (*item.Espera->Proc) (*item.Espera->Proc)();
  }
  return count;
}

}  // namespace

void TMainThread::Bind() {
  auto& q = Fila();
  std::lock_guard lock(q.Mutex);
  q.MainId.store(std::this_thread::get_id());
  q.Closed = false;
  q.Limite = kLimiteFila;
}

bool TMainThread::IsCurrent() { return Fila().MainId.load() == std::this_thread::get_id(); }

void TMainThread::Synchronize(const std::function<void()>& AProc) {
  auto& q = Fila();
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
    q.Pending.push_back({&item, {}});
    ++q.Signals;
    hook = q.WakeHook;
    wakeMain = q.MainWaiting;
  }
  if (wakeMain) q.MainWake.notify_one();
  if (hook) hook();
  std::unique_lock lock(item.Mutex);
  item.Wake.wait(lock, [&] { return item.Done; });
}

void TMainThread::Queue(std::function<void()> AProc) {
  auto& q = Fila();
  if (IsCurrent()) {
    if (AProc) AProc();
    return;
  }
  std::function<void()> hook;
  bool wakeMain;
  {
    std::unique_lock lock(q.Mutex);
    if (q.Postados >= q.Limite && !q.Closed) {
      ++q.AguardandoEspaco;
      q.Espaco.wait(lock, [&] { return q.Closed || q.Postados < q.Limite; });
      --q.AguardandoEspaco;
    }
    if (q.Closed) return;
    q.Pending.push_back({nullptr, std::move(AProc)});
    ++q.Postados;
    ++q.Signals;
    hook = q.WakeHook;
    wakeMain = q.MainWaiting;
  }
  if (wakeMain) q.MainWake.notify_one();
  if (hook) hook();
}

void TMainThread::DefinirLimiteFila(size_t ALimite) {
  auto& q = Fila();
  std::lock_guard lock(q.Mutex);
  q.Limite = ALimite;
  if (q.AguardandoEspaco > 0) q.Espaco.notify_all();
}

int TMainThread::Drain() {
  auto& q = Fila();
  // Only what is queued now: under a steady stream of hand-overs the event
  // loop that called gets its turn between batches.
  TakeAll(q);
  const int count = RunTaken(q);
  TerminarLote(q);
  return count;
}

void TMainThread::AoFimDoLote(std::function<void()> AProc) {
  auto& q = Fila();
  if (q.Drenando == 0) {
    AProc();
    return;
  }
  q.FimLote.push_back(std::move(AProc));
}

void TMainThread::RunUntil(const std::function<bool()>& ADone) {
  while (!RunUntil(ADone, std::chrono::hours(1))) {
  }
}

bool TMainThread::RunUntil(const std::function<bool()>& ADone, std::chrono::milliseconds ATimeout) {
  auto& q = Fila();
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  for (;;) {
    Drain();
    unsigned long seen;
    {
      std::lock_guard lock(q.Mutex);
      seen = q.Signals;
    }
    if (ADone()) {
      // A worker queues without waiting: what it queued before it made ADone
      // true is in the line now.
      Drain();
      return true;
    }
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
  auto& q = Fila();
  bool wakeMain;
  {
    std::lock_guard lock(q.Mutex);
    ++q.Signals;
    wakeMain = q.MainWaiting;
  }
  if (wakeMain) q.MainWake.notify_one();
}

void TMainThread::SetWakeHook(std::function<void()> AHook) {
  auto& q = Fila();
  std::lock_guard lock(q.Mutex);
  q.WakeHook = std::move(AHook);
}

void TMainThread::Close() {
  auto& q = Fila();
  Drain();
  std::deque<TItem> restantes;
  {
    std::lock_guard lock(q.Mutex);
    q.Closed = true;
    // Anyone who queued between the drain and the close.
    restantes.swap(q.Pending);
    LiberarEspaco(q);
  }
  // Lines queued meanwhile still reach their consumer; a waiting worker is
  // released without its procedure.
  for (TItem& item : restantes) {
    if (item.Espera != nullptr)
      Finish(*item.Espera);
    else
      q.Taken.push_back({nullptr, std::move(item.Proc)});
  }
  RunTaken(q);
  TerminarLote(q);
}

TDescargaLote::TDescargaLote(std::function<void()> ADescarregar)
    : FEstado(std::make_shared<TEstado>()) {
  FEstado->Descarregar = std::move(ADescarregar);
}

TDescargaLote::~TDescargaLote() { FEstado->Vivo = false; }

void TDescargaLote::Pedir() {
  if (FEstado->Pedida) return;
  FEstado->Pedida = true;
  TMainThread::AoFimDoLote([estado = FEstado] {
    estado->Pedida = false;
    if (estado->Vivo) estado->Descarregar();
  });
}

}  // namespace spoolhub
