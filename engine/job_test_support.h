#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <string>

#include "engine/engine_test_knobs.h"
#include "engine/temp_file.h"
#include "tests/support/test_folder.h"

namespace spoolhub::teste {

/// A fresh folder for the test, removed with everything in it at the end;
/// jobs' temporary files go to its "trabalhos" subfolder meanwhile.
class TPastaTeste {
 public:
  TPastaTeste() : FAnterior(PastaTrabalhos()) { DefinirPastaTrabalhos(Trabalhos().string()); }
  ~TPastaTeste() { DefinirPastaTrabalhos(FAnterior); }
  TPastaTeste(const TPastaTeste&) = delete;
  TPastaTeste& operator=(const TPastaTeste&) = delete;

  std::filesystem::path Raiz() const {
    return std::u8string(FPasta.Path().begin(), FPasta.Path().end());
  }
  std::filesystem::path Trabalhos() const { return Raiz() / "trabalhos"; }
  /// True when no job file is left (or the folder was never needed).
  bool Vazia() const {
    std::error_code erro;
    return !std::filesystem::exists(Trabalhos(), erro) ||
           std::filesystem::is_empty(Trabalhos(), erro);
  }

 private:
  TTestFolder FPasta;
  std::string FAnterior;
};

#ifndef _WIN32
/// Caps the size of any file this process writes, as a full disk would: a
/// write past the cap fails with EFBIG (SIGXFSZ is ignored meanwhile). Holds
/// for root too. Restores both on destruction.
class TLimiteArquivo {
 public:
  explicit TLimiteArquivo(rlim_t ABytes) {
    ::getrlimit(RLIMIT_FSIZE, &FAnterior);
    FSinal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit novo = FAnterior;
    novo.rlim_cur = ABytes;
    ::setrlimit(RLIMIT_FSIZE, &novo);
  }
  ~TLimiteArquivo() {
    ::setrlimit(RLIMIT_FSIZE, &FAnterior);
    ::signal(SIGXFSZ, FSinal);
  }
  TLimiteArquivo(const TLimiteArquivo&) = delete;
  TLimiteArquivo& operator=(const TLimiteArquivo&) = delete;

 private:
  rlimit FAnterior{};
  sighandler_t FSinal;
};
#endif

}  // namespace spoolhub::teste
