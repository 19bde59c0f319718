#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "engine/events.h"
#include "engine/job_buffer.h"
#include "engine/printer_locks.h"
#include "engine/spooler.h"

namespace spoolhub {

/// Hands ATrabalho to the printer ANomeImpressora of ASpooler as one RAW
/// document ("RAW Document"), holding the printer's lock for the whole
/// conversation, and logs each step through ALog (messages without the port's
/// prefix), from "Aguardando fila de impressão..." to "Impressão finalizada -
/// liberando fila". ALog is not called while the lock is held, except for the
/// notices of a wait for the spooler: the lines of the conversation follow the
/// unlock, in their order. Returns when the spooler has accepted the job or it was
/// given up; never raises for a spooler's failure. True when the spooler
/// accepted the job, false when it was given up.
///
/// When the spooler fails with a temporary error before it has accepted the
/// job, at whatever step, the document is aborted and the whole job handed
/// over again from its start (it is still held in ATrabalho), with pauses that
/// grow, until AEspera.Limite after AChegada (the job's arrival; by default
/// the call) has passed. A printer the spooler knew earlier in this run and
/// now says it lacks, and a queue that is not accepting jobs, are waited for
/// in the same way, for a shorter time (AEspera.LimiteAusencia). A job whose
/// time is over when its turn comes is still tried once. A job the spooler
/// accepted is never handed over twice. AOrigem, the client's address, is
/// its place in the printer's line (TCriticalSection::lock). The printer's
/// lock is the one ALocks keeps for ANomeImpressora.
bool ImprimirTrabalho(TSpooler& ASpooler, TLocksImpressoras& ALocks,
                      const std::string& ANomeImpressora, const TBufferTrabalho& ATrabalho,
                      const TEsperaSpooler& AEspera, const std::function<void(TEventoLog)>& ALog,
                      std::chrono::steady_clock::time_point AChegada = {},
                      const std::string& AOrigem = {});

}  // namespace spoolhub
