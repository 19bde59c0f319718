#include "ui/falha_gravacao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <filesystem>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "engine/fake_spooler.h"
#include "tests/support/base_test_support.h"
#include "ui/fake_principal_view.h"
#include "ui/principal.h"
#endif

namespace spoolhub {
namespace {

// Which explanation each situation gets.
TEST(FalhaGravacao, ExplanationFollowsTheCause) {
  TSituacaoGravacao base;
  base.Usuario = "ana";
  base.Pasta = "/var/lib/spoolhub";
  base.PastaGravavel = false;
  base.Grupo = "spoolhub";
  base.GrupoExiste = true;
  struct TCaso {
    const char* Nome;
    bool Gravavel, Empacotado, GrupoExiste, NoSistema, NaSessao;
    std::vector<std::string> Contem;
  } casos[] = {
      {"writable: another cause", true, true, true, false, false, {}},
      {"packaged, not a member",
       false,
       true,
       true,
       false,
       false,
       {"grupo \"spoolhub\"", "sudo adduser ana spoolhub", "saia da sessão e entre novamente"}},
      {"packaged, member since this session began",
       false,
       true,
       true,
       true,
       false,
       {"já pertence ao grupo \"spoolhub\"", "Saia da sessão e entre novamente"}},
      {"packaged, member, folder still closed",
       false,
       true,
       true,
       true,
       true,
       {"não tem permissão para gravar na pasta /var/lib/spoolhub"}},
      {"packaged, no such group",
       false,
       true,
       false,
       false,
       false,
       {"não tem permissão para gravar na pasta /var/lib/spoolhub"}},
      {"elsewhere",
       false,
       false,
       false,
       false,
       false,
       {"O seu usuário (ana) não tem permissão para gravar na pasta /var/lib/spoolhub",
        "copie o Spoolhub para uma pasta sua"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    TSituacaoGravacao s = base;
    s.PastaGravavel = c.Gravavel;
    s.Empacotado = c.Empacotado;
    s.GrupoExiste = c.GrupoExiste;
    s.MembroNoSistema = c.NoSistema;
    s.MembroNaSessao = c.NaSessao;
    const std::string texto = ExplicarFalhaGravacao(s);
    EXPECT_EQ(texto.empty(), c.Contem.empty()) << texto;
    for (const std::string& parte : c.Contem)
      EXPECT_NE(texto.find(parte), std::string::npos) << texto;
  }
}

#ifndef _WIN32
/// What a user without the right to write saw: the error of "Adicionar" and
/// the one at the end after "Fechar" → "Sim".
struct TErros {
  std::string Adicionar;
  std::string Fim;
};

// Runs the window's commands on AIni in a child process without the right
// to write: as root the child becomes "nobody"; any other user is kept out by
// the folders' modes. The child exits at once, so nothing else of this
// process runs in it.
TErros ComoUsuarioSemPermissao(const std::string& AIni, const TLayoutPacote& APacote) {
  const std::string lido = teste::ComoUsuarioSemPrivilegios([&] {
    std::string saida;
    {
      TMainThread::Bind();
      auto spooler = std::make_shared<TFakeSpooler>();
      spooler->ListaImpressoras = {"Cozinha"};
      TConfigManager config(AIni);
      TFakePrincipalView view;
      TAmbientePrincipal ambiente;
      ambiente.Spooler = spooler;
      ambiente.PastasFirewall = "/nonexistent";
      ambiente.Pacote = APacote;
      TfrmPrincipal form(view, config, ambiente);
      form.FormCreate();
      view.Texts[TControle::edtPorta] = "9100";
      try {
        form.btnAdicionarImpClick();
      } catch (const std::exception& e) {
        saida += e.what();
      }
      saida += '\x1e';
      view.Answer = true;
      form.Action1Execute();
      try {
        form.FormDestroy();
      } catch (const std::exception& e) {
        saida += e.what();
      }
    }
    return saida;
  });
  const size_t separador = lido.find('\x1e');
  if (separador == std::string::npos) return {lido, ""};
  return {lido.substr(0, separador), lido.substr(separador + 1)};
}

// "Adicionar" and the end both keep the store's text and explain below it:
// in the package's layout, to join the group and log in again; elsewhere,
// that the folder is not writable for this user.
TEST(FalhaGravacao, AUserWithoutTheRightToWriteIsToldWhatToDo) {
  teste::TPastaTemporaria raiz;
  ::chmod(raiz.Caminho().c_str(), 0755);  // "nobody" must reach the folders
  const group* grupoRoot = ::getgrgid(0);
  ASSERT_NE(grupoRoot, nullptr);
  const std::string grupo = grupoRoot->gr_name;  // not one of the child's groups
  struct TCaso {
    const char* Pasta;
    bool Empacotado;
    std::string Explicacao;
  } casos[] = {
      {"pacote", true, "Somente os membros do grupo \"" + grupo + "\""},
      {"comum", false, "não tem permissão para gravar na pasta " + raiz.Caminho("comum")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Pasta);
    const std::string pasta = raiz.Caminho(c.Pasta);
    std::filesystem::create_directory(pasta);
    ASSERT_EQ(::chmod(pasta.c_str(), 0555), 0);
    const std::string ini = pasta + "/spoolhub.ini";
    TLayoutPacote pacote;
    pacote.Pastas = {c.Empacotado ? pasta : "/nonexistent/spoolhub"};
    pacote.Grupo = grupo;
    const TErros erros = ComoUsuarioSemPermissao(ini, pacote);
    for (const std::string& erro : {erros.Adicionar, erros.Fim}) {
      EXPECT_EQ(erro.rfind("Unable to write to " + ini + "\n\n", 0), 0u) << erro;
      EXPECT_NE(erro.find(c.Explicacao), std::string::npos) << erro;
    }
    EXPECT_FALSE(std::filesystem::exists(ini));
  }
}
#endif  // _WIN32

}  // namespace
}  // namespace spoolhub
