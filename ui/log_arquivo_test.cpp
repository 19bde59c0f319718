// The window's log file: its lines reach spoolhub.log beside the
// configuration, and the next start shows the last of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "engine/fake_spooler.h"
#include "tests/support/base_test_support.h"
#include "ui/fake_principal_view.h"
#include "ui/principal.h"

namespace spoolhub {
namespace {

// A mapping, so that start-up writes no first-use advice.
constexpr const char* kIni = "[Impressora_0]\nPorta=9100\nNomeImpressora=Cozinha\nAtivo=0\n";

std::vector<std::string> Linhas(const std::string& ATexto) {
  std::vector<std::string> linhas;
  size_t pos = 0;
  for (size_t fim; (fim = ATexto.find('\n', pos)) != std::string::npos; pos = fim + 1)
    linhas.push_back(ATexto.substr(pos, fim - pos));
  if (pos < ATexto.size()) linhas.push_back(ATexto.substr(pos));
  return linhas;
}

std::vector<std::string> Ultimas(const std::vector<std::string>& ALinhas, size_t AQuantidade) {
  return {ALinhas.end() - static_cast<std::ptrdiff_t>(std::min(AQuantidade, ALinhas.size())),
          ALinhas.end()};
}

size_t Contar(const std::vector<std::string>& ALinhas, const std::string& ATexto) {
  return static_cast<size_t>(std::count_if(ALinhas.begin(), ALinhas.end(), [&](const auto& l) {
    return l.find(ATexto) != std::string::npos;
  }));
}

// One run of the window program on AIni: start-up, AAcao, the end.
struct TExecucao {
  std::vector<std::string> Tela;     // what the log page showed at the end
  std::vector<std::string> Espelho;  // the lines logged in this run
  std::vector<std::string> Erros;
  std::string Titulo;
  std::string ErroAoSalvar;  // FormDestroy's, where the folder is missing
};

TExecucao Executar(const std::string& AIni, const std::function<void(TfrmPrincipal&)>& AAcao) {
  TExecucao execucao;
  TMainThread::Bind();
  {
    TConfigManager config(AIni);
    TFakePrincipalView view;
    TAmbientePrincipal ambiente;
    auto spooler = std::make_shared<TFakeSpooler>();
    spooler->ListaImpressoras = {"Cozinha"};
    ambiente.Spooler = spooler;
    TfrmPrincipal form(view, config, ambiente);
    form.DefinirEspelhoLog([&](const std::string& ALinha) {
      for (const std::string& l : Linhas(ALinha)) execucao.Espelho.push_back(l);
    });
    form.FormCreate();
    AAcao(form);
    try {
      form.FormDestroy();
    } catch (const std::exception& e) {
      execucao.ErroAoSalvar = e.what();
    }
    execucao.Tela = view.Log;
    execucao.Erros = view.Errors;
    execucao.Titulo = view.Caption;
  }
  TMainThread::Close();
  return execucao;
}

TEST(PrincipalArquivoLog, LinesReachTheFileAndTheNextStartShowsTheLastOnesUnderASeparator) {
  teste::TPastaTemporaria pasta;
  const std::string ini = pasta.Caminho("spoolhub.ini");
  const std::string log = pasta.Caminho(kArquivoLogJanela);
  teste::GravarArquivo(ini, kIni);

  const TExecucao primeira = Executar(ini, [](TfrmPrincipal& AForm) {
    AForm.AdicionarLog("[Porta 9100] Cliente conectado");
    AForm.AdicionarLog("uma mensagem\nem duas linhas");
    for (int i = 0; i < 120; ++i) AForm.AdicionarLog("linha " + std::to_string(i));
  });
  // Nothing before it: the page shows this run alone, and the file holds
  // exactly what the page showed.
  EXPECT_EQ(primeira.Tela, primeira.Espelho);
  EXPECT_EQ(Linhas(teste::LerArquivo(log)), primeira.Tela);
  EXPECT_EQ(Contar(primeira.Tela, "em duas linhas"), 1u);

  const TExecucao segunda =
      Executar(ini, [](TfrmPrincipal& AForm) { AForm.AdicionarLog("segunda execução"); });
  std::vector<std::string> esperada = {kInicioExecucaoAnterior};
  for (const std::string& l : Ultimas(primeira.Tela, kLinhasExecucaoAnterior))
    esperada.push_back(l);
  esperada.emplace_back(kInicioExecucaoAtual);
  for (const std::string& l : segunda.Espelho) esperada.push_back(l);
  EXPECT_EQ(segunda.Tela, esperada);
  ASSERT_FALSE(segunda.Espelho.empty());
  EXPECT_NE(segunda.Espelho.back().find(" - segunda execução"), std::string::npos);

  // The previous run's lines are shown, not written again; the separators
  // are the page's alone.
  std::vector<std::string> arquivo = primeira.Tela;
  arquivo.insert(arquivo.end(), segunda.Espelho.begin(), segunda.Espelho.end());
  EXPECT_EQ(Linhas(teste::LerArquivo(log)), arquivo);
}

// The file shows when the program was not running: its first line of a run
// says it started, its last that it ended (once, after the jobs' wait).
TEST(PrincipalArquivoLog, ARunBeginsAndEndsWithTheProgramsOwnLines) {
  teste::TPastaTemporaria pasta;
  const std::string ini = pasta.Caminho("spoolhub.ini");
  teste::GravarArquivo(ini, kIni);
  TMainThread::Bind();
  {
    TConfigManager config(ini);
    TFakePrincipalView view;
    TAmbientePrincipal ambiente;
    auto spooler = std::make_shared<TFakeSpooler>();
    spooler->ListaImpressoras = {"Cozinha"};
    ambiente.Spooler = spooler;
    TfrmPrincipal form(view, config, ambiente);
    form.FormCreate();
    form.AdicionarLog("no meio");
    form.FormDestroy();
    EXPECT_TRUE(form.AguardarTrabalhos(std::chrono::seconds(1)));
    EXPECT_TRUE(form.AguardarTrabalhos(std::chrono::seconds(1)));
  }
  TMainThread::Close();
  const std::vector<std::string> linhas =
      Linhas(teste::LerArquivo(pasta.Caminho(kArquivoLogJanela)));
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_TRUE(linhas[0].ends_with(std::string(" - ") + kProgramaIniciado)) << linhas[0];
  EXPECT_TRUE(linhas[1].ends_with(" - no meio")) << linhas[1];
  EXPECT_TRUE(linhas[2].ends_with(std::string(" - ") + kProgramaEncerrado)) << linhas[2];
}

TEST(PrincipalArquivoLog, APreviousRunThatEndedInTheOlderFileIsShownFromIt) {
  teste::TPastaTemporaria pasta;
  const std::string ini = pasta.Caminho("spoolhub.ini");
  const std::string log = pasta.Caminho(kArquivoLogJanela);
  teste::GravarArquivo(ini, kIni);
  std::string antigas, recentes;
  for (int i = 0; i < 80; ++i) antigas += "antiga " + std::to_string(i) + "\n";
  for (int i = 0; i < 30; ++i) recentes += "recente " + std::to_string(i) + "\n";
  teste::GravarArquivo(log + ".1", antigas);
  teste::GravarArquivo(log, recentes);

  const TExecucao execucao = Executar(ini, [](TfrmPrincipal&) {});
  ASSERT_GE(execucao.Tela.size(), kLinhasExecucaoAnterior + 2);
  std::vector<std::string> esperada = Ultimas(Linhas(antigas), kLinhasExecucaoAnterior - 30);
  for (const std::string& l : Linhas(recentes)) esperada.push_back(l);
  EXPECT_EQ(execucao.Tela.front(), kInicioExecucaoAnterior);
  EXPECT_EQ(std::vector<std::string>(execucao.Tela.begin() + 1,
                                     execucao.Tela.begin() + 1 + kLinhasExecucaoAnterior),
            esperada);
  EXPECT_EQ(execucao.Tela[kLinhasExecucaoAnterior + 1], kInicioExecucaoAtual);
}

// A log file that cannot be opened is said once in the log; start-up goes
// to its end and the window's log works as before.
TEST(PrincipalArquivoLog, AFileThatCannotBeOpenedCostsOneLineAndNothingElse) {
  teste::TPastaTemporaria pasta;
  struct TCaso {
    const char* Nome;
    std::string Ini;
  };
  std::vector<TCaso> casos = {
      {"a folder in its place", pasta.Caminho("pasta-no-lugar/spoolhub.ini")},
      {"no folder", pasta.Caminho("nao-existe/spoolhub.ini")},
  };
  std::filesystem::create_directories(pasta.Caminho("pasta-no-lugar/spoolhub.log"));
  teste::GravarArquivo(pasta.Caminho("pasta-no-lugar/spoolhub.ini"), kIni);
#ifndef _WIN32
  // A link in the log's place: neither read as the previous run nor written.
  const std::string alvo = pasta.Caminho("alheio.txt");
  teste::GravarArquivo(alvo, "01/01/2026 00:00:00 - alheio\n");
  std::filesystem::create_directories(pasta.Caminho("link-no-lugar"));
  teste::GravarArquivo(pasta.Caminho("link-no-lugar/spoolhub.ini"), kIni);
  ASSERT_EQ(::symlink(alvo.c_str(), pasta.Caminho("link-no-lugar/spoolhub.log").c_str()), 0);
  casos.push_back({"a link in its place", pasta.Caminho("link-no-lugar/spoolhub.ini")});
#endif
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const TExecucao execucao =
        Executar(caso.Ini, [](TfrmPrincipal& AForm) { AForm.AdicionarLog("depois"); });
    EXPECT_EQ(Contar(execucao.Tela, "Não foi possível abrir o arquivo de log "), 1u);
    EXPECT_EQ(Contar(execucao.Tela, kInicioExecucaoAnterior), 0u);
    EXPECT_TRUE(execucao.Erros.empty());
    EXPECT_EQ(execucao.Titulo, "Spoolhub");  // start-up went to its end
    ASSERT_FALSE(execucao.Tela.empty());
    EXPECT_NE(execucao.Tela.back().find(" - depois"), std::string::npos);
  }
#ifndef _WIN32
  EXPECT_EQ(teste::LerArquivo(alvo), "01/01/2026 00:00:00 - alheio\n");
#endif
}

#ifndef _WIN32
// As the package installs it: the program reaches its configuration through a
// link in a folder it may not write; the log goes beside the file itself.
TEST(PrincipalArquivoLog, AConfigurationReachedThroughALinkKeepsTheLogBesideTheFile) {
  teste::TPastaTemporaria pasta;
  std::filesystem::create_directories(pasta.Caminho("dados"));
  std::filesystem::create_directories(pasta.Caminho("programa"));
  teste::GravarArquivo(pasta.Caminho("dados/spoolhub.ini"), kIni);
  ASSERT_EQ(::symlink(pasta.Caminho("dados/spoolhub.ini").c_str(),
                      pasta.Caminho("programa/spoolhub.ini").c_str()),
            0);
  const TExecucao execucao = Executar(pasta.Caminho("programa/spoolhub.ini"),
                                      [](TfrmPrincipal& AForm) { AForm.AdicionarLog("aqui"); });
  EXPECT_EQ(Linhas(teste::LerArquivo(pasta.Caminho("dados/spoolhub.log"))), execucao.Tela);
  EXPECT_FALSE(std::filesystem::exists(pasta.Caminho("programa/spoolhub.log")));
}
#endif

}  // namespace
}  // namespace spoolhub
