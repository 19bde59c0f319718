#include "engine/events.h"

#include "base/main_thread.h"
#include "engine/mensagens.h"

namespace spoolhub {

TEventoLog NaPorta(int32_t APorta, TEventoLog AEvento) {
  AEvento.Texto.insert(0, mensagens::PrefixoPorta(APorta));
  return AEvento;
}

void ReportarLog(const TLogEvent& AOnLog, int32_t APorta, TEventoLog AEvento) {
  const TEventoLog evento = NaPorta(APorta, std::move(AEvento));
  TMainThread::Synchronize([&] {
    if (AOnLog) AOnLog(evento);
  });
}

}  // namespace spoolhub
