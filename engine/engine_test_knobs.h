#pragma once

// Settings that only tests and benchmarks change; the program runs with their
// defaults. Kept out of the engine's own headers so that no caller of the
// program mistakes them for features.

#include <chrono>
#include <cstddef>
#include <string>

#include "engine/spooler.h"

namespace spoolhub {

/// How many bytes of a job stay in memory before it moves to a file (4 MiB
/// unless set). Takes effect for jobs that start afterwards.
void DefinirLimiteMemoriaTrabalho(size_t ABytes);

/// How many bytes all jobs together may keep in memory (64 MiB unless set).
/// Takes effect for growths that come afterwards; memory already taken stays
/// counted until it is given back.
void DefinirOrcamentoMemoriaTrabalhos(size_t ABytes);

/// The folder for jobs' temporary files. Any thread; takes effect for files
/// created afterwards.
void DefinirPastaTrabalhos(const std::string& APasta);

/// Called by a client thread right after it has read the first bytes of a
/// job and before it counts the connection as holding one: a test makes the
/// idle close come in that instant. Null for none; set while no client runs.
void DefinirGanchoPrimeirosBytes(void (*AGancho)());

/// The steps of a listener handing a connection to a new client thread.
enum class TEtapaCliente { Criar, Iniciar };

/// Called by listeners before each of those steps. It may throw what the step
/// can throw (std::bad_alloc at Criar, std::system_error at Iniciar) to stand
/// in for a system out of memory or threads. Null for none; set while no
/// listener runs.
void DefinirGanchoCriacaoCliente(void (*AGancho)(TEtapaCliente));

/// Listeners that start afterwards listen on every address with one socket
/// per family, as on a system whose IPv6 sockets cannot take IPv4 as well.
void DefinirSemDuplaPilha(bool ASemDuplaPilha);

/// How often listeners tell the refused connections of one address at most
/// (a minute unless set).
void DefinirIntervaloRecusas(std::chrono::milliseconds AIntervalo);

}  // namespace spoolhub
