#pragma once

#ifndef _WIN32
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#else
#include <random>
#endif

#include <filesystem>
#include <string>

#include "engine/engine_test_knobs.h"
#include "engine/temp_file.h"

namespace spoolhub::teste {

/// A fresh folder for the test, removed with everything in it at the end;
/// jobs' temporary files go to its "trabalhos" subfolder meanwhile.
class TPastaTeste {
 public:
  TPastaTeste() : FAnterior(PastaTrabalhos()) {
#ifndef _WIN32
    std::string modelo = (std::filesystem::temp_directory_path() / "spoolhub-teste-XXXXXX");
    FRaiz = ::mkdtemp(modelo.data()) ? modelo : std::string();
#else
    std::mt19937_64 aleatorio{std::random_device{}()};
    for (int tentativa = 0; tentativa < 100 && FRaiz.empty(); ++tentativa) {
      const auto candidata = std::filesystem::temp_directory_path() /
                             ("spoolhub-teste-" + std::to_string(aleatorio()));
      std::error_code erro;
      if (std::filesystem::create_directory(candidata, erro)) FRaiz = candidata;
    }
#endif
    DefinirPastaTrabalhos(Trabalhos().string());
  }
  ~TPastaTeste() {
    DefinirPastaTrabalhos(FAnterior);
    std::error_code erro;
    if (!FRaiz.empty()) std::filesystem::remove_all(FRaiz, erro);
  }
  TPastaTeste(const TPastaTeste&) = delete;
  TPastaTeste& operator=(const TPastaTeste&) = delete;

  const std::filesystem::path& Raiz() const { return FRaiz; }
  std::filesystem::path Trabalhos() const { return FRaiz / "trabalhos"; }
  /// True when no job file is left (or the folder was never needed).
  bool Vazia() const {
    std::error_code erro;
    return !std::filesystem::exists(Trabalhos(), erro) ||
           std::filesystem::is_empty(Trabalhos(), erro);
  }

 private:
  std::string FAnterior;
  std::filesystem::path FRaiz;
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
