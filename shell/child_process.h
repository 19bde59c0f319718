#pragma once

#include <string>
#include <vector>

namespace spoolhub {

/// How a program run by ExecutarPrograma ended.
struct TResultadoProcesso {
  bool Iniciado = false;  // false: the program could not be started; Erro holds the errno
  int Erro = 0;
  bool Terminou = false;  // true: it exited by itself and Codigo is its exit status
  int Codigo = -1;
  int Sinal = 0;          // the signal that ended it when Terminou is false
  std::string Saida;      // the end of what it wrote to stdout and stderr
};

/// Runs the program at the absolute path AArgs[0] with the argument vector
/// AArgs (no shell, no PATH search) and waits for it to end.
///
/// The child reads stdin from /dev/null, writes stdout and stderr into one pipe
/// that is collected (only the last 4 KiB are kept), inherits no other
/// descriptor of this process (listening sockets included), and starts with an
/// empty signal mask and SIGPIPE at its default action. Blocking: call it from
/// a worker thread, never from the main thread.
TResultadoProcesso ExecutarPrograma(const std::vector<std::string>& AArgs);

/// First executable file named ANome in the colon-separated folders of
/// APastas (empty entries and relative folders are skipped); empty if none.
std::string ProcurarPrograma(const std::string& ANome, const std::string& APastas);

}  // namespace spoolhub
