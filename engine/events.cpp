#include "engine/events.h"

#include "base/main_thread.h"
#include "engine/mensagens.h"

namespace spoolhub {

void ReportarLog(const TLogEvent& AOnLog, int32_t APorta, std::string AMsg) {
  const std::string linha = mensagens::PrefixoPorta(APorta) + std::move(AMsg);
  TMainThread::Synchronize([&] {
    if (AOnLog) AOnLog(linha);
  });
}

}  // namespace spoolhub
