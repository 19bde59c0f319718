#pragma once

// Private to the firewall requests: the part that each platform's file
// provides (firewall_linux.cpp, firewall_win32.cpp) to the common part
// (firewall.cpp), which runs it on a watcher thread and reports its outcome.

#include <cstdint>
#include <string>
#include <utility>

#include "shell/firewall.h"

namespace spoolhub {

/// Runs the request to admit APorta (1 to 65535) under ANomeRegra, looking
/// for the programs in APastas, and waits for it. ARemotos: the clients to
/// admit, already checked and written anew as "NETWORK/PREFIX" items joined
/// by commas; empty: everyone. Returns the outcome and the one log line for
/// the user. Called on the watcher thread.
std::pair<TResultadoFirewall, std::string> ExecutarPedidoFirewall(const std::string& ANomeRegra,
                                                                  int32_t APorta,
                                                                  const std::string& APastas,
                                                                  const std::string& ARemotos);

/// Runs the request to delete the rule that admitted APorta under ANomeRegra,
/// and waits for it. Nothing to remove (no front-end, no such rule) is
/// SemFirewall with an empty line. Called on the watcher thread.
std::pair<TResultadoFirewall, std::string> ExecutarRemocaoFirewall(const std::string& ANomeRegra,
                                                                   int32_t APorta,
                                                                   const std::string& APastas);

}  // namespace spoolhub
