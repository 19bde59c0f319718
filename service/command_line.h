#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace spoolhub {

/// Exit status for a command line that could not be understood.
inline constexpr int kUsoIncorreto = 64;  // EX_USAGE

/// What the command line asks of spoolhub-service.
struct TLinhaComando {
  enum class TAcao { Servir, Ajuda, Versao };
  TAcao Acao = TAcao::Servir;
  /// The file given with --config; empty for spoolhub.ini beside the program.
  std::string ArquivoConfig;
  /// The folders given with the platform's folder options, by option.
  std::map<std::string, std::string> Pastas;
  /// The one platform mode given (such as "--service"), or empty.
  std::string Modo;
  /// Why the line was refused, in one line; empty when it was understood.
  std::string Erro;
};

/// Reads AArgs (the arguments after the program's name): --help (or -h),
/// --version, --config PATH (or --config=PATH), at most one of AModos, the
/// platform's options that choose how to run, and each of AOpcoesPasta (the
/// platform's options that name a folder, given as --config is). Anything
/// else, a repeated option, or a path option without a path (or with one that
/// begins with "-") sets Erro. --help wins over --version, which wins over
/// serving.
TLinhaComando LerLinhaComando(const std::vector<std::string>& AArgs,
                              const std::vector<std::string>& AModos,
                              const std::vector<std::string>& AOpcoesPasta = {});

/// The one line that answers a refused command line on standard error:
/// "spoolhub-service: <AErro> (veja spoolhub-service --help)".
std::string DicaUso(const std::string& AErro);

/// What --version prints: the program's name and the project's version.
std::string TextoVersao();

/// Answers what ALinha asks before anything is served, as both platforms do:
/// a refused line gets DicaUso on standard error (kUsoIncorreto), --help
/// prints AUso and --version TextoVersao on standard output (0). Returns the
/// exit status when the program ends here, nothing when it goes on.
std::optional<int> ResponderLinhaComando(const TLinhaComando& ALinha, const char* AUso);

}  // namespace spoolhub
