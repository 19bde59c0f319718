#include "base/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/erro_sistema.h"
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
  struct stat info;
  return ::lstat(ACaminho.c_str(), &info) == 0;
}

bool EhLink(const std::string& ACaminho) {
  struct stat info;
  return ::lstat(ACaminho.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The folders a log lives in: one only its user may write, and two that
// others may write too (the second sticky, as /tmp).
struct TPastaCaso {
  const char* Nome;
  mode_t Modo;
};
constexpr TPastaCaso kPastas[] = {{"own", 0700}, {"everyone's", 0777}, {"sticky", 01777}};

class LogRotativoPosix : public ::testing::Test {
 protected:
  teste::TPastaTemporaria FPasta;
  std::string FLog = FPasta.Caminho("spoolhub.log");
  std::string Numerado(int ANumero) const { return FLog + "." + std::to_string(ANumero); }
  void Modo(mode_t AModo) { ASSERT_EQ(::chmod(FPasta.Caminho().c_str(), AModo), 0); }
};

TEST_F(LogRotativoPosix, KeepsTheNewestLinesWholeInOrderWithinTheLimitInAnyFolder) {
  constexpr uint64_t kLimite = 1000;
  constexpr int kGuardados = 3;
  for (const TPastaCaso& pasta : kPastas) {
    SCOPED_TRACE(pasta.Nome);
    Modo(pasta.Modo);
    for (int numero = 0; numero <= kGuardados + 1; ++numero)
      ::unlink(numero == 0 ? FLog.c_str() : Numerado(numero).c_str());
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
    std::string juntos;  // oldest first: NAME.3, NAME.2, NAME.1, NAME
    for (int numero = kGuardados; numero >= 0; --numero) {
      const std::string arquivo = numero == 0 ? FLog : Numerado(numero);
      SCOPED_TRACE(arquivo);
      struct stat info;
      ASSERT_EQ(::lstat(arquivo.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_mode & 0037, 0u);  // neither written by the group nor seen by others
      const std::string conteudo = teste::LerArquivo(arquivo);
      EXPECT_LE(conteudo.size(), kLimite);
      ASSERT_FALSE(conteudo.empty());
      EXPECT_EQ(conteudo.back(), '\n');  // no line cut between two files
      if (numero > 0) {
        EXPECT_GT(conteudo.size() + escritas[0].size(), kLimite);  // full files are full
      }
      juntos += conteudo;
    }
    std::string ultimas;
    for (size_t i = escritas.size() - juntos.size() / escritas[0].size(); i < escritas.size(); ++i)
      ultimas += escritas[i];
    EXPECT_EQ(juntos, ultimas);
  }
}

TEST_F(LogRotativoPosix, ReopeningAppendsAndALongLineGetsAFileOfItsOwn) {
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

  const std::string longa(linha.size() * 5, 'x');
  log.Escrever(longa);
  log.Escrever(Linha(3));
  EXPECT_EQ(teste::LerArquivo(Numerado(2)), Linha(2));
  EXPECT_EQ(teste::LerArquivo(Numerado(1)), longa);
  EXPECT_EQ(teste::LerArquivo(FLog), Linha(3));
}

// Whatever someone put in the log's place is neither written through, nor
// moved, nor read back as the log, in a folder of one's own as in one that
// others may write.
TEST_F(LogRotativoPosix, AnythingButAPlainFileOfOursInItsPlaceIsLeftAlone) {
  teste::TPastaTemporaria fora;
  const std::string alvo = fora.Caminho("alvo.txt");
  const std::string alvoAusente = fora.Caminho("ausente.txt");
  const std::string vizinho = FPasta.Caminho("vizinho.txt");
  struct TCaso {
    const char* Nome;
    std::function<bool(const std::string&)> Plantar;  // false: cannot here
  };
  const TCaso casos[] = {
      {"symbolic link to a file",
       [&](const std::string& A) { return ::symlink(alvo.c_str(), A.c_str()) == 0; }},
      // O_CREAT through it would make the file it names.
      {"dangling symbolic link",
       [&](const std::string& A) { return ::symlink(alvoAusente.c_str(), A.c_str()) == 0; }},
      {"hard link", [&](const std::string& A) { return ::link(vizinho.c_str(), A.c_str()) == 0; }},
      {"pipe", [](const std::string& A) { return ::mkfifo(A.c_str(), 0600) == 0; }},
      {"folder", [](const std::string& A) { return ::mkdir(A.c_str(), 0700) == 0; }},
      {"another user's file",
       [](const std::string& A) {
         teste::GravarArquivo(A, Linha(7));
         return ::chown(A.c_str(), 65534, 65534) == 0;  // root only
       }},
  };
  for (const TPastaCaso& pasta : kPastas) {
    for (const TCaso& caso : casos) {
      SCOPED_TRACE(std::string(pasta.Nome) + " folder, " + caso.Nome);
      Modo(pasta.Modo);
      std::filesystem::remove_all(FLog);
      teste::GravarArquivo(alvo, Linha(1));
      teste::GravarArquivo(vizinho, Linha(2));
      if (!caso.Plantar(FLog)) {
        std::filesystem::remove_all(FLog);
        continue;  // e.g. chown without being root
      }
      struct stat antes;
      ASSERT_EQ(::lstat(FLog.c_str(), &antes), 0);

      TArquivoLogRotativo log(FLog);
      EXPECT_FALSE(log.Abrir());
      EXPECT_NE(log.Problema().find("link"), std::string::npos) << log.Problema();
      log.Escrever(Linha(3));
      EXPECT_EQ(teste::LerArquivo(alvo), Linha(1));
      EXPECT_FALSE(Existe(alvoAusente));
      EXPECT_EQ(teste::LerArquivo(vizinho), Linha(2));
      struct stat depois;
      ASSERT_EQ(::lstat(FLog.c_str(), &depois), 0);
      EXPECT_EQ(depois.st_ino, antes.st_ino);  // still there, not moved aside
      EXPECT_FALSE(Existe(Numerado(1)));
      EXPECT_TRUE(UltimasLinhasLog(FLog, 10).empty());
      std::filesystem::remove_all(FLog);
    }
  }
}

// Links that others plant among the old files: in a folder that others may
// write the files stay where they are until the link is gone (appending goes
// on); in one's own folder the rename moves the link itself. Never is the
// file a link names written, moved or deleted.
TEST_F(LogRotativoPosix, ALinkAmongTheOldFilesIsNeverFollowed) {
  teste::TPastaTemporaria fora;
  const std::string alvo = fora.Caminho("alvo.txt");
  const std::string linha = Linha(1);
  const uint64_t limite = linha.size() * 2;
  for (const TPastaCaso& pasta : kPastas) {
    SCOPED_TRACE(pasta.Nome);
    Modo(pasta.Modo);
    for (int numero = 0; numero <= 4; ++numero)
      ::unlink(numero == 0 ? FLog.c_str() : Numerado(numero).c_str());
    teste::GravarArquivo(alvo, "intocado\n");
    const bool deOutros = pasta.Modo != 0700;

    TArquivoLogRotativo log(FLog, limite, 3);
    ASSERT_TRUE(log.Abrir());
    for (int i = 1; i <= 4; ++i) log.Escrever(Linha(i));  // NAME.1 holds 1 and 2
    ASSERT_EQ(teste::LerArquivo(Numerado(1)), Linha(1) + Linha(2));
    ASSERT_EQ(::symlink(alvo.c_str(), Numerado(2).c_str()), 0);

    log.Escrever(Linha(5));
    const std::string aviso = log.TomarAviso();
    log.Escrever(Linha(6));
    log.Escrever(Linha(7));
    EXPECT_EQ(teste::LerArquivo(alvo), "intocado\n");
    if (deOutros) {
      // Said once, with what to do, and not again at the next failed try.
      EXPECT_EQ(aviso, "O arquivo de log " + FLog +
                           " não pôde ser rodado: entre ele e os antigos (spoolhub.log.1 a "
                           "spoolhub.log.3) há um link ou algo que não é um arquivo comum deste "
                           "usuário, numa pasta em que outros podem gravar; remova-o - ele "
                           "continuará crescendo além do limite de " +
                           std::to_string(limite) + " bytes até que isso seja corrigido");
      EXPECT_EQ(log.TomarAviso(), "");
      EXPECT_TRUE(EhLink(Numerado(2)));
      EXPECT_EQ(teste::LerArquivo(Numerado(1)), Linha(1) + Linha(2));
      EXPECT_EQ(teste::LerArquivo(FLog), Linha(3) + Linha(4) + Linha(5) + Linha(6) + Linha(7));
      ASSERT_EQ(::unlink(Numerado(2).c_str()), 0);
      // The next try comes another limit's worth after the skipped one (at
      // line 7).
      log.Escrever(Linha(8));
      log.Escrever(Linha(9));
      EXPECT_EQ(teste::LerArquivo(FLog), Linha(9));
      EXPECT_EQ(teste::LerArquivo(Numerado(1)),
                Linha(3) + Linha(4) + Linha(5) + Linha(6) + Linha(7) + Linha(8));
      EXPECT_EQ(teste::LerArquivo(Numerado(2)), Linha(1) + Linha(2));
      EXPECT_EQ(log.TomarAviso(), "");
    } else {
      EXPECT_EQ(aviso, "");
      // Moved twice (lines 5 and 7): NAME.2 went to NAME.3, then deleted;
      // the link's file stays.
      EXPECT_FALSE(EhLink(Numerado(2)) || EhLink(Numerado(3)));
      EXPECT_EQ(teste::LerArquivo(FLog), Linha(7));
      EXPECT_EQ(teste::LerArquivo(Numerado(1)), Linha(5) + Linha(6));
      EXPECT_EQ(teste::LerArquivo(Numerado(2)), Linha(3) + Linha(4));
      EXPECT_EQ(teste::LerArquivo(Numerado(3)), Linha(1) + Linha(2));
    }
    EXPECT_EQ(teste::LerArquivo(alvo), "intocado\n");
  }
}

// In a folder others may write, the log whose name was taken by another file
// (ours was renamed away, another put in its place) does not move that file.
TEST_F(LogRotativoPosix, AnotherFileUnderTheLogsNameIsNotMovedInAFolderOthersMayWrite) {
  Modo(0777);
  const std::string linha = Linha(1);
  TArquivoLogRotativo log(FLog, linha.size() * 2, 2);
  ASSERT_TRUE(log.Abrir());
  log.Escrever(Linha(1));
  ASSERT_EQ(::rename(FLog.c_str(), FPasta.Caminho("levado").c_str()), 0);
  teste::GravarArquivo(FLog, "outro\n");
  log.Escrever(Linha(2));
  log.Escrever(Linha(3));  // would move the files on
  EXPECT_EQ(teste::LerArquivo(FLog), "outro\n");
  EXPECT_FALSE(Existe(Numerado(1)));
  EXPECT_EQ(teste::LerArquivo(FPasta.Caminho("levado")), Linha(1) + Linha(2) + Linha(3));
}

TEST_F(LogRotativoPosix, AFolderThatCannotBeOpenedIsReported) {
  TArquivoLogRotativo log(FPasta.Caminho("nao-existe/spoolhub.log"));
  EXPECT_FALSE(log.Abrir());
  EXPECT_EQ(log.Erro(), static_cast<unsigned long>(ENOENT));
  EXPECT_EQ(log.Problema(), DescreverErroSistema(ENOENT));
  log.Escrever(Linha(1));  // nothing, and no crash
  EXPECT_FALSE(Existe(FPasta.Caminho("nao-existe")));
}

TEST_F(LogRotativoPosix, LastLinesComeFromTheLogAndItsPreviousFile) {
  auto linhas = [](int ADe, int AAte) {
    std::string texto;
    for (int i = ADe; i <= AAte; ++i) texto += Linha(i);
    return texto;
  };
  auto esperado = [](int ADe, int AAte) {
    std::vector<std::string> v;
    for (int i = ADe; i <= AAte; ++i) v.push_back(Linha(i).substr(0, Linha(i).size() - 1));
    return v;
  };
  struct TCaso {
    const char* Nome;
    std::string Anterior;  // NAME.1; empty: none
    std::string Atual;     // NAME; empty: none
    size_t Quantidade;
    std::vector<std::string> Esperado;
  };
  const TCaso casos[] = {
      {"enough in the log", linhas(1, 50), linhas(51, 80), 20, esperado(61, 80)},
      {"the rest from NAME.1", linhas(1, 50), linhas(51, 60), 20, esperado(41, 60)},
      {"only NAME.1", linhas(1, 50), "", 5, esperado(46, 50)},
      {"fewer than asked", linhas(1, 3), linhas(4, 5), 100, esperado(1, 5)},
      {"nothing", "", "", 100, {}},
      // Only the last 64 KiB are read; the line cut there is left out.
      {"a long log", "", linhas(1, 3000), 5000,
       esperado(3000 - static_cast<int>(65536 / Linha(1).size()) + 1, 3000)},
      {"line ends and control codes", "", "a\r\nb\x1b[2Jc\td\n\x7f", 10, {"a", "b?[2Jc\td", "?"}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    ::unlink(FLog.c_str());
    ::unlink(Numerado(1).c_str());
    if (!caso.Anterior.empty()) teste::GravarArquivo(Numerado(1), caso.Anterior);
    if (!caso.Atual.empty()) teste::GravarArquivo(FLog, caso.Atual);
    EXPECT_EQ(UltimasLinhasLog(FLog, caso.Quantidade), caso.Esperado);
  }
}

// The configuration's save refuses a link that someone else could have made
// (in a folder others may write, or owned by another user): the log does not
// follow it either, and stays beside it.
TEST(CaminhoAoLado, FollowsOnlyTheLinksTheSaveFollows) {
  struct TCaso {
    const char* Nome;
    mode_t ModoPrograma;  // the folder that holds the first link
    bool Segue;
  };
  const TCaso casos[] = {
      {"a folder only its owner may write", 0755, true},
      {"a folder its group may write", 0775, false},
      {"a folder everyone may write", 0777, false},
      {"a sticky folder everyone may write", 01777, false},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    teste::TPastaTemporaria pasta;
    std::filesystem::create_directory(pasta.Caminho("dados"));
    std::filesystem::create_directory(pasta.Caminho("programa"));
    ASSERT_EQ(::symlink(pasta.Caminho("dados/spoolhub.ini").c_str(),
                        pasta.Caminho("programa/spoolhub.ini").c_str()),
              0);
    ASSERT_EQ(::chmod(pasta.Caminho("programa").c_str(), caso.ModoPrograma), 0);
    EXPECT_EQ(CaminhoAoLado(pasta.Caminho("programa/spoolhub.ini"), "spoolhub.log"),
              pasta.Caminho(caso.Segue ? "dados/spoolhub.log" : "programa/spoolhub.log"));
  }
  // A link of another user, in a folder only root may write: planted, or
  // left by someone this user does not trust.
  if (::geteuid() == 0) {
    teste::TPastaTemporaria pasta;
    ASSERT_EQ(::symlink("/root/spoolhub.ini", pasta.Caminho("spoolhub.ini").c_str()), 0);
    ASSERT_EQ(::lchown(pasta.Caminho("spoolhub.ini").c_str(), 65534, 65534), 0);
    EXPECT_EQ(CaminhoAoLado(pasta.Caminho("spoolhub.ini"), "spoolhub.log"),
              pasta.Caminho("spoolhub.log"));
  }
}

TEST(CaminhoAoLado, FollowsTheLinksToTheFolderThatHoldsTheFile) {
  teste::TPastaTemporaria pasta;
  std::filesystem::create_directory(pasta.Caminho("dados"));
  std::filesystem::create_directory(pasta.Caminho("programa"));
  teste::GravarArquivo(pasta.Caminho("dados/spoolhub.ini"), "");
  ASSERT_EQ(::symlink("../dados/spoolhub.ini", pasta.Caminho("programa/ponte.ini").c_str()), 0);
  ASSERT_EQ(::symlink("ponte.ini", pasta.Caminho("programa/spoolhub.ini").c_str()), 0);
  ASSERT_EQ(::symlink(pasta.Caminho("dados/novo.ini").c_str(),
                      pasta.Caminho("programa/novo.ini").c_str()),
            0);
  EXPECT_EQ(CaminhoAoLado(pasta.Caminho("programa/spoolhub.ini"), "spoolhub.log"),
            pasta.Caminho("programa/../dados/spoolhub.log"));
  // A link to a file not made yet leads there as well.
  EXPECT_EQ(CaminhoAoLado(pasta.Caminho("programa/novo.ini"), "spoolhub.log"),
            pasta.Caminho("dados/spoolhub.log"));
  EXPECT_EQ(CaminhoAoLado(pasta.Caminho("dados/spoolhub.ini"), "spoolhub.log"),
            pasta.Caminho("dados/spoolhub.log"));
  EXPECT_EQ(CaminhoAoLado("spoolhub.ini", "spoolhub.log"), "spoolhub.log");
}

}  // namespace
}  // namespace spoolhub
