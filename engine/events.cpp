#include "engine/events.h"

#include "base/main_thread.h"
#include "engine/mensagens.h"

namespace spoolhub {

TEventoLog NaPorta(int32_t APorta, TEventoLog AEvento) {
  AEvento.Texto.insert(0, mensagens::PrefixoPorta(APorta));
  return AEvento;
}

void ReportarLog(const TLogEvent& AOnLog, int32_t APorta, TEventoLog AEvento) {
  if (!AOnLog) return;
  // The handler travels with the event: the thread may be gone when it runs.
  TMainThread::Queue([onLog = AOnLog, evento = NaPorta(APorta, std::move(AEvento))] {
    onLog(evento);
  });
}

}  // namespace spoolhub
