#include "base/marca_servico.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

// The mark is seen by any path to the file, only while it is held, and only
// for that file's configuration; a second service cannot take it.
TEST(MarcaServico, SeenWhileHeldByAnyPathToTheFile) {
  teste::TPastaTemporaria pasta;
  std::filesystem::create_directories(std::filesystem::u8path(pasta.Caminho("a/b")));
  std::filesystem::create_directories(std::filesystem::u8path(pasta.Caminho("outra")));
  const std::string ini = pasta.Caminho("a/b/spoolhub.ini");
  teste::GravarArquivo(ini, "[Geral]\n");
  const std::string outroCaminho = pasta.Caminho("a/../a/./b/spoolhub.ini");
  const std::string outra = pasta.Caminho("outra/spoolhub.ini");

  EXPECT_FALSE(TMarcaServico::Presente(ini));
  {
    TMarcaServico marca(ini);
    ASSERT_TRUE(marca.Marcada());
    EXPECT_TRUE(TMarcaServico::Presente(ini));
    EXPECT_TRUE(TMarcaServico::Presente(outroCaminho));
    EXPECT_FALSE(TMarcaServico::Presente(outra));
    // A look does not take the mark away, nor make a second one possible.
    EXPECT_TRUE(TMarcaServico::Presente(ini));
    TMarcaServico segunda(outroCaminho);
    EXPECT_FALSE(segunda.Marcada());
    EXPECT_TRUE(TMarcaServico::Presente(ini));
  }
  EXPECT_FALSE(TMarcaServico::Presente(ini));
#ifndef _WIN32
  // Through a link, as the package's /opt/spoolhub/spoolhub.ini.
  const std::string link = pasta.Caminho("outra/link.ini");
  std::filesystem::create_symlink(std::filesystem::u8path(ini), std::filesystem::u8path(link));
  TMarcaServico marca(link);
  ASSERT_TRUE(marca.Marcada());
  EXPECT_TRUE(TMarcaServico::Presente(ini));
#endif
}

}  // namespace
}  // namespace spoolhub
