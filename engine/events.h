#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace spoolhub {

/// Receives one log message of the engine, already prefixed with "[Porta %d] ".
/// Always called on the main thread.
using TLogEvent = std::function<void(const std::string& AMsg)>;

/// Receives a listener's change of listening state. Always called on the main
/// thread.
using TStatusEvent = std::function<void(int32_t APorta, bool AAtivo)>;

}  // namespace spoolhub
