#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace spoolhub {

/// Receives one log message of the engine, already prefixed with "[Porta %d] ".
/// Always called on the main thread.
using TLogEvent = std::function<void(const std::string& AMsg)>;

/// Runs AOnLog with "[Porta APorta] AMsg" on the main thread and returns once
/// it has run (at once, without running it, after the hand-over has closed at
/// program end). The message travels by value, so the caller keeps no field.
void ReportarLog(const TLogEvent& AOnLog, int32_t APorta, std::string AMsg);

/// Receives a listener's change of listening state. Always called on the main
/// thread.
using TStatusEvent = std::function<void(int32_t APorta, bool AAtivo)>;

}  // namespace spoolhub
