#include "shell/autostart.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "base/executable_path.h"
#include "shell/desktop_entry.h"
#include "shell/shell_test_support.h"

namespace spoolhub {
namespace {

using teste::Existe;
using teste::LerEntradaDesktop;
using teste::SepararExec;

// A folder path a desktop must not mangle: blanks, both quotes, $, %,
// backslashes, backticks, shell operators and non-ASCII letters.
const std::string kPastaHostil =
    "pasta com 'aspas' \"duplas\" $HOME %f %% back\\slash `id` ação;&|<>*?#()~";

/// An empty account: HOME and XDG_CONFIG_HOME in a fresh folder.
class AtalhoInicializacao : public ::testing::Test {
 protected:
  teste::TPastaTemporaria FTmp;
  std::string FHome = FTmp.Caminho() + "/home";
  std::string FConfig = FTmp.Caminho() + "/config dir";
  teste::TVariavelAmbiente FVarHome{"HOME", FHome.c_str()};
  teste::TVariavelAmbiente FVarConfig{"XDG_CONFIG_HOME", FConfig.c_str()};
  std::string FPasta = FConfig + "/autostart";
  std::string FArquivo = FPasta + "/Spoolhub.desktop";
};

TEST_F(AtalhoInicializacao, PastaSegueXdgConfigHomeSoQuandoAbsoluto) {
  struct TCaso {
    const char* Valor;
    std::string Esperada;
  };
  const TCaso casos[] = {
      {nullptr, FHome + "/.config/autostart"},
      {"", FHome + "/.config/autostart"},
      {"relativo/cfg", FHome + "/.config/autostart"},
      {"/x/y/", "/x/y/autostart"},
      {"/x/y", "/x/y/autostart"},
  };
  for (const auto& caso : casos) {
    teste::TVariavelAmbiente var("XDG_CONFIG_HOME", caso.Valor);
    EXPECT_EQ(PastaInicializacao(), caso.Esperada) << (caso.Valor ? caso.Valor : "(unset)");
  }
  teste::TVariavelAmbiente semHome("HOME", nullptr);
  teste::TVariavelAmbiente semConfig("XDG_CONFIG_HOME", nullptr);
  // Falls back to the account database rather than a relative path.
  EXPECT_EQ(PastaInicializacao().rfind('/', 0), 0u);
}

TEST_F(AtalhoInicializacao, CriaPastaEEntradaParaOExecutavel) {
  ASSERT_FALSE(Existe(FConfig));
  const std::string alvo = CaminhoExecutavel();
  ASSERT_FALSE(alvo.empty());

  CriarAtalhoInicializacao("Spoolhub", alvo);

  struct stat info {};
  ASSERT_EQ(::stat(FPasta.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(teste::NomesNaPasta(FPasta), std::vector<std::string>{"Spoolhub.desktop"});
  EXPECT_EQ(teste::LerArquivo(FArquivo).rfind("[Desktop Entry]\n", 0), 0u);
  const auto chaves = LerEntradaDesktop(FArquivo);
  EXPECT_EQ(chaves.at("Type"), "Application");
  EXPECT_EQ(chaves.at("Name"), "Spoolhub");
  EXPECT_EQ(SepararExec(chaves.at("Exec")), std::vector<std::string>{alvo});
}

TEST_F(AtalhoInicializacao, SubstituiEntradaExistenteSemSobras) {
  CriarAtalhoInicializacao("Spoolhub", "/opt/antigo/spoolhub");
  CriarAtalhoInicializacao("Spoolhub", "/opt/novo/spoolhub");

  EXPECT_EQ(teste::NomesNaPasta(FPasta), std::vector<std::string>{"Spoolhub.desktop"});
  EXPECT_EQ(SepararExec(LerEntradaDesktop(FArquivo).at("Exec")),
            std::vector<std::string>{"/opt/novo/spoolhub"});
}

TEST_F(AtalhoInicializacao, RemoveSoAPropriaEntradaENaoFalhaSemEla) {
  CriarAtalhoInicializacao("Spoolhub", "/opt/spoolhub");
  teste::GravarArquivo(FPasta + "/outro.desktop", "[Desktop Entry]\n");

  RemoverAtalhoInicializacao("Spoolhub");
  EXPECT_FALSE(Existe(FArquivo));
  EXPECT_NO_THROW(RemoverAtalhoInicializacao("Spoolhub"));
  EXPECT_EQ(teste::NomesNaPasta(FPasta), std::vector<std::string>{"outro.desktop"});

  // A fresh account without the folder at all.
  teste::TVariavelAmbiente vazio("XDG_CONFIG_HOME", (FTmp.Caminho() + "/nada").c_str());
  EXPECT_NO_THROW(RemoverAtalhoInicializacao("Spoolhub"));
  EXPECT_FALSE(Existe(FTmp.Caminho() + "/nada"));
}

TEST_F(AtalhoInicializacao, RecusaArgumentosInvalidosEFalhaDeGravacao) {
  EXPECT_THROW(CriarAtalhoInicializacao("Spoolhub", "relativo/spoolhub"), std::invalid_argument);
  EXPECT_THROW(CriarAtalhoInicializacao("Spoolhub", ""), std::invalid_argument);
  EXPECT_THROW(CriarAtalhoInicializacao("../fora", "/opt/spoolhub"), std::invalid_argument);
  EXPECT_THROW(CriarAtalhoInicializacao("", "/opt/spoolhub"), std::invalid_argument);
  EXPECT_THROW(CriarAtalhoInicializacao("Spoolhub", "/opt/\x01/spoolhub"), std::invalid_argument);
  EXPECT_FALSE(Existe(FConfig));

  // A plain file where the configuration folder should be: the write fails
  // loudly instead of leaving the box ticked with no entry behind it.
  teste::GravarArquivo(FTmp.Caminho() + "/arquivo", "x");
  teste::TVariavelAmbiente ruim("XDG_CONFIG_HOME", (FTmp.Caminho() + "/arquivo").c_str());
  EXPECT_THROW(CriarAtalhoInicializacao("Spoolhub", "/opt/spoolhub"), std::system_error);
}

TEST(CitarArgumentoExec, DesktopDevolveExatamenteOArgumento) {
  const std::string casos[] = {
      "/usr/bin/spoolhub",
      "/a b/c",
      "/aspas\"duplas\"",
      "/aspa'simples",
      "/$HOME/${x}",
      "/100% pronto %f %U %%",
      "/barra\\invertida\\\\",
      "/crase `id` $(id)",
      "/tab\there",
      "/nova\nlinha\r",
      "/ação/çã/日本",
      "/;&|<>~*?#()=[]",
      " /começa com espaço",
  };
  for (const auto& caso : casos) {
    const std::string linha = "Exec=" + CitarArgumentoExec(caso) + "\n";
    EXPECT_EQ(linha.find('\n'), linha.size() - 1) << "raw line break in " << caso;
    teste::TPastaTemporaria tmp;
    teste::GravarArquivo(tmp.Caminho() + "/e.desktop", "[Desktop Entry]\n" + linha);
    EXPECT_EQ(SepararExec(LerEntradaDesktop(tmp.Caminho() + "/e.desktop").at("Exec")),
              std::vector<std::string>{caso});
  }
  EXPECT_THROW(CitarArgumentoExec("/x\x7f"), std::invalid_argument);
  EXPECT_THROW(CitarArgumentoExec("/x\xff"), std::invalid_argument);
  EXPECT_THROW(CitarArgumentoExec("/x\xc3"), std::invalid_argument);      // truncated
  EXPECT_THROW(CitarArgumentoExec("/x\xc0\xaf"), std::invalid_argument);  // overlong '/'
  EXPECT_THROW(CitarArgumentoExec("/x\xed\xa0\x80"), std::invalid_argument);  // surrogate
}

/// A probe program at a hostile path that records how it was started.
class LancamentoDoAtalho : public AtalhoInicializacao {
 protected:
  // Places the probe as APasta/ANome and the entry that starts it.
  void PrepararSonda(const std::string& APasta, const std::string& ANome) {
    const std::string pasta = FTmp.Caminho() + "/" + APasta;
    ASSERT_EQ(::mkdir(pasta.c_str(), 0755), 0);
    FSonda = pasta + "/" + ANome;
    teste::GravarArquivo(FSonda,
                         "#!/bin/sh\n"
                         "printf '%s\\0' \"$0\" \"$#\" > \"$SPOOLHUB_SONDA.tmp\"\n"
                         "mv \"$SPOOLHUB_SONDA.tmp\" \"$SPOOLHUB_SONDA\"\n",
                         0755);
    CriarAtalhoInicializacao("Spoolhub", FSonda);
  }

  // Checks that the probe itself ran, with no arguments.
  void ConferirSonda() {
    ASSERT_TRUE(teste::EsperarArquivo(FRegistro)) << "the entry did not start the program";
    EXPECT_EQ(teste::SepararNul(teste::LerArquivo(FRegistro)),
              (std::vector<std::string>{FSonda, "0"}));
  }

  std::string FSonda;
  std::string FRegistro = FTmp.Caminho() + "/registro";
  teste::TVariavelAmbiente FVarSonda{"SPOOLHUB_SONDA", FRegistro.c_str()};
};

// Runs AArgs and waits for it, bounded.
int Executar(const std::vector<std::string>& AArgs) {
  std::vector<char*> argv;
  for (const auto& arg : AArgs) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  for (int i = 0; i < 2000; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST_F(LancamentoDoAtalho, ExecSeparadoComoODesktopIniciaOPrograma) {
  PrepararSonda(kPastaHostil, "sonda $x %% 'a' \"b\".sh");
  EXPECT_EQ(Executar(SepararExec(LerEntradaDesktop(FArquivo).at("Exec"))), 0);
  ConferirSonda();
}

TEST_F(LancamentoDoAtalho, GioLaunchIniciaOPrograma) {
  if (::access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "gio (libglib2.0-bin) not installed";
  // GLib checks that the program exists before it turns %% into %, so it
  // refuses any program path holding a percent sign; everything else counts.
  std::string pasta = kPastaHostil;
  std::erase(pasta, '%');
  PrepararSonda(pasta, "sonda $x 'a' \"b\" `id` back\\slash.sh");
  EXPECT_EQ(Executar({"/usr/bin/gio", "launch", FArquivo}), 0);
  ConferirSonda();
}

}  // namespace
}  // namespace spoolhub
