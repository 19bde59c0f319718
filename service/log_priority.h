#pragma once

#include <string_view>

namespace spoolhub {

/// A log line's weight, as syslog numbers it: what the journal filters on
/// (journalctl -p err shows Erro, -p warning also Aviso).
enum class TPrioridade { Erro = 3, Aviso = 4, Info = 6 };

/// The priority of an engine message, with or without its "[Porta N] "
/// prefix: failures ("Erro ...", an invalid port) are Erro; an unknown
/// printer, a spooler being waited for, a port given twice and jobs cut off
/// at the end are Aviso; everything else (connections, jobs, starts and
/// stops) is Info.
TPrioridade PrioridadeMensagem(std::string_view AMsg);

}  // namespace spoolhub
