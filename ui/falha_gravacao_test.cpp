#include "ui/falha_gravacao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <chrono>
#include <filesystem>
#include <sstream>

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
/// What a user without the right to write saw, field by field.
struct TVisto {
  std::string Log, Perguntas, Mensagens, Erros, PortaDigitada, Chamada;
  size_t Linhas = 0;
};

// Stand-ins: pkexec records its argument vector in the folder "registro"
// beside it and runs the rest, as pkexec would; gpasswd succeeds.
constexpr const char* kPkexec = R"sh(#!/bin/sh
printf '%s\0' "$0" "$@" > "$(dirname "$0")/registro/chamada"
exec "$@"
)sh";
constexpr const char* kGpasswd = "#!/bin/sh\nexit 0\n";

// Runs start-up, "Adicionar" of port 9100 and the end on AIni in a child
// process without the right to write: as root the child becomes "nobody";
// any other user is kept out by the folders' modes. The user answers every
// question with AAceitar. The child exits at once, so nothing else of this
// process runs in it.
TVisto ComoUsuarioSemPermissao(const std::string& AIni, const TLayoutPacote& APacote,
                               const std::string& AProgramas, bool AAceitar) {
  const std::string lido = teste::ComoUsuarioSemPrivilegios([&] {
    std::string saida;
    {
      TMainThread::Bind();
      auto spooler = std::make_shared<TFakeSpooler>();
      spooler->ListaImpressoras = {"Cozinha"};
      TConfigManager config(AIni);
      TFakePrincipalView view;
      view.Answer = AAceitar;
      TAmbientePrincipal ambiente;
      ambiente.Spooler = spooler;
      ambiente.PastasFirewall = "/nonexistent";
      ambiente.PastasGrupo = AProgramas;
      ambiente.Pacote = APacote;
      TfrmPrincipal form(view, config, ambiente);
      form.FormCreate();
      form.AguardarListagem();
      view.Texts[TControle::edtPorta] = "9100";
      view.Texts[TControle::edtDescricao] = "Cozinha nova";
      try {
        form.btnAdicionarImpClick();
      } catch (const std::exception& e) {
        view.Errors.push_back(e.what());
      }
      // The outcome of a request to join the group comes as a hand-over.
      TMainThread::RunUntil(
          [&] {
            for (const std::string& l : view.Log)
              if (l.find("incluído no grupo") != std::string::npos) return true;
            return !AAceitar;
          },
          std::chrono::seconds(20));
      try {
        form.FormDestroy();
      } catch (const std::exception& e) {
        view.Errors.push_back(e.what());
      }
      auto juntar = [](const std::vector<std::string>& ALinhas) {
        std::string texto;
        for (const std::string& l : ALinhas) texto += l + "\n";
        return texto;
      };
      std::vector<std::string> perguntas;
      for (const auto& [texto, titulo] : view.Questions) perguntas.push_back(titulo + ": " + texto);
      saida = juntar(view.Log) + '\x1e' + juntar(perguntas) + '\x1e' + juntar(view.Messages) +
              '\x1e' + juntar(view.Errors) + '\x1e' + view.Texts[TControle::edtPorta] + '\x1e' +
              std::to_string(view.Rows.size());
    }
    return saida;
  });
  std::vector<std::string> campos(1);
  for (const char c : lido) {
    if (c == '\x1e') {
      campos.emplace_back();
    } else {
      campos.back() += c;
    }
  }
  if (campos.size() != 6) return {lido, {}, {}, {}, {}, {}, 0};
  return {campos[0], campos[1], campos[2], campos[3], campos[4], {}, std::stoul(campos[5])};
}

