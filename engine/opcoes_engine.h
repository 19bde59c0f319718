#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/spooler.h"

namespace spoolhub {

class TOrcamentoMemoria;

/// The budget of jobs' memory that an engine has unless told otherwise.
inline constexpr size_t ORCAMENTO_MEMORIA_PADRAO = 64 * 1024 * 1024;

/// The steps of a listener handing a connection to a new client thread.
enum class TEtapaCliente { Criar, Iniciar };

/// What the engine is built with, handed once to TSpoolhubManager, which
/// passes it on to each listener and client thread: the one way settings
/// reach the engine. Settings the engine gains go here, each with its default
/// initializer (callers name only the fields they set).
struct TOpcoesEngine {
  /// Receives every job; null means the system's spooler (CUPS or winspool).
  std::shared_ptr<TSpooler> Spooler = nullptr;
  /// How long and how often a job waits for a spooler that is briefly
  /// unavailable.
  TEsperaSpooler EsperaSpooler = {};

  /// Bytes of one job kept in memory before the job moves to a file.
  size_t LimiteMemoriaTrabalho = 4 * 1024 * 1024;
  /// What all jobs together may keep in memory, so that a few hundred clients
  /// sending large jobs at once do not take the machine's memory; null means a
  /// budget of ORCAMENTO_MEMORIA_PADRAO of this engine's own. Shared, it
  /// bounds several engines together.
  std::shared_ptr<TOrcamentoMemoria> OrcamentoMemoria = nullptr;
  /// The folder for jobs' temporary files; empty means PastaTrabalhosPadrao.
  std::string PastaTrabalhos = {};

  /// How often a listener tells the refused connections of one address at
  /// most.
  std::chrono::milliseconds IntervaloRecusas = std::chrono::minutes(1);
  /// A connection that has sent nothing for this long is closed, as a
  /// network print server closes it (270 s is the idle timeout of HP
  /// JetDirect's raw port): long enough to keep a till's connection between
  /// its tickets, short enough that dead ones do not pile up.
  std::chrono::milliseconds LimiteOcioso = std::chrono::seconds(270);
  /// Listen on every address with one socket per family even where one socket
  /// could take both, as on a system whose IPv6 sockets cannot take IPv4.
  bool SemDuplaPilha = false;

  /// Points where tests step in; empty in the program.
  struct TGanchos {
    /// Called by a client thread right after it has read the first bytes of
    /// a job and before it counts the connection as holding one: a test makes
    /// the idle close come in that instant.
    std::function<void()> PrimeirosBytes = {};
    /// Called by listeners before each step of handing a connection to a new
    /// client thread. It may throw what the step can throw (std::bad_alloc at
    /// Criar, std::system_error at Iniciar) to stand in for a system out of
    /// memory or threads.
    std::function<void(TEtapaCliente)> CriacaoCliente = {};
  } Ganchos = {};
};

/// AOpcoes with every default made concrete (the system's spooler, a budget of
/// its own, the default folder): what listeners and client threads take.
std::shared_ptr<const TOpcoesEngine> ResolverOpcoes(TOpcoesEngine AOpcoes);

}  // namespace spoolhub
