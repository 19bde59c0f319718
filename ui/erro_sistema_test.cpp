// One system error reads the same wherever the program tells it: the durable
// write under the configuration's save and the autostart entry, the autostart
// entry's folder, the log file and the jobs' folder.
#include "base/erro_sistema.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <system_error>

#include "base/durable_file.h"
#include "base/log_file.h"
#include "engine/mensagens.h"
#include "engine/temp_file.h"
#include "shell/autostart.h"
#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

// What AAcao threw, or "" when it threw nothing.
std::string Lancado(const std::function<void()>& AAcao) {
  try {
    AAcao();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(ErroSistema, NotADirectoryReadsTheSameInEveryPlace) {
  teste::TPastaTemporaria pasta;
  // A plain file where each place expects a folder.
  const std::string arquivo = pasta.Caminho("arquivo");
  teste::GravarArquivo(arquivo, "x");
  teste::TVariavelAmbiente config("XDG_CONFIG_HOME", pasta.Caminho().c_str());
  teste::GravarArquivo(pasta.Caminho("autostart"), "x");

  const struct {
    const char* Lugar;
    std::function<std::string()> Texto;
  } lugares[] = {
      {"durable write",
       [&] { return Lancado([&] { SubstituirArquivoDuravel(arquivo + "/spoolhub.ini", "x"); }); }},
      {"autostart entry",
       [&] { return Lancado([] { CriarAtalhoInicializacao("Spoolhub", "/usr/bin/spoolhub"); }); }},
      {"log file",
       [&] {
         TArquivoLogRotativo log(arquivo + "/spoolhub.log");
         return log.Abrir() ? std::string() : log.Problema();
       }},
      {"jobs' folder",
       [&] {
         TArquivoTemporario temporario;
         const std::string trabalhos = arquivo + "/trabalhos";
         const TCriacaoArquivo criacao = temporario.Criar(trabalhos);
         return criacao.Criado()
                    ? std::string()
                    : mensagens::ErroGravarTrabalho(trabalhos, criacao.Erro, criacao.Recusa).Texto;
       }},
  };
  const std::string palavras = DescreverErroSistema(ENOTDIR);
  for (const auto& lugar : lugares) {
    SCOPED_TRACE(lugar.Lugar);
    const std::string texto = lugar.Texto();
    EXPECT_NE(texto.find(palavras), std::string::npos) << texto;
    EXPECT_EQ(texto.find("Not a directory"), std::string::npos) << texto;
  }
}

}  // namespace
}  // namespace spoolhub
