#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/spooler.h"

namespace spoolhub {

class TOrcamentoMemoria;
class TCotaAvisos;
class TClientes;
class TLocksImpressoras;

/// The budget of jobs' memory that an engine has unless told otherwise.
inline constexpr size_t ORCAMENTO_MEMORIA_PADRAO = 64 * 1024 * 1024;

/// The largest job an engine takes unless told otherwise: far above a day of
/// receipts or a sheet of labels, and above a long office document in PCL or
/// PostScript.
inline constexpr uint64_t TAMANHO_MAXIMO_TRABALHO_PADRAO = 512ull * 1024 * 1024;
/// Free space a job's file must leave on the jobs' disk unless told otherwise,
/// so that the system and the spooler's own copy still have room.
inline constexpr uint64_t RESERVA_DISCO_PADRAO = 256ull * 1024 * 1024;
/// The share, in percent, of the connections the process can hold that one
/// client address may take unless told otherwise.
inline constexpr int CONEXOES_POR_ENDERECO_PADRAO = 25;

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
  /// The largest job; a larger one is dropped and its connection reset.
  uint64_t TamanhoMaximoTrabalho = TAMANHO_MAXIMO_TRABALHO_PADRAO;
  /// Free space a job's file (and the spooler's copy of it) must leave on the
  /// jobs' disk; a job that would leave less is dropped and its connection
  /// reset.
  uint64_t ReservaDisco = RESERVA_DISCO_PADRAO;
  /// The share, in percent (1..100), of the connections the process can hold
  /// (descriptors less a reserve) that one client address may take: past it,
  /// its slowest connection gives way, or the new one is refused.
  int ConexoesPorEndereco = CONEXOES_POR_ENDERECO_PADRAO;

  /// How often a listener tells the refused connections of one address at
  /// most; and the period in which it tells at most LinhasRecusas refusals of
  /// all addresses together, the rest counted in the next line.
  std::chrono::milliseconds IntervaloRecusas = std::chrono::minutes(1);
  int LinhasRecusas = 5;
  /// Where the lines of refusals of all listeners are counted together; null
  /// means one of this engine's own (LinhasRecusas per IntervaloRecusas).
  std::shared_ptr<TCotaAvisos> CotaRecusas = nullptr;
  /// A connection that has sent nothing for this long is closed, as a
  /// network print server closes it (270 s is the idle timeout of HP
  /// JetDirect's raw port): long enough to keep a till's connection between
  /// its tickets, short enough that dead ones do not pile up.
  std::chrono::milliseconds LimiteOcioso = std::chrono::seconds(270);
  /// The client threads and their connections (counted, closed when idle,
  /// waited for at the end); null means a registry of this engine's own.
  /// Shared, several engines make room for each other.
  std::shared_ptr<TClientes> Clientes = nullptr;
  /// The printers' locks, which keep one job at a time per printer in the
  /// order the jobs asked; null means locks of this engine's own. Shared,
  /// several engines printing to one printer take turns.
  std::shared_ptr<TLocksImpressoras> LocksImpressoras = nullptr;
  /// How many descriptors the process may hold, asked whenever the listeners
  /// weigh a new connection; null means the process's own limit
  /// (LimiteDescritores in engine/sockets.h), read anew at each call.
  std::function<uint64_t()> LimiteDescritores = nullptr;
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
