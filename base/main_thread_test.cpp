#include "base/main_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

using namespace std::chrono_literals;
using TMainThreadTest = teste::TTesteMainThread;

/// Counts the hand-overs queued so far through the wake hook, which must be
/// called on the queuing thread with no lock held (it calls back in).
class THookContador {
 public:
  THookContador() {
    TMainThread::SetWakeHook([this] {
      EXPECT_FALSE(TMainThread::IsCurrent());
      TMainThread::Notify();  // takes the queue's lock: deadlocks if held
      ++FFilas;
    });
  }
  ~THookContador() { TMainThread::SetWakeHook({}); }
  /// Waits, without serving anything, until ATotal hand-overs were queued.
  bool Esperar(int ATotal) {
    for (int i = 0; i < 2000 && FFilas.load() < ATotal; ++i) std::this_thread::sleep_for(5ms);
    return FFilas.load() == ATotal;
  }

 private:
  std::atomic<int> FFilas{0};
};

TEST_F(TMainThreadTest, WorkersReleasedTogetherHaveEveryHandOverRunOnceAndInOrder) {
  constexpr int kWorkers = 32, kCada = 100;
  std::vector<std::vector<int>> vistos(kWorkers);  // touched on the main thread only
  std::atomic<int> prontos{0};
  teste::TLargada largada(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      largada.Aguardar();
      for (int i = 0; i < kCada; ++i) {
        TMainThread::Synchronize([&] { vistos[w].push_back(i); });
        // Returned only once it ran: the main thread's write is visible here.
        if (static_cast<int>(vistos[w].size()) != i + 1) ADD_FAILURE() << w << " returned early";
      }
      ++prontos;
      TMainThread::Notify();
    });
  const bool todos = TMainThread::RunUntil([&] { return prontos.load() == kWorkers; }, 60s);
  for (auto& t : workers) t.join();
  ASSERT_TRUE(todos);
  std::vector<int> esperado(kCada);
  for (int i = 0; i < kCada; ++i) esperado[i] = i;
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(vistos[w], esperado) << "worker " << w;
}

TEST_F(TMainThreadTest, DrainRunsOnlyWhatWasQueuedWhenItWasCalled) {
  // Each worker queues again as soon as it is released. A Drain that kept
  // taking the new ones would never give its event loop a turn.
  constexpr int kWorkers = 4, kCada = 500;
  std::atomic<int> prontos{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < kCada; ++i) TMainThread::Synchronize([] {});
      ++prontos;
    });
  int maior = 0, total = 0;
  const auto prazo = std::chrono::steady_clock::now() + 60s;
  while (prontos.load() < kWorkers && std::chrono::steady_clock::now() < prazo) {
    const int n = TMainThread::Drain();
    maior = std::max(maior, n);
    total += n;
    if (n == 0) std::this_thread::yield();
  }
  for (auto& t : workers) t.join();
  total += TMainThread::Drain();
  EXPECT_EQ(total, kWorkers * kCada);
  EXPECT_LE(maior, kWorkers);  // one pending hand-over per worker at most
}

TEST_F(TMainThreadTest, AProcedureThatServesHandOversKeepsTheQueuingOrder) {
  // A procedure may itself serve hand-overs (a modal dialog, a WaitFor): the
  // ones queued before it still run before those queued after.
  THookContador filas;
  std::vector<std::string> ordem;
  std::vector<std::thread> workers;
  workers.reserve(3);
  auto enfileirar = [&](std::function<void()> AProc, int ANumero) {
    workers.emplace_back([AProc] { TMainThread::Synchronize(AProc); });
    ASSERT_TRUE(filas.Esperar(ANumero));
  };
  enfileirar(
      [&] {
        ordem.push_back("A<");
        enfileirar([&] { ordem.push_back("C"); }, 3);
        TMainThread::Drain();
        ordem.push_back("A>");
      },
      1);
  enfileirar([&] { ordem.push_back("B"); }, 2);
  TMainThread::Drain();
  TMainThread::Drain();
  for (auto& t : workers) t.join();
  EXPECT_EQ(ordem, (std::vector<std::string>{"A<", "B", "C", "A>"}));
}

