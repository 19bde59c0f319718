#include "base/erro_sistema.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace spoolhub {
namespace {

struct TCaso {
  int Codigo;
  const char* Palavras;
};

#ifdef _WIN32
// Portuguese whatever language Windows speaks.
const TCaso kCasos[] = {
    {ERROR_DIRECTORY, "Não é uma pasta"},
    {ERROR_ACCESS_DENIED, "Permissão negada"},
    {ERROR_DISK_FULL, "Sem espaço em disco"},
    {1295, "A cota de disco do usuário acabou"},
    {ERROR_WRITE_PROTECT, "Disco protegido contra gravação"},
};
#else
// Portuguese whatever the C library's locale; two codes of one kind read
// alike only where they mean the same to the user.
const TCaso kCasos[] = {
    {ENOTDIR, "Não é uma pasta"},
    {EACCES, "Permissão negada"},
    {ENOSPC, "Sem espaço em disco"},
    {EDQUOT, "A cota de disco do usuário acabou"},
    {EROFS, "Sistema de arquivos somente leitura"},
};
#endif

TEST(DescreverErroSistema, WordsEachCodeOnceInPortugueseWithItsNumber) {
  for (const TCaso& caso : kCasos) {
    const std::string esperado =
        std::string(caso.Palavras) + " (" + std::to_string(caso.Codigo) + ")";
    EXPECT_EQ(DescreverErroSistema(caso.Codigo), esperado);
    // std::system_error's text is the same words after its context.
    const std::system_error erro(caso.Codigo, CategoriaErroSistema(), "Não foi possível gravar X");
    EXPECT_EQ(std::string(erro.what()), "Não foi possível gravar X: " + esperado);
    EXPECT_EQ(std::error_code(caso.Codigo, CategoriaErroSistema()).message(), esperado);
  }
}

TEST(DescreverErroSistema, ACodeWithoutWordsStillSaysItIsTheSystemsAndWhichOne) {
  const int codigo = 987654;
  const std::string texto = DescreverErroSistema(codigo);
  EXPECT_TRUE(texto.ends_with(" (987654)")) << texto;
  EXPECT_GT(texto.size(), std::string(" (987654)").size()) << texto;
}

#ifndef _WIN32
TEST(CategoriaErroSistema, CodesCompareEqualToTheStandardConditions) {
  EXPECT_EQ(std::error_code(ENOTDIR, CategoriaErroSistema()), std::errc::not_a_directory);
  EXPECT_EQ(std::error_code(ENOSPC, CategoriaErroSistema()), std::errc::no_space_on_device);
  EXPECT_NE(std::error_code(ENOTDIR, CategoriaErroSistema()), std::errc::permission_denied);
  try {
    LancarErroSistema(EACCES, "Contexto");
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EACCES);
    EXPECT_EQ(&e.code().category(), &CategoriaErroSistema());
    return;
  }
  ADD_FAILURE() << "LancarErroSistema returned";
}
#endif

}  // namespace
}  // namespace spoolhub