// The start says that the mappings are read-only for this user and why; in
// the package's layout it offers to join the group. "Adicionar" adds nothing,
// keeps what was typed and says so; the end has nothing to report. Accepted,
// the offer runs pkexec gpasswd -a USER GROUP and says to log in again.
TEST(FalhaGravacao, AReadOnlyConfigurationIsToldAtStartAndTheGroupOffered) {
  teste::TPastaTemporaria raiz;
  ::chmod(raiz.Caminho().c_str(), 0755);  // "nobody" must reach the folders
  const group* grupoRoot = ::getgrgid(0);
  ASSERT_NE(grupoRoot, nullptr);
  const std::string grupo = grupoRoot->gr_name;  // not one of the child's groups
  const std::string programas = raiz.Caminho("programas");
  std::filesystem::create_directories(programas + "/registro");
  teste::GravarArquivo(programas + "/pkexec", kPkexec);
  teste::GravarArquivo(programas + "/gpasswd", kGpasswd);
  ASSERT_EQ(::chmod(programas.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((programas + "/registro").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((programas + "/pkexec").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((programas + "/gpasswd").c_str(), 0755), 0);
  const std::string somenteLeitura =
      "As impressões cadastradas são somente leitura para o seu usuário";
  const std::string naoAdicionada = "A impressão da porta 9100 não foi adicionada.";
  struct TCaso {
    const char* Pasta;
    bool Empacotado;
    bool Aceitar;
    std::string Explicacao;
    int Perguntas;  // the offer at start and at "Adicionar"
    bool Incluido;
  } casos[] = {
      {"comum", false, false, "não tem permissão para gravar na pasta " + raiz.Caminho("comum"), 0,
       false},
      {"pacote-nao", true, false, "Somente os membros do grupo \"" + grupo + "\"", 2, false},
      {"pacote-sim", true, true, "Somente os membros do grupo \"" + grupo + "\"", 1, true},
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
    std::filesystem::remove(programas + "/registro/chamada");
    const TVisto visto = ComoUsuarioSemPermissao(ini, pacote, programas, c.Aceitar);
    EXPECT_NE(visto.Log.find(somenteLeitura + ": as alterações não poderão ser salvas. "),
              std::string::npos)
        << visto.Log;
    EXPECT_NE(visto.Log.find(c.Explicacao), std::string::npos) << visto.Log;
    EXPECT_EQ(visto.Erros, "");
    // Nothing typed is lost without a word: the fields keep it, a box says why.
    EXPECT_EQ(visto.PortaDigitada, "9100");
    EXPECT_EQ(visto.Linhas, 0u);
    const std::string ditos = visto.Perguntas + visto.Mensagens;
    EXPECT_NE(ditos.find(naoAdicionada), std::string::npos) << ditos;
    size_t perguntas = 0;
    for (size_t p = visto.Perguntas.find("Configuração somente leitura: "); p != std::string::npos;
         p = visto.Perguntas.find("Configuração somente leitura: ", p + 1))
      ++perguntas;
    EXPECT_EQ(perguntas, static_cast<size_t>(c.Perguntas)) << visto.Perguntas;
    if (c.Perguntas > 0) {
      EXPECT_NE(visto.Perguntas.find("Deseja incluir o seu usuário"), std::string::npos);
    }
    const bool chamou = std::filesystem::exists(programas + "/registro/chamada");
    EXPECT_EQ(chamou, c.Incluido);
    if (chamou) {
      std::vector<std::string> argv;
      std::istringstream campos(teste::LerArquivo(programas + "/registro/chamada"));
      for (std::string campo; std::getline(campos, campo, '\0');) argv.push_back(campo);
      ASSERT_EQ(argv.size(), 5u);
      EXPECT_EQ(argv[0], programas + "/pkexec");
      EXPECT_EQ(argv[1], programas + "/gpasswd");
      EXPECT_EQ(argv[2], "-a");
      EXPECT_NE(visto.Log.find("Pedindo a inclusão do usuário " + argv[3] + " no grupo"),
                std::string::npos);
      EXPECT_EQ(argv[4], grupo);
      EXPECT_NE(visto.Mensagens.find("Usuário " + argv[3] + " incluído no grupo \"" + grupo +
                                     "\". Saia da sessão e entre novamente"),
                std::string::npos)
          << visto.Mensagens;
    }
    EXPECT_FALSE(std::filesystem::exists(ini));
  }
}
#endif  // _WIN32

}  // namespace
}  // namespace spoolhub
