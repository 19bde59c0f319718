#include "service/command_line.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace spoolhub {

namespace {

const std::string kOpcaoConfig = "--config";

// The option of AArg ("--x" or "--x=..."): --config or one of AOpcoesPasta.
const std::string* OpcaoComValor(const std::string& AArg,
                                 const std::vector<std::string>& AOpcoesPasta) {
  auto e = [&AArg](const std::string& AOpcao) {
    return AArg == AOpcao || AArg.rfind(AOpcao + "=", 0) == 0;
  };
  if (e(kOpcaoConfig)) return &kOpcaoConfig;
  for (const std::string& opcao : AOpcoesPasta)
    if (e(opcao)) return &opcao;
  return nullptr;
}

}  // namespace

TLinhaComando LerLinhaComando(const std::vector<std::string>& AArgs,
                              const std::vector<std::string>& AModos,
                              const std::vector<std::string>& AOpcoesPasta) {
  TLinhaComando linha;
  bool ajuda = false;
  bool versao = false;
  std::set<std::string> vistas;
  auto recusar = [&linha](std::string AErro) {
    if (linha.Erro.empty()) linha.Erro = std::move(AErro);
  };

  for (size_t i = 0; i < AArgs.size() && linha.Erro.empty(); ++i) {
    const std::string& arg = AArgs[i];
    if (arg == "--help" || arg == "-h") {
      ajuda = true;
    } else if (arg == "--version") {
      versao = true;
    } else if (const std::string* opcao = OpcaoComValor(arg, AOpcoesPasta)) {
      std::string valor;
      if (arg == *opcao) {
        if (i + 1 < AArgs.size()) valor = AArgs[++i];
      } else {
        valor = arg.substr(opcao->size() + 1);
      }
      const bool config = *opcao == kOpcaoConfig;
      // A path that looks like an option is far more often a forgotten one;
      // a file named so can still be given as ./-name.
      if (valor.empty() || valor[0] == '-')
        recusar("a opção " + *opcao + " exige o caminho de " +
                (config ? "um arquivo" : "uma pasta"));
      else if (vistas.count(*opcao) > 0)
        recusar("a opção " + *opcao + " foi dada mais de uma vez");
      vistas.insert(*opcao);
      if (config)
        linha.ArquivoConfig = valor;
      else
        linha.Pastas[*opcao] = valor;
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
