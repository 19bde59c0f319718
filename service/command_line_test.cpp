#include "service/command_line.h"

#include <gtest/gtest.h>

namespace spoolhub {
namespace {

using TAcao = TLinhaComando::TAcao;

struct TCaso {
  std::vector<std::string> Args;
  TAcao Acao;
  std::string ArquivoConfig;
  std::string Modo;
  std::string Erro;  // empty: understood
  std::string PastaLog = {};
};

// The platform modes of the Windows service; on Linux none is given.
const std::vector<std::string> kModosWindows = {"--service", "--install", "--uninstall"};
const std::vector<std::string> kPastasWindows = {"--log-dir"};

TEST(LinhaComando, ReadsEachFormAndRefusesTheRest) {
  const TCaso casos[] = {
      {{}, TAcao::Servir, "", "", ""},
      {{"--help"}, TAcao::Ajuda, "", "", ""},
      {{"-h"}, TAcao::Ajuda, "", "", ""},
      {{"--version"}, TAcao::Versao, "", "", ""},
      {{"--version", "--help"}, TAcao::Ajuda, "", "", ""},
      {{"--config", "/etc/x.ini"}, TAcao::Servir, "/etc/x.ini", "", ""},
      {{"--config=/etc/x.ini"}, TAcao::Servir, "/etc/x.ini", "", ""},
      {{"--config", "./-x.ini"}, TAcao::Servir, "./-x.ini", "", ""},
      {{"--config", "C:\\Impressão\\a b.ini", "--install"},
       TAcao::Servir,
       "C:\\Impressão\\a b.ini",
       "--install",
       ""},
      {{"--service"}, TAcao::Servir, "", "--service", ""},
      {{"--service", "--log-dir", "C:\\Dados\\Logs", "--config=C:\\Dados\\s.ini"},
       TAcao::Servir,
       "C:\\Dados\\s.ini",
       "--service",
       "",
       "C:\\Dados\\Logs"},
      {{"--log-dir=L"}, TAcao::Servir, "", "", "", "L"},
      // Refused, with the first fault named.
      {{"--config"}, TAcao::Servir, "", "", "a opção --config exige o caminho de um arquivo"},
      {{"--config="}, TAcao::Servir, "", "", "a opção --config exige o caminho de um arquivo"},
      {{"--config", "--help"},
       TAcao::Servir,
       "",
       "",
       "a opção --config exige o caminho de um arquivo"},
      {{"--config", "a", "--config", "b"},
       TAcao::Servir,
       "",
       "",
       "a opção --config foi dada mais de uma vez"},
      {{"--log-dir"}, TAcao::Servir, "", "", "a opção --log-dir exige o caminho de uma pasta"},
      {{"--log-dir", "a", "--log-dir=b"},
       TAcao::Servir,
       "",
       "",
       "a opção --log-dir foi dada mais de uma vez"},
      {{"--bogus", "--help"}, TAcao::Servir, "", "", "opção desconhecida: --bogus"},
      {{"--help", "-x"}, TAcao::Servir, "", "", "opção desconhecida: -x"},
      {{"spoolhub.ini"}, TAcao::Servir, "", "", "argumento inesperado: spoolhub.ini"},
      {{"--install", "--service"},
       TAcao::Servir,
       "",
       "",
       "as opções --install e --service não podem ser usadas juntas"},
  };
  for (const TCaso& caso : casos) {
    std::string nome;
    for (const auto& arg : caso.Args) nome += "[" + arg + "]";
    SCOPED_TRACE(nome);
    const TLinhaComando linha = LerLinhaComando(caso.Args, kModosWindows, kPastasWindows);
    EXPECT_EQ(linha.Erro, caso.Erro);
    if (!caso.Erro.empty()) continue;
    EXPECT_EQ(linha.Acao, caso.Acao);
    EXPECT_EQ(linha.ArquivoConfig, caso.ArquivoConfig);
    EXPECT_EQ(linha.Modo, caso.Modo);
    const auto pasta = linha.Pastas.find("--log-dir");
    EXPECT_EQ(pasta == linha.Pastas.end() ? "" : pasta->second, caso.PastaLog);
  }
}

TEST(LinhaComando, PlatformModesAreUnknownWhereNotOffered) {
  EXPECT_EQ(LerLinhaComando({"--service"}, {}).Erro, "opção desconhecida: --service");
  EXPECT_EQ(LerLinhaComando({"--log-dir", "x"}, {}).Erro, "opção desconhecida: --log-dir");
}

TEST(LinhaComando, HintAndVersionAreOneLineEach) {
  EXPECT_EQ(DicaUso("opção desconhecida: --x"),
            "spoolhub-service: opção desconhecida: --x (veja spoolhub-service --help)");
  EXPECT_EQ(TextoVersao(), std::string("spoolhub-service ") + SPOOLHUB_VERSAO);
}

}  // namespace
}  // namespace spoolhub
