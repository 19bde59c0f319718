/*
 * Tests TThread in three cases. First, WaitFor called on the main thread also runs the Synchronize
 * hand-overs of the thread it waits for. Second, a thread set to free itself on terminate keeps
 * running until Terminate sets its flag, then deletes itself. Third, an exception that ends
 * Execute reaches Falhou with its text. The helper threads report through references to the test's
 * locals, so those whose destructors call WaitFor cannot outlive them.
 */
#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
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
  // FVistos refers to the test's vector; the WaitFor in the destructor keeps the thread from
  // running past the vector's scope.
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
    // The test never deletes this object; the destructor's write to FLiberada is the only sign
    // that the self-deletion happened.
    SetFreeOnTerminate(true);
  }
  ~TAteParar() override { FLiberada = true; }

 protected:
  void Execute() override {
    // Set before the loop so the test knows Execute has begun before it checks liberada and calls
    // Terminate.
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
  // ASSERT rather than EXPECT: if the thread never starts, waiting for its self-deletion would be
  // meaningless.
  ASSERT_TRUE(teste::Esperar([&] { return rodando.load(); }));
  EXPECT_FALSE(liberada);
  thread->Terminate();  // still alive: it runs until it sees the flag
  EXPECT_TRUE(teste::Esperar([&] { return liberada.load(); }));
}

/// Runs ACorpo as its body and keeps what Falhou heard.
class TQueFalha final : public TThread {
 public:
  explicit TQueFalha(std::function<void()> ACorpo) : FCorpo(std::move(ACorpo)) {}
  ~TQueFalha() override { WaitFor(); }

  bool Falhada = false;
  std::string Descricao;

 protected:
  void Execute() override { FCorpo(); }
  void Falhou(const std::string& ADescricao) noexcept override {
    Falhada = true;
    Descricao = ADescricao;
  }

 private:
  std::function<void()> FCorpo;
};

TEST_F(TThreadTest, ABodyEndedByAnExceptionHearsWhatEndedIt) {
  struct TCaso {
    const char* Nome;
    std::function<void()> Corpo;
    bool Falhada;
    std::string Descricao;
  };
  // A std::exception gives its what() text, any other thrown value still marks the failure but
  // leaves the description empty, and a normal return never calls Falhou.
  const TCaso casos[] = {
      {"a standard exception", [] { throw std::runtime_error("disco sumiu"); }, true,
       "disco sumiu"},
      {"anything else", [] { throw 42; }, true, ""},
      {"a body that returns", [] {}, false, ""},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    // One thread per case; its destructor's WaitFor runs at the end of each iteration.
    TQueFalha thread(caso.Corpo);
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(thread.Falhada, caso.Falhada);
    EXPECT_EQ(thread.Descricao, caso.Descricao);
  }
}

}  // namespace
}  // namespace spoolhub
