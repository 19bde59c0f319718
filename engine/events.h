#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace spoolhub {

/// Receives one log message of the engine, already prefixed with "[Porta %d] ".
/// Always called on the main thread.
using TLogEvent = std::function<void(const std::string& AMsg)>;

/// Queues AOnLog with "[Porta APorta] AMsg" for the main thread and returns
/// without waiting for it (TMainThread::Queue): the lines of all threads run
/// in the order they were reported. After the hand-over has closed at program
/// end the line is dropped. AOnLog is copied, so the caller keeps nothing.
void ReportarLog(const TLogEvent& AOnLog, int32_t APorta, std::string AMsg);

/// Receives a listener's change of listening state. Always called on the main
/// thread.
using TStatusEvent = std::function<void(int32_t APorta, bool AAtivo)>;

}  // namespace spoolhub
