#pragma once

// Test support that needs nothing of the engine: a private temporary folder,
// whole-file reads and writes, free ports, threads released together and the
// main thread bound for a test.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/main_thread.h"

namespace spoolhub::teste {

using namespace std::chrono_literals;

/// A fresh folder under the system's temporary folder, removed with everything
/// in it when the test ends (even after a test made it read-only).
class TPastaTemporaria {
 public:
  TPastaTemporaria();
  ~TPastaTemporaria();
  TPastaTemporaria(const TPastaTemporaria&) = delete;
  TPastaTemporaria& operator=(const TPastaTemporaria&) = delete;

  /// The folder's path, in UTF-8.
  const std::string& Caminho() const { return FCaminho; }
  std::string Caminho(const std::string& ANome) const { return FCaminho + "/" + ANome; }
  /// Names in the folder, sorted.
  std::vector<std::string> Nomes() const;

 private:
  std::string FCaminho;
};

/// The whole file's bytes; empty when it cannot be read.
std::string LerArquivo(const std::string& ACaminho);

/// Replaces the file's bytes with ABytes; throws std::runtime_error when it
/// cannot be written.
void GravarArquivo(const std::string& ACaminho, const std::string& ABytes);

#ifndef _WIN32
/// The same, then sets the file's permission bits to AModo.
void GravarArquivo(const std::string& ACaminho, const std::string& ABytes, unsigned AModo);
#endif

#ifndef _WIN32
/// Runs AAcao in a child process, as the user "nobody" when this process is
/// root (otherwise as this user), and returns what it returned, or a
/// description of how the child failed. The child ends at once after it.
std::string ComoUsuarioSemPrivilegios(const std::function<std::string()>& AAcao);
#endif

/// Names in the folder APasta (a UTF-8 path), sorted.
std::vector<std::string> NomesNaPasta(const std::string& APasta);

/// A TCP port on 127.0.0.1 that was free a moment ago. Two calls may give the
/// same port: for several ports at once use PortasLivres.
int32_t PortaLivre();

/// ATotal different TCP ports on 127.0.0.1 that were free a moment ago, picked
/// while all of them were held.
std::vector<int32_t> PortasLivres(int ATotal);

/// Serves hand-overs on the main thread until ACondicao holds or ATempo has
/// passed; tests the condition at least every 10 ms.
bool Esperar(const std::function<bool()>& ACondicao, std::chrono::milliseconds ATempo = 10s);

/// Runs AStart, then waits, without serving them, until at least ATotal
/// hand-overs have been queued for the main thread (after its listen a listener
/// queues its first line and then waits in its report of listening, so until
/// that is served it listens but does not accept). False if fewer were queued
/// within 10 s.
bool HandOversQueued(int ATotal, const std::function<void()>& AStart);

/// Releases threads together: each calls Aguardar, and all go on once ATotal
/// have arrived. Used instead of std::barrier, whose atomic waits MinGW's
/// GCC 12 library can fail to wake.
class TLargada {
 public:
  explicit TLargada(int ATotal) : FFaltam(ATotal) {}
  void Aguardar() {
    std::unique_lock guarda(FMutex);
    if (--FFaltam == 0) {
      FTodos.notify_all();
      return;
    }
    FTodos.wait(guarda, [this] { return FFaltam <= 0; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FTodos;
  int FFaltam;
};

/// The calling thread as the main thread while it lives; the hand-over is
/// closed at its end. Declared before the members that use the hand-over, so
/// that it outlives them.
struct TVinculo {
  TVinculo() { TMainThread::Bind(); }
  ~TVinculo() { TMainThread::Close(); }
  TVinculo(const TVinculo&) = delete;
  TVinculo& operator=(const TVinculo&) = delete;
};

/// Binds the main thread for the test and serves what is left at its end.
class TTesteMainThread : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

/// The open descriptors of this process (on Windows its handles).
int DescritoresAbertos();

/// True when the tests run under Wine, which differs from Windows in a few
/// observable points (it reports a reset connection as an orderly end).
bool SobWine();

/// The bytes 0x00..0xFF repeated up to ATamanho bytes.
std::string BytesSequenciais(size_t ATamanho);

#ifndef _WIN32
/// Sets or unsets an environment variable for one scope (tests only; the
/// test's threads must not read the environment meanwhile).
class TVariavelAmbiente {
 public:
  TVariavelAmbiente(std::string ANome, const char* AValor);
  TVariavelAmbiente(const TVariavelAmbiente&) = delete;
  TVariavelAmbiente& operator=(const TVariavelAmbiente&) = delete;
  ~TVariavelAmbiente();

 private:
  std::string FNome;
  bool FHavia;
  std::string FAntigo;
};
#endif

}  // namespace spoolhub::teste
