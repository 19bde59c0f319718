#pragma once

// Settings that only tests and benchmarks change; the program runs with their
// defaults. Kept out of the engine's own headers so that no caller of the
// program mistakes them for features.

#include <cstddef>
#include <string>

#include "engine/spooler.h"

namespace spoolhub {

/// How long and how often jobs wait for a spooler that is briefly unavailable
/// (5 minutes unless set). Takes effect for jobs that start afterwards.
void DefinirEsperaSpooler(const TEsperaSpooler& AEspera);

/// How many bytes of a job stay in memory before it moves to a file (4 MiB
/// unless set). Takes effect for jobs that start afterwards.
void DefinirLimiteMemoriaTrabalho(size_t ABytes);

/// The folder for jobs' temporary files. Any thread; takes effect for files
/// created afterwards.
void DefinirPastaTrabalhos(const std::string& APasta);

}  // namespace spoolhub