TEST_F(TMainThreadTest, CloseRunsWhatIsQueuedThenReleasesEveryWorkerWithoutRunningMore) {
  THookContador filas;
  std::atomic<int> rodaram{0};
  std::vector<std::thread> workers;
  workers.reserve(2);
  // The first procedure, run by Close, has another worker queue meanwhile.
  workers.emplace_back([&] {
    TMainThread::Synchronize([&] {
      ++rodaram;
      workers.emplace_back([&] { TMainThread::Synchronize([&] { rodaram += 100; }); });
      EXPECT_TRUE(filas.Esperar(2));
    });
  });
  ASSERT_TRUE(filas.Esperar(1));
  TMainThread::Close();
  std::atomic<bool> depois{false};
  std::thread tardio([&] {
    TMainThread::Synchronize([&] { rodaram += 10000; });
    depois = true;
  });
  tardio.join();  // returns although nobody serves it
  for (size_t i = 0; i < workers.size(); ++i) workers[i].join();
  EXPECT_TRUE(depois);
  EXPECT_EQ(rodaram.load() % 100, 1);  // the one queued before Close ran
  EXPECT_LT(rodaram.load(), 10000);    // nothing after Close ran

  TMainThread::Bind();  // reopens the queue
  std::thread aberto([&] { TMainThread::Synchronize([&] { rodaram = -1; }); });
  EXPECT_TRUE(teste::Esperar([&] { return rodaram.load() == -1; }));
  aberto.join();
}

TEST_F(TMainThreadTest, QueuedAndSynchronizedHandOversOfManyWorkersRunInTheOrderTheyWereQueued) {
  // Each worker queues under a common lock and notes the order it took: the
  // main thread must run them in that order, whichever way each came, and
  // each worker's own ones in its order.
  constexpr int kWorkers = 16, kCada = 200;
  std::mutex mutex;
  int proximo = 0;
  std::vector<int> rodados;                           // main thread only
  std::vector<std::vector<int>> porWorker(kWorkers);  // main thread only
  std::atomic<int> prontos{0};
  teste::TLargada largada(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      largada.Aguardar();
      for (int i = 0; i < kCada; ++i) {
        // The main thread never takes the lock, so a Synchronize may wait
        // under it.
        std::lock_guard guarda(mutex);
        auto proc = [&, w, i, n = proximo++] {
          rodados.push_back(n);
          porWorker[w].push_back(i);
        };
        if (i % 50 == 49)
          TMainThread::Synchronize(proc);
        else
          TMainThread::Queue(proc);
      }
      ++prontos;
      TMainThread::Notify();
    });
  const bool todos = TMainThread::RunUntil([&] { return prontos.load() == kWorkers; }, 60s);
  for (auto& t : workers) t.join();
  ASSERT_TRUE(todos);
  // RunUntil has also run what the workers queued before they were done.
  ASSERT_EQ(rodados.size(), static_cast<size_t>(kWorkers * kCada));
  for (size_t n = 0; n < rodados.size(); ++n) ASSERT_EQ(rodados[n], static_cast<int>(n));
  std::vector<int> esperado(kCada);
  for (int i = 0; i < kCada; ++i) esperado[i] = i;
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(porWorker[w], esperado) << "worker " << w;
}

