#include "service/command_line.h"

#include <algorithm>
#include <cstdio>

namespace spoolhub {

namespace {

constexpr char kOpcaoConfig[] = "--config";

}  // namespace

TLinhaComando LerLinhaComando(const std::vector<std::string>& AArgs,
                              const std::vector<std::string>& AModos) {
  TLinhaComando linha;
  bool ajuda = false;
  bool versao = false;
  bool temConfig = false;
  auto recusar = [&linha](std::string AErro) {
    if (linha.Erro.empty()) linha.Erro = std::move(AErro);
  };

  for (size_t i = 0; i < AArgs.size() && linha.Erro.empty(); ++i) {
    const std::string& arg = AArgs[i];
    if (arg == "--help" || arg == "-h") {
      ajuda = true;
    } else if (arg == "--version") {
      versao = true;
    } else if (arg == kOpcaoConfig || arg.rfind(std::string(kOpcaoConfig) + "=", 0) == 0) {
      std::string valor;
      if (arg == kOpcaoConfig) {
        if (i + 1 < AArgs.size()) valor = AArgs[++i];
      } else {
        valor = arg.substr(sizeof kOpcaoConfig);
      }
      // A path that looks like an option is far more often a forgotten one;
      // a file named so can still be given as ./-name.
      if (valor.empty() || valor[0] == '-')
        recusar("a opção --config exige o caminho de um arquivo");
      else if (temConfig)
        recusar("a opção --config foi dada mais de uma vez");
      temConfig = true;
      linha.ArquivoConfig = valor;
    } else if (std::find(AModos.begin(), AModos.end(), arg) != AModos.end()) {
      if (!linha.Modo.empty())
        recusar("as opções " + linha.Modo + " e " + arg + " não podem ser usadas juntas");
      linha.Modo = arg;
    } else if (!arg.empty() && arg[0] == '-') {
      recusar("opção desconhecida: " + arg);
    } else {
      recusar("argumento inesperado: " + arg);
    }
  }

  if (!linha.Erro.empty()) return linha;
  if (ajuda)
    linha.Acao = TLinhaComando::TAcao::Ajuda;
  else if (versao)
    linha.Acao = TLinhaComando::TAcao::Versao;
  return linha;
}

std::string DicaUso(const std::string& AErro) {
  return "spoolhub-service: " + AErro + " (veja spoolhub-service --help)";
}

std::string TextoVersao() { return std::string("spoolhub-service ") + SPOOLHUB_VERSAO; }

std::optional<int> ResponderLinhaComando(const TLinhaComando& ALinha, const char* AUso) {
  if (!ALinha.Erro.empty()) {
    std::fprintf(stderr, "%s\n", DicaUso(ALinha.Erro).c_str());
    return kUsoIncorreto;
  }
  switch (ALinha.Acao) {
    case TLinhaComando::TAcao::Ajuda:
      std::fputs(AUso, stdout);
      return 0;
    case TLinhaComando::TAcao::Versao:
      std::printf("%s\n", TextoVersao().c_str());
      return 0;
    case TLinhaComando::TAcao::Servir:
      break;
  }
  return std::nullopt;
}

}  // namespace spoolhub
