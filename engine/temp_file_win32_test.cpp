// The jobs' temporary files on Windows: private to the process while open,
// gone once closed, in folders whose names need UTF-16.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/texto_win32.h"
#include "engine/temp_file.h"
#include "tests/support/engine_test_support.h"

namespace spoolhub {
namespace {

namespace fs = std::filesystem;
using namespace teste;

// Gravar seeks to the end before every write, so the remaining 200000 bytes are appended even
// though the 100000-byte read moved the file pointer. The full read from offset 0 then returns all
// 300000 bytes in order.
TEST(TArquivoTemporarioWin32Test, NobodyElseOpensItAndItVanishesWhenClosed) {
  TPastaTeste pasta;
  // A folder name outside the ANSI code page's reach on many systems.
  const std::string trabalhos = pasta.Raiz().string() + "\\Impressão ção\\trabalhos";
  TArquivoTemporario arquivo;
  ASSERT_TRUE(arquivo.Criar(trabalhos).Criado());
  int erro = 0;
  const std::string dados = BytesSequenciais(300000);
  ASSERT_TRUE(arquivo.Gravar(dados.data(), 100000, erro)) << erro;
  std::string lido(100000, '\0');
  ASSERT_EQ(arquivo.Ler(0, lido.data(), lido.size(), erro), 100000L);
  // Writing after a read still appends.
  ASSERT_TRUE(arquivo.Gravar(dados.data() + 100000, dados.size() - 100000, erro)) << erro;
  lido.assign(dados.size(), '\0');
  ASSERT_EQ(arquivo.Ler(0, lido.data(), lido.size(), erro), static_cast<long>(dados.size()));
  EXPECT_TRUE(lido == dados);
  // Ler turns ERROR_HANDLE_EOF into 0, so a read that starts at the file's size returns 0 rather
  // than -1.
  EXPECT_EQ(arquivo.Ler(dados.size(), lido.data(), 10, erro), 0L) << "read past the end";

  // Utf16 gives the wide path, so the iterator lists the same folder that Criar made through the
  // wide API.
  const fs::path pastaLarga(Utf16(trabalhos));
  const std::vector<fs::path> arquivos{fs::directory_iterator(pastaLarga),
                                       fs::directory_iterator()};
  ASSERT_EQ(arquivos.size(), 1u);
  // Every sharing mode is requested. Criar opened the file with share mode 0, so this open must
  // fail while the job's handle is live.
  const HANDLE outro = ::CreateFileW(arquivos[0].c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(outro, INVALID_HANDLE_VALUE) << "another opener got at the job";
  if (outro != INVALID_HANDLE_VALUE) ::CloseHandle(outro);
  // Closing the handle triggers FILE_FLAG_DELETE_ON_CLOSE, so the folder should already be empty
  // here.
  arquivo.Fechar();
  EXPECT_TRUE(fs::is_empty(pastaLarga)) << "the job's file outlived it";
}

TEST(TArquivoTemporarioWin32Test, AFileInPlaceOfTheFolderIsRefused) {
  TPastaTeste pasta;
  // CriarPasta's attribute check turns a non-folder into ERROR_DIRECTORY. Criar then returns
  // before taking any handle, so the object is expected to stay closed.
  std::ofstream(pasta.Trabalhos()) << "x";
  TArquivoTemporario arquivo;
  const TCriacaoArquivo criacao = arquivo.Criar(pasta.PastaTrabalhos());
  EXPECT_FALSE(criacao.Criado());
  EXPECT_EQ(criacao.Erro, ERROR_DIRECTORY);
  EXPECT_FALSE(arquivo.Aberto());
}

}  // namespace
}  // namespace spoolhub
