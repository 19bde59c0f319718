#include "base/log_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/texto_win32.h"
#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

std::string Linha(int ANumero) {
  char texto[80];
  std::snprintf(texto, sizeof texto, "17/12/2026 10:00:00 - [Porta 9100] linha %04d de teste\n",
                ANumero);
  return texto;
}

bool Existe(const std::string& ACaminho) {
  return ::GetFileAttributesW(Utf16(ACaminho).c_str()) != INVALID_FILE_ATTRIBUTES;
}

class LogRotativo : public ::testing::Test {
 protected:
  teste::TPastaTemporaria FPasta;
  std::string FLog = FPasta.Caminho() + "\\spoolhub-service.log";
  std::string Numerado(int ANumero) const { return FLog + "." + std::to_string(ANumero); }
};

TEST_F(LogRotativo, KeepsTheNewestLinesWholeInOrderWithinTheLimit) {
  constexpr uint64_t kLimite = 1000;
  constexpr int kGuardados = 3;
  std::vector<std::string> escritas;
  {
    TArquivoLogRotativo log(FLog, kLimite, kGuardados);
    ASSERT_TRUE(log.Abrir());
    for (int i = 0; i < 200; ++i) {
      escritas.push_back(Linha(i));
      log.Escrever(escritas.back());
    }
  }
  EXPECT_FALSE(Existe(Numerado(kGuardados + 1)));
  // Oldest first: NAME.3, NAME.2, NAME.1, NAME.
  std::string juntos;
  for (int numero = kGuardados; numero >= 0; --numero) {
    const std::string arquivo = numero == 0 ? FLog : Numerado(numero);
    SCOPED_TRACE(arquivo);
    ASSERT_TRUE(Existe(arquivo));
    const std::string conteudo = teste::LerArquivo(arquivo);
    EXPECT_LE(conteudo.size(), kLimite);
    ASSERT_FALSE(conteudo.empty());
    EXPECT_EQ(conteudo.back(), '\n');  // no line cut between two files
    // Full files hold as many whole lines as fit.
    if (numero > 0) {
      EXPECT_GT(conteudo.size() + escritas[0].size(), kLimite);
    }
    juntos += conteudo;
  }
  std::string ultimas;
  for (size_t i = escritas.size() - juntos.size() / escritas[0].size(); i < escritas.size(); ++i)
    ultimas += escritas[i];
  EXPECT_EQ(juntos, ultimas);
}

TEST_F(LogRotativo, ReopeningAppendsAndCountsWhatIsThere) {
  const std::string linha = Linha(1);
  {
    TArquivoLogRotativo log(FLog, linha.size() * 3, 2);
    ASSERT_TRUE(log.Abrir());
    log.Escrever(linha);
    log.Escrever(linha);
  }
  TArquivoLogRotativo log(FLog, linha.size() * 3, 2);
  ASSERT_TRUE(log.Abrir());
  log.Escrever(linha);
  EXPECT_EQ(teste::LerArquivo(FLog), linha + linha + linha);
  EXPECT_FALSE(Existe(Numerado(1)));
  log.Escrever(Linha(2));  // would pass the limit: a new file first
  EXPECT_EQ(teste::LerArquivo(Numerado(1)), linha + linha + linha);
  EXPECT_EQ(teste::LerArquivo(FLog), Linha(2));
}

// A reader that holds the log without letting it be renamed (sharing no
// deletion) loses the log no line: appending goes on past the limit.
TEST_F(LogRotativo, ALogHeldOpenByAnotherProgramKeepsEveryLine) {
  const std::string linha = Linha(1);
  TArquivoLogRotativo log(FLog, linha.size() * 2, 2);
  ASSERT_TRUE(log.Abrir());
  log.Escrever(linha);
  const HANDLE leitor =
      ::CreateFileW(Utf16(FLog).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(leitor, INVALID_HANDLE_VALUE);
  for (int i = 2; i <= 4; ++i) log.Escrever(Linha(i));
  ::CloseHandle(leitor);
  EXPECT_EQ(teste::LerArquivo(FLog), Linha(1) + Linha(2) + Linha(3) + Linha(4));
  EXPECT_FALSE(Existe(Numerado(1)));
  // Free again: the files move on once another limit's worth has come
  // since the try that failed (at line 3).
  log.Escrever(Linha(5));
  EXPECT_EQ(teste::LerArquivo(Numerado(1)), Linha(1) + Linha(2) + Linha(3) + Linha(4));
  EXPECT_EQ(teste::LerArquivo(FLog), Linha(5));
}

// A file planted in the log's place under another name (a hard link to a file
// the service may write and its folder's users may not) is never written.
TEST_F(LogRotativo, AHardLinkInItsPlaceIsMovedAsideNotWrittenThrough) {
  const std::string alheio = FPasta.Caminho() + "\\alheio.txt";
  teste::GravarArquivo(alheio, "intocado\n");
  ASSERT_TRUE(::CreateHardLinkW(Utf16(FLog).c_str(), Utf16(alheio).c_str(), nullptr));
  EXPECT_TRUE(UltimasLinhasLog(FLog, 10).empty());  // nor read back as the log

  TArquivoLogRotativo log(FLog);
  ASSERT_TRUE(log.Abrir());
  log.Escrever(Linha(1));
  EXPECT_EQ(teste::LerArquivo(alheio), "intocado\n");
  EXPECT_EQ(teste::LerArquivo(FLog), Linha(1));
  EXPECT_EQ(teste::LerArquivo(Numerado(1)), "intocado\n");
}

TEST_F(LogRotativo, ASymbolicLinkInItsPlaceIsMovedAsideNotFollowed) {
  const std::string alheio = FPasta.Caminho() + "\\alheio.txt";
  teste::GravarArquivo(alheio, "intocado\n");
  // Unprivileged creation needs Windows' developer mode; Wine 8 reports
  // success and makes nothing. Either way there is nothing to test then.
  ::CreateSymbolicLinkW(Utf16(FLog).c_str(), Utf16(alheio).c_str(),
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD atributos = ::GetFileAttributesW(Utf16(FLog).c_str());
  if (atributos == INVALID_FILE_ATTRIBUTES || (atributos & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    GTEST_SKIP() << "no symbolic link could be made here";

  TArquivoLogRotativo log(FLog);
  ASSERT_TRUE(log.Abrir());
  log.Escrever(Linha(1));
  EXPECT_EQ(teste::LerArquivo(alheio), "intocado\n");
  EXPECT_EQ(teste::LerArquivo(FLog), Linha(1));
}

TEST_F(LogRotativo, AFolderThatCannotBeWrittenIsReported) {
  TArquivoLogRotativo log(FPasta.Caminho() + "\\nao-existe\\spoolhub-service.log");
  EXPECT_FALSE(log.Abrir());
  EXPECT_EQ(log.Erro(), static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace spoolhub
