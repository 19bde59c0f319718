#include "engine/events.h"

#include "base/main_thread.h"
#include "engine/mensagens.h"

namespace spoolhub {

void ReportarLog(const TLogEvent& AOnLog, int32_t APorta, std::string AMsg) {
  if (!AOnLog) return;
  // The handler travels with the line: the thread may be gone when it runs.
  TMainThread::Queue([onLog = AOnLog, linha = mensagens::PrefixoPorta(APorta) + std::move(AMsg)] {
    onLog(linha);
  });
}

}  // namespace spoolhub
