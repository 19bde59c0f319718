#include "engine/job_buffer.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

#include "tests/support/engine_test_support.h"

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
    const TCriacaoArquivo criacao = arquivo.Criar(pasta.PastaTrabalhos());
    const bool criado = criacao.Criado();
    int erro = criacao.Erro;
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
  TOrcamentoMemoria orcamento(16 * 1024 * 1024);
  // One buffer, job after job, as a connection uses it.
  TBufferTrabalho trabalho(orcamento, LIMITE, pasta.PastaTrabalhos());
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
}

// All jobs together keep at most the budget in memory: a job whose growth
// does not fit moves to its file at once, below its own limit, and memory
// comes back to the budget when a job moves to its file or is dropped.
TEST(TBufferTrabalhoTest, JobsShareOneMemoryBudgetAndMoveToFilesPastIt) {
  constexpr size_t ORCAMENTO = 512 * 1024;
  TPastaTeste pasta;
  TOrcamentoMemoria orcamento(ORCAMENTO);
  const std::string dados = BytesSequenciais(300 * 1024);
  auto encher = [&](TBufferTrabalho& ATrabalho) {
    for (size_t i = 0; i < dados.size(); i += 4096)
      ASSERT_EQ(ATrabalho.Acrescentar(reinterpret_cast<const unsigned char*>(dados.data()) + i,
                                      std::min<size_t>(4096, dados.size() - i)),
                TBufferTrabalho::TAcrescimo::Ok);
  };
  auto conteudo = [](const TBufferTrabalho& ATrabalho) {
    std::string lido;
    ATrabalho.Percorrer([&](std::span<const unsigned char> APedaco) {
      lido.append(reinterpret_cast<const char*>(APedaco.data()), APedaco.size());
      return true;
    });
    return lido;
  };
  {
    const size_t limite = 4 * 1024 * 1024;
    TBufferTrabalho a(orcamento, limite, pasta.PastaTrabalhos());
    TBufferTrabalho b(orcamento, limite, pasta.PastaTrabalhos());
    TBufferTrabalho c(orcamento, limite, pasta.PastaTrabalhos());
    encher(a);
    EXPECT_FALSE(a.EmArquivo());
    encher(b);  // 600 KiB do not fit a budget of 512 KiB
    EXPECT_TRUE(b.EmArquivo());
    EXPECT_LE(orcamento.EmUso(), ORCAMENTO);
    EXPECT_GE(orcamento.EmUso(), dados.size()) << "a's memory is not counted";
    EXPECT_TRUE(conteudo(a) == dados);
    EXPECT_TRUE(conteudo(b) == dados);
    a.Liberar();
    b.Liberar();
    EXPECT_EQ(orcamento.EmUso(), 0u) << "memory did not come back to the budget";
    encher(c);  // the budget is whole again
    EXPECT_FALSE(c.EmArquivo());
    EXPECT_TRUE(conteudo(c) == dados);
  }
  EXPECT_EQ(orcamento.EmUso(), 0u) << "a destroyed job kept its share";
  EXPECT_TRUE(pasta.Vazia());
}

// A job past the largest size, or one whose file would leave less than the
// free-space reserve, is refused with its own outcome and leaves no file.
TEST(TBufferTrabalhoTest, LimitsOfAJobRefuseItWithTheirOwnOutcome) {
  using TAcrescimo = TBufferTrabalho::TAcrescimo;
  TPastaTeste pasta;
  TOrcamentoMemoria orcamento(1024 * 1024);
  const std::string pedaco = BytesSequenciais(600);
  const auto* bytes = reinterpret_cast<const unsigned char*>(pedaco.data());
  const struct {
    const char* Nome;
    size_t LimiteMemoria;
    TLimitesTrabalho Limites;
    TAcrescimo Segundo;  // of two pieces of 600 bytes
  } casos[] = {
      {"within every limit", 4096, {2000, 0}, TAcrescimo::Ok},
      {"past the largest job, in memory", 4096, {1000, 0}, TAcrescimo::GrandeDemais},
      {"past the largest job, in a file", 100, {1000, 0}, TAcrescimo::GrandeDemais},
      {"a file below the disk's reserve",
       1000,
       {UINT64_MAX, UINT64_MAX / 4},
       TAcrescimo::AbaixoReservaDisco},
      {"a file within the disk's reserve", 1000, {UINT64_MAX, 1}, TAcrescimo::Ok},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TBufferTrabalho trabalho(orcamento, caso.LimiteMemoria, pasta.PastaTrabalhos(), caso.Limites);
    ASSERT_EQ(trabalho.Acrescentar(bytes, pedaco.size()), TAcrescimo::Ok);
    EXPECT_EQ(trabalho.Acrescentar(bytes, pedaco.size()), caso.Segundo);
    trabalho.Liberar();
    EXPECT_TRUE(pasta.Vazia());
  }
  EXPECT_EQ(orcamento.EmUso(), 0u);
}

// An eighth of the budget is kept for tickets: large jobs cannot take it, and
// a ticket that finds even that taken asks for room once before it goes to a
// file.
TEST(TBufferTrabalhoTest, TicketsHaveAReserveOfTheBudgetAndAskForRoom) {
  constexpr size_t ORCAMENTO = 64 * 1024;
  TOrcamentoMemoria orcamento(ORCAMENTO);
  ASSERT_TRUE(orcamento.Reservar(ORCAMENTO - ORCAMENTO / 8));
  EXPECT_FALSE(orcamento.Reservar(1)) << "a large job took the reserve";
  ASSERT_TRUE(orcamento.Reservar(ORCAMENTO / 8, true));
  EXPECT_FALSE(orcamento.Reservar(1, true));

  TPastaTeste pasta;
  int pedidos = 0;
  TBufferTrabalho ticket(orcamento, 1024 * 1024, pasta.PastaTrabalhos(), {}, [&] {
    ++pedidos;
    orcamento.Devolver(ORCAMENTO / 8);  // a slow connection gave its memory back
    return true;
  });
  const std::string dados = BytesSequenciais(1000);
  ASSERT_EQ(ticket.Acrescentar(reinterpret_cast<const unsigned char*>(dados.data()), dados.size()),
            TBufferTrabalho::TAcrescimo::Ok);
  EXPECT_EQ(pedidos, 1);
  EXPECT_FALSE(ticket.EmArquivo()) << "the room made was not used";
  ticket.Liberar();
  orcamento.Devolver(ORCAMENTO - ORCAMENTO / 8);
  EXPECT_EQ(orcamento.EmUso(), 0u);
}

}  // namespace
}  // namespace spoolhub
