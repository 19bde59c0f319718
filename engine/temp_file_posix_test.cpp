// The jobs' folder on Linux: what the log says when it is refused, the user's
// own cache folder of the window program, and a file-size limit that drops
// only the job that outgrew it.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/erro_sistema.h"
#include "engine/client_thread.h"
#include "engine/fake_spooler.h"
#include "engine/mensagens.h"
#include "engine/spoolhub_manager.h"
#include "engine/temp_file.h"
#include "tests/support/engine_test_support.h"

namespace spoolhub {
namespace {

namespace fs = std::filesystem;
using namespace teste;

/// The log line of a job whose file could not be made in APasta.
struct TRecusa {
  bool Criado = false;
  std::string Linha;
};

TRecusa TentarCriar(const std::string& APasta) {
  TArquivoTemporario arquivo;
  const TCriacaoArquivo criacao = arquivo.Criar(APasta);
  if (criacao.Criado()) return {true, {}};
  return {false, mensagens::ErroGravarTrabalho(APasta, criacao.Erro, criacao.Recusa).Texto};
}

/// TentarCriar as nobody in a child process (the caller is root): what a
/// root process would show cannot be made as root, whose folder everything is.
TRecusa TentarCriarComoNinguem(const std::string& APasta) {
  const std::string texto = ComoUsuarioSemPrivilegios([&] {
    const TRecusa recusa = TentarCriar(APasta);
    return (recusa.Criado ? "1" : "0") + recusa.Linha;
  });
  if (texto.empty() || (texto[0] != '0' && texto[0] != '1')) {
    ADD_FAILURE() << "the child failed: " << texto;
    return {};
  }
  return {texto[0] == '1', texto.substr(1)};
}

// A refused folder is named in the log with what is wrong, whose it is and
// what to do, instead of a bare error number; nothing is written through it.
TEST(TPastaTrabalhosTest, ARefusedFolderIsExplainedWithWhoseItIsAndWhatToDo) {
  teste::TPastaTemporaria teste;
  const std::string raiz = teste.Caminho();
  ::chmod(raiz.c_str(), 0755);  // the other user of the last case must reach into it
  const std::string alvo = raiz + "/alvo";
  fs::create_directory(alvo);
  const passwd* registro = ::getpwuid(::geteuid());
  const std::string eu = registro ? registro->pw_name : "uid " + std::to_string(::geteuid());

  struct TCaso {
    const char* Nome;
    std::string Pasta;
    std::vector<std::string> Trechos;  // all of these appear in the line
  };
  const std::string link = raiz + "/link";
  fs::create_directory_symlink(alvo, link);
  const std::string quebrado = raiz + "/quebrado";
  fs::create_symlink(raiz + "/nada", quebrado);
  const std::string arquivo = raiz + "/arquivo";
  std::ofstream(arquivo) << "x";
  const std::string semPai = raiz + "/nao/existe";
  std::vector<TCaso> casos = {
      {"a link to a folder",
       link,
       {"é um link simbólico para " + alvo, "pertence ao usuário " + eu, "apague-o (rm " + link}},
      {"a link to nothing", quebrado, {"é um link simbólico", "rm " + quebrado}},
      {"a file", arquivo, {arquivo + " não é uma pasta", "apague-o (rm " + arquivo}},
      {"a folder whose parent is missing",
       semPai,
       {"não foi possível criar a pasta " + semPai, DescreverErroSistema(ENOENT)}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const TRecusa recusa = TentarCriar(caso.Pasta);
    ASSERT_FALSE(recusa.Criado);
    EXPECT_TRUE(recusa.Linha.starts_with("Erro ao gravar o trabalho em " + caso.Pasta + ": "))
        << recusa.Linha;
    EXPECT_NE(recusa.Linha.find("os trabalhos que precisarem desta pasta serão descartados"),
              std::string::npos)
        << recusa.Linha;
    for (const auto& trecho : caso.Trechos)
      EXPECT_NE(recusa.Linha.find(trecho), std::string::npos) << trecho << "\n" << recusa.Linha;
  }
  EXPECT_TRUE(fs::is_empty(alvo)) << "a file was made through the link";

  // Another user's folder, made before us at the folder's name.
  TRecusa alheia;
  std::string dono;
  std::string pasta;
  if (::geteuid() == 0) {
    pasta = raiz + "/de-root";
    ASSERT_EQ(::mkdir(pasta.c_str(), 0755), 0);
    dono = "root";
    alheia = TentarCriarComoNinguem(pasta);
  } else {
    // Any folder of root's; refused before anything in it could change.
    pasta = "/";
    dono = "root";
    alheia = TentarCriar(pasta);
  }
  ASSERT_FALSE(alheia.Criado);
  for (const std::string& trecho :
       {"a pasta " + pasta + " pertence ao usuário " + dono + ", não a ",
        std::string("peça ao administrador do computador que a apague (sudo rm -r ") + pasta})
    EXPECT_NE(alheia.Linha.find(trecho), std::string::npos) << trecho << "\n" << alheia.Linha;

  // Our own folder, open to others: closed to them, and used.
  const std::string aberta = raiz + "/aberta";
  ASSERT_EQ(::mkdir(aberta.c_str(), 0700), 0);
  ::chmod(aberta.c_str(), 0777);
  EXPECT_TRUE(TentarCriar(aberta).Criado);
  EXPECT_EQ(fs::status(aberta).permissions(), fs::perms::owner_all);
}

// The window program keeps large jobs in the user's own cache folder, which
// no other user can make first; a link planted there is refused all the same.
TEST(TPastaTrabalhosTest, TheWindowProgramUsesTheUsersOwnCacheFolder) {
  teste::TPastaTemporaria teste;
  const std::string casa = teste.Caminho("casa");
  // Each case below sets both; these put the test's own back at the end.
  const TVariavelAmbiente ambienteCasa("HOME", casa.c_str());
  const TVariavelAmbiente ambienteCache("XDG_CACHE_HOME", nullptr);
  fs::create_directory(casa);
  struct TCaso {
    const char* Nome;
    std::optional<std::string> Cache;  // XDG_CACHE_HOME
    std::string Esperada;
  };
  const TCaso casos[] = {
      {"XDG_CACHE_HOME set", teste.Caminho("xdg"), teste.Caminho("xdg") + "/spoolhub"},
      {"not set: ~/.cache", std::nullopt, casa + "/.cache/spoolhub"},
      {"relative: ignored, as XDG's rules say", "relativa", casa + "/.cache/spoolhub"},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    ::setenv("HOME", casa.c_str(), 1);
    if (caso.Cache)
      ::setenv("XDG_CACHE_HOME", caso.Cache->c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
    fs::remove_all(casa + "/.cache");
    EXPECT_EQ(PastaTrabalhosDoUsuario(), caso.Esperada);
    const std::string pasta = PrepararPastaTrabalhosDoUsuario();
    EXPECT_EQ(pasta, caso.Esperada);
    TArquivoTemporario arquivo;
    const TCriacaoArquivo criacao = arquivo.Criar(pasta);
    ASSERT_TRUE(criacao.Criado())
        << mensagens::ErroGravarTrabalho(pasta, criacao.Erro, criacao.Recusa).Texto;
    EXPECT_EQ(fs::status(caso.Esperada).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(fs::path(caso.Esperada).parent_path()).permissions(), fs::perms::owner_all)
        << "the cache folder made for it is open to others";
  }

  // Started with another user's home (sudo -E): nothing is made there, and
  // the jobs' folder stays the default (none is named).
  {
    std::string alheia;
    if (::geteuid() == 0) {
      alheia = teste.Caminho("alheia");
      fs::create_directory(alheia);
      ASSERT_EQ(::chown(alheia.c_str(), 65534, 65534), 0);
    } else {
      alheia = "/";  // root's, and never written to
    }
    for (const bool comXdg : {false, true}) {
      SCOPED_TRACE(comXdg ? "XDG_CACHE_HOME in another user's home" : "another user's home");
      ::setenv("HOME", alheia.c_str(), 1);
      if (comXdg)
        ::setenv("XDG_CACHE_HOME", (alheia + "/.cache").c_str(), 1);
      else
        ::unsetenv("XDG_CACHE_HOME");
      EXPECT_EQ(PrepararPastaTrabalhosDoUsuario(), "");
    }
    if (alheia != "/") {
      EXPECT_TRUE(fs::is_empty(alheia));
    }
    ::setenv("HOME", casa.c_str(), 1);
  }

  // A link in its place, to a folder someone else chose, is not followed.
  ::unsetenv("XDG_CACHE_HOME");
  const std::string planta = teste.Caminho("planta");
  fs::create_directory(planta);
  fs::remove_all(casa + "/.cache/spoolhub");
  fs::create_directory_symlink(planta, casa + "/.cache/spoolhub");
  const TRecusa recusa = TentarCriar(PrepararPastaTrabalhosDoUsuario());
  EXPECT_FALSE(recusa.Criado);
  EXPECT_NE(recusa.Linha.find("é um link simbólico"), std::string::npos) << recusa.Linha;
  EXPECT_TRUE(fs::is_empty(planta));
}

constexpr char FILHO_LIMITE[] = "SPOOLHUB_TESTE_LIMITE_ARQUIVO";

// A file-size limit (ulimit -f, LimitFSIZE=) must cost only the job that
// outgrows it: the program lives on and prints the next job. Run in a child
// process, since the signal at stake would end the test program itself.
TEST(TPastaTrabalhosTest, AFileSizeLimitDropsOnlyTheJobThatOutgrowsIt) {
  teste::TPastaTemporaria teste;
  const std::string saida = teste.Caminho("filho.txt");
  const pid_t filho = ::fork();
  if (filho == 0) {
    const int fd = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::setenv(FILHO_LIMITE, "1", 1);
    ::execl("/proc/self/exe", "spoolhub_engine_test", "--gtest_also_run_disabled_tests",
            "--gtest_filter=TPastaTrabalhosTest.DISABLED_FilhoComLimiteDeArquivo", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(filho, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(filho, &status, 0), filho);
  std::ifstream in(saida);
  const std::string relato{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << relato;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << relato;
}

// The child of the test above.
TEST(TPastaTrabalhosTest, DISABLED_FilhoComLimiteDeArquivo) {
  if (!std::getenv(FILHO_LIMITE))
    GTEST_SKIP() << "run by AFileSizeLimitDropsOnlyTheJobThatOutgrowsIt";
  TVinculo vinculo;
  TPastaTeste pasta;
  // As a service manager starts the program: the signal at its default.
  ::signal(SIGXFSZ, SIG_DFL);
  rlimit limite{};
  ::getrlimit(RLIMIT_FSIZE, &limite);
  limite.rlim_cur = 256 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);

  auto spooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste janela;
  TSpoolhubManager manager(TOpcoesEngine{.Spooler = spooler,
                                         .LimiteMemoriaTrabalho = 64 * 1024,
                                         .PastaTrabalhos = pasta.PastaTrabalhos()});
  manager.SetOnLog(janela.Log());
  const int32_t porta = PortaLivre();
  ASSERT_TRUE(manager.IniciarServidor(porta, "Cozinha"));
  ASSERT_TRUE(Esperar([&] { return !janela.Mensagens(porta).empty(); }));
  for (const std::string& dados : {BytesSequenciais(1024 * 1024), std::string("ticket\n")}) {
    const int antes = janela.Contar(porta, TTipoEvento::ClienteDesconectado);
    const TSocket fd = Conectar(porta);
    EnviarTudo(fd, dados);  // the server may close on the large job first
    FecharConexao(fd);
    ASSERT_TRUE(Esperar(
        [&] { return janela.Contar(porta, TTipoEvento::ClienteDesconectado) == antes + 1; }, 20s));
  }
  EXPECT_EQ(janela.Contar(porta, TTipoEvento::SemDiscoTrabalho), 1);
  const auto trabalhos = spooler->Trabalhos();
  ASSERT_EQ(trabalhos.size(), 1u);
  EXPECT_EQ(std::string(trabalhos[0].Dados.begin(), trabalhos[0].Dados.end()), "ticket\n");
  EXPECT_TRUE(manager.AguardarClientes(20s));
  EXPECT_TRUE(pasta.Vazia());
}

}  // namespace
}  // namespace spoolhub
