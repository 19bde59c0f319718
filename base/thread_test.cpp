#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/main_thread.h"
#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

using teste::TTesteMainThread;
using TThreadTest = TTesteMainThread;

/// Hands three numbers to the main thread, one at a time.
class TContadora final : public TThread {
 public:
  explicit TContadora(std::vector<int>& AVistos) : FVistos(AVistos) {}
  ~TContadora() override { WaitFor(); }

 protected:
  void Execute() override {
    for (int i = 1; i <= 3; ++i)
      Synchronize([&] {
        EXPECT_TRUE(TMainThread::IsCurrent());
        FVistos.push_back(i);
      });
  }

 private:
  std::vector<int>& FVistos;
};

TEST_F(TThreadTest, WaitForOnTheMainThreadServesTheHandOversOfTheThreadItWaitsFor) {
  std::vector<int> vistos;
  TContadora thread(vistos);
  thread.Start();
  thread.WaitFor();  // would deadlock if it did not run the hand-overs
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(vistos, (std::vector<int>{1, 2, 3}));
}

/// Runs until told to stop, then frees itself.
class TAteParar final : public TThread {
 public:
  TAteParar(std::atomic<bool>& ARodando, std::atomic<bool>& ALiberada)
      : FRodando(ARodando), FLiberada(ALiberada) {
    SetFreeOnTerminate(true);
  }
  ~TAteParar() override { FLiberada = true; }

 protected:
  void Execute() override {
    FRodando = true;
    while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  std::atomic<bool>& FRodando;
  std::atomic<bool>& FLiberada;
};

TEST_F(TThreadTest, ASelfOwningThreadEndsOnTerminateAndFreesItself) {
  std::atomic<bool> rodando{false}, liberada{false};
  auto* thread = new TAteParar(rodando, liberada);
  thread->Start();
  ASSERT_TRUE(teste::Esperar([&] { return rodando.load(); }));
  EXPECT_FALSE(liberada);
  thread->Terminate();  // still alive: it runs until it sees the flag
  EXPECT_TRUE(teste::Esperar([&] { return liberada.load(); }));
}

}  // namespace
}  // namespace spoolhub
