#include "engine/engine_test_knobs.h"
#include "engine/job_buffer.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "tests/support/test_support.h"
#include "engine/job_test_support.h"

namespace spoolhub {
namespace {

namespace fs = std::filesystem;
using namespace teste;

#ifndef _WIN32  // modes, owners and unnamed files of POSIX (temp_file_win32_test.cpp)
int Modo(const fs::path& APasta) {
  struct stat info {};
  ::lstat(APasta.c_str(), &info);
  return static_cast<int>(info.st_mode & 07777);
}

// The jobs' folder is the program's own: made private, and never one that
// someone else could have prepared.
TEST(TArquivoTemporarioTest, TheFolderIsPrivateAndUnsafeOnesAreRefused) {
  struct TCaso {
    const char* Nome;
    std::function<void(const fs::path& APasta, const fs::path& ARaiz)> Preparar;
    int Erro;  // 0: the file is made
    bool SoRoot = false;
  };
  const TCaso casos[] = {
      {"missing: created", [](const fs::path&, const fs::path&) {}, 0},
      {"ours but open to others: tightened",
       [](const fs::path& APasta, const fs::path&) {
         fs::create_directory(APasta);
         ::chmod(APasta.c_str(), 0777);
       },
       0},
      {"a symbolic link to a folder: refused",
       [](const fs::path& APasta, const fs::path& ARaiz) {
         fs::create_directory(ARaiz / "alvo");
         fs::create_directory_symlink(ARaiz / "alvo", APasta);
       },
       ENOTDIR},
      {"a file: refused",
       [](const fs::path& APasta, const fs::path&) { std::ofstream(APasta) << "x"; }, ENOTDIR},
      {"another user's: refused",
       [](const fs::path& APasta, const fs::path&) {
         fs::create_directory(APasta);
         ::chmod(APasta.c_str(), 0700);
         ASSERT_EQ(::chown(APasta.c_str(), 65534, 65534), 0);
       },
       EPERM, true},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    if (caso.SoRoot && ::geteuid() != 0) continue;
    TPastaTeste pasta;
    caso.Preparar(pasta.Trabalhos(), pasta.Raiz());
    TArquivoTemporario arquivo;
    int erro = 0;
    const bool criado = arquivo.Criar(erro);
    if (caso.Erro != 0) {
      EXPECT_FALSE(criado);
      EXPECT_EQ(erro, caso.Erro);
      if (fs::is_directory(pasta.Raiz() / "alvo")) {
        EXPECT_TRUE(fs::is_empty(pasta.Raiz() / "alvo"));
      }
      continue;
    }
    ASSERT_TRUE(criado) << erro;
    EXPECT_EQ(Modo(pasta.Trabalhos()), 0700);
    const std::string dados = BytesSequenciais(100000);
    ASSERT_TRUE(arquivo.Gravar(dados.data(), dados.size(), erro)) << erro;
    // Unnamed: nothing in the folder for anyone to open, nothing left after a
    // crash.
    EXPECT_TRUE(fs::is_empty(pasta.Trabalhos()));
    std::string lido(dados.size(), '\0');
    ASSERT_EQ(arquivo.Ler(0, lido.data(), lido.size(), erro), static_cast<long>(dados.size()));
    EXPECT_EQ(lido, dados);
  }
}

#endif

// A job stays in memory up to the limit and moves to a file beyond it; either
// way its bytes come back whole and in order, in pieces no larger than
// TAMANHO_PEDACO.
TEST(TBufferTrabalhoTest, JobsBeyondTheLimitMoveToAFileAndComeBackInOrder) {
  constexpr size_t LIMITE = 64 * 1024;
  constexpr size_t PEDACO = TBufferTrabalho::TAMANHO_PEDACO;
  struct TCaso {
    size_t Tamanho;
    bool EmArquivo;
    size_t Pedacos;
  };
  const TCaso casos[] = {
      {1000, false, 1},
      {LIMITE, false, 1},
      {LIMITE + 1, true, 1},
      {2 * PEDACO + 3, true, 3},
  };
  TPastaTeste pasta;
  const size_t limiteAnterior = LimiteMemoriaTrabalho();
  DefinirLimiteMemoriaTrabalho(LIMITE);
  TBufferTrabalho trabalho;  // one buffer, job after job, as a connection uses it
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Tamanho);
    const std::string dados = BytesSequenciais(caso.Tamanho);
    for (size_t i = 0; i < dados.size(); i += 7001) {
      const size_t n = std::min<size_t>(7001, dados.size() - i);
      ASSERT_EQ(trabalho.Acrescentar(reinterpret_cast<const unsigned char*>(dados.data()) + i, n),
                TBufferTrabalho::TAcrescimo::Ok);
    }
    EXPECT_EQ(trabalho.Tamanho(), caso.Tamanho);
    EXPECT_EQ(trabalho.EmArquivo(), caso.EmArquivo);
    std::string lido;
    size_t pedacos = 0;
    EXPECT_EQ(trabalho.Percorrer([&](std::span<const unsigned char> APedaco) {
      ++pedacos;
      EXPECT_LE(APedaco.size(), std::max(PEDACO, LIMITE));
      lido.append(reinterpret_cast<const char*>(APedaco.data()), APedaco.size());
      return true;
    }),
              TBufferTrabalho::TPercurso::Ok);
    EXPECT_EQ(pedacos, caso.Pedacos);
    EXPECT_TRUE(lido == dados);
    // A refusing writer stops the hand-over at its first piece.
    pedacos = 0;
    EXPECT_EQ(trabalho.Percorrer([&](std::span<const unsigned char>) { return ++pedacos > 1; }),
              TBufferTrabalho::TPercurso::Recusado);
    EXPECT_EQ(pedacos, 1u);
    trabalho.Liberar();
    EXPECT_EQ(trabalho.Tamanho(), 0u);
    EXPECT_FALSE(trabalho.EmArquivo());
  }
  EXPECT_TRUE(fs::is_empty(pasta.Trabalhos()));
  DefinirLimiteMemoriaTrabalho(limiteAnterior);
}

}  // namespace
}  // namespace spoolhub
