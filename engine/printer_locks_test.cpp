#include "engine/printer_locks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/engine_test_support.h"

namespace spoolhub {
namespace {

TEST(ChaveImpressoraTest, NamesThatDifferOnlyInLetterCaseShareAKey) {
#ifndef _WIN32
  // Even in a process whose environment names only the "C" locale.
  ::setenv("LC_ALL", "C", 1);
#endif
  struct TCaso {
    const char* A;
    const char* B;
  };
  TLocksImpressoras locks;
  for (const TCaso& caso :
       {TCaso{"Cozinha", "COZINHA"}, TCaso{"ção", "ÇÃO"},
        TCaso{"Impressão Térmica Bar", "IMPRESSÃO TÉRMICA BAR"}, TCaso{"épson-ß 1", "ÉPSON-ß 1"}}) {
    SCOPED_TRACE(caso.A);
    EXPECT_EQ(ChaveImpressora(caso.A), ChaveImpressora(caso.B));
    EXPECT_EQ(&locks.Obter(caso.A), &locks.Obter(caso.B));
  }
  EXPECT_EQ(ChaveImpressora("ção"), "ÇÃO");
}

TEST(ChaveImpressoraTest, DifferentNamesAndInvalidBytesKeepTheirIdentity) {
  TLocksImpressoras locks;
  EXPECT_NE(&locks.Obter("Cozinha"), &locks.Obter("Bar"));
  EXPECT_NE(ChaveImpressora("Cozinha"), ChaveImpressora("Cozinha "));
  // Bytes that are not UTF-8 pass through unchanged, next to cased letters.
  EXPECT_EQ(ChaveImpressora(std::string("a\xff\xc3z")), std::string("A\xff\xc3Z"));
  EXPECT_EQ(ChaveImpressora(""), "");
}

thread_local int EuThread = -1;

// Threads that take the lock again as soon as they let it go are what lets a
// plain mutex pass a fresh arrival ahead of a thread that has long waited.
TEST(TCriticalSectionTest, HandsTheLockOnInTheOrderItWasAskedFor) {
  constexpr int THREADS = 8, VEZES = 200;
  TCriticalSection lock;
  std::vector<int> pedidos;  // guarded by the lock's own mutex, as AoPedir runs under it
  std::vector<int> vezes;    // guarded by the lock itself
  lock.AoPedir([&] { pedidos.push_back(EuThread); });
  teste::TLargada largada(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      EuThread = t;
      largada.Aguardar();
      for (int i = 0; i < VEZES; ++i) {
        lock.lock();
        vezes.push_back(t);
        lock.unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  lock.AoPedir({});
  ASSERT_EQ(vezes.size(), size_t{THREADS * VEZES});
  EXPECT_EQ(vezes, pedidos) << "a thread overtook one that asked before it";
  EXPECT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock()) << "taken twice";
  lock.unlock();
}

// One origin's jobs fill the line, then one job of another origin asks last.
TEST(TCriticalSectionTest, AnOriginThatCrowdsTheLineLetsOthersGoFirst) {
  struct TCaso {
    const char* Nome;
    size_t Muitos;      // jobs of the crowding origin in the line
    size_t VezDoOutro;  // when the other origin's job gets the lock
  };
  constexpr size_t N = TCriticalSection::LUGARES_POR_ORIGEM;
  const TCaso casos[] = {
      {"below the share: first come, first served", N - 1, N - 1},
      {"at the share: the other origin goes first", N, 0},
      {"far past it", 3 * N, 0},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TCriticalSection lock;
    std::atomic<size_t> naFila{0};
    lock.AoPedir([&] { ++naFila; });
    lock.lock();                     // held while the line forms
    std::vector<std::string> vezes;  // guarded by the lock itself
    std::vector<std::thread> threads;
    const auto pedir = [&](std::string AOrigem, size_t AOrdem) {
      threads.emplace_back([&, AOrigem, AOrdem] {
        lock.lock(AOrigem);
        vezes.push_back(AOrigem + std::to_string(AOrdem));
        lock.unlock();
      });
      // In line before the next one asks.
      ASSERT_TRUE(teste::Esperar([&] { return naFila.load() == AOrdem + 2; }));
    };
    for (size_t i = 0; i < caso.Muitos; ++i) pedir("10.0.0.1/", i);
    pedir("10.0.0.2/", caso.Muitos);
    lock.unlock();
    for (auto& t : threads) t.join();
    // The crowding origin's jobs keep their order among themselves.
    std::vector<std::string> esperadas;
    for (size_t i = 0; i < caso.Muitos; ++i) esperadas.push_back("10.0.0.1/" + std::to_string(i));
    esperadas.insert(esperadas.begin() + static_cast<std::ptrdiff_t>(caso.VezDoOutro),
                     "10.0.0.2/" + std::to_string(caso.Muitos));
    EXPECT_EQ(vezes, esperadas);
  }
}

}  // namespace
}  // namespace spoolhub