TEST_F(TMainThreadTest, QueuedLinesReachTheirConsumerUpToCloseAndNothingReachesItAfterwards) {
  // What a consumer receives; ASan shows any call after it was destroyed.
  struct TConsumidor {
    std::vector<std::string> Linhas;
  };
  auto consumidor = std::make_unique<TConsumidor>();
  TConsumidor* alvo = consumidor.get();
  THookContador filas;
  std::vector<std::thread> workers;
  workers.reserve(2);
  // Five lines, the first of which, run by Close, has another worker queue
  // one more meanwhile: it too was queued before Close returned.
  workers.emplace_back([&] {
    TMainThread::Queue([&, alvo] {
      alvo->Linhas.push_back("1");
      workers.emplace_back([alvo] { TMainThread::Queue([alvo] { alvo->Linhas.push_back("6"); }); });
      EXPECT_TRUE(filas.Esperar(6));
    });
    for (const char* linha : {"2", "3", "4", "5"})
      TMainThread::Queue([alvo, linha] { alvo->Linhas.push_back(linha); });
  });
  ASSERT_TRUE(filas.Esperar(5));
  TMainThread::Close();
  for (size_t i = 0; i < workers.size(); ++i) workers[i].join();
  EXPECT_EQ(consumidor->Linhas, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));

  consumidor.reset();
  std::thread tardio([alvo] { TMainThread::Queue([alvo] { alvo->Linhas.push_back("7"); }); });
  tardio.join();
  TMainThread::Drain();
  TMainThread::Bind();                 // reopens the queue for the next test
  EXPECT_EQ(TMainThread::Drain(), 0);  // the late line was dropped, not kept
}

TEST_F(TMainThreadTest, AStalledMainThreadHoldsQueuingWorkersAtTheLimitAndLosesNothing) {
  constexpr int kLimite = 8, kTotal = 100;
  TMainThread::DefinirLimiteFila(kLimite);
  THookContador filas;
  std::vector<int> rodados;
  std::atomic<bool> pronto{false};
  std::thread worker([&] {
    for (int i = 0; i < kTotal; ++i) TMainThread::Queue([&, i] { rodados.push_back(i); });
    pronto = true;
    TMainThread::Notify();
  });
  // Nobody serves: the worker stops at the limit.
  ASSERT_TRUE(filas.Esperar(kLimite));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(pronto.load());
  EXPECT_TRUE(filas.Esperar(kLimite));  // no more than the limit was queued
  EXPECT_TRUE(TMainThread::RunUntil([&] { return pronto.load(); }, 60s));
  worker.join();
  std::vector<int> esperado(kTotal);
  for (int i = 0; i < kTotal; ++i) esperado[i] = i;
  EXPECT_EQ(rodados, esperado);
}

TEST_F(TMainThreadTest, ABatchIsFlushedOnceAtTheEndOfItsDrainAndBeforeASynchronize) {
  std::vector<std::string> pendentes;
  std::vector<std::vector<std::string>> descargas;
  TDescargaLote descarga([&] { descargas.push_back(std::exchange(pendentes, {})); });
  const auto acrescentar = [&](std::string ALinha) {
    pendentes.push_back(std::move(ALinha));
    descarga.Pedir();
  };
  THookContador filas;
  // Outside a batch: at once.
  acrescentar("fora");
  EXPECT_EQ(descargas, (std::vector<std::vector<std::string>>{{"fora"}}));

  std::thread worker([&] {
    for (const char* linha : {"a", "b", "c"})
      TMainThread::Queue([&, linha] { acrescentar(linha); });
    // What the batch gathered so far is flushed before a blocking one runs.
    TMainThread::Synchronize([&] { EXPECT_TRUE(pendentes.empty()) << "not flushed"; });
  });
  ASSERT_TRUE(filas.Esperar(4));
  std::thread outro([&] {
    for (const char* linha : {"d", "e"}) TMainThread::Queue([&, linha] { acrescentar(linha); });
  });
  ASSERT_TRUE(filas.Esperar(6));
  descargas.clear();
  EXPECT_EQ(TMainThread::Drain(), 6);
  worker.join();
  outro.join();
  EXPECT_EQ(descargas, (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"d", "e"}}));
}

}  // namespace
}  // namespace spoolhub
