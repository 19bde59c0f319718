#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace spoolhub {

/// Why a step of the spooler failed.
struct TErroSpooler {
  /// The spooler's own code (with CUPS cupsLastError(), 1030 for a printer it
  /// does not know); 0 where it gave none.
  int Codigo = 0;
  /// The spooler could not be reached or was briefly unavailable, and it has
  /// accepted nothing of the job: once the document is aborted
  /// (TImpressoraSpooler::Abortar), handing the whole job over again later
  /// cannot print it twice.
  bool Temporario = false;
  /// The spooler says it has no printer of that name, and nothing of the job
  /// exists on it. For a printer it knew earlier in this run (TSpooler::
  /// Conhecida) this may be a reload of its queues, and is waited out for a
  /// while (TEsperaSpooler::LimiteAusencia).
  bool ImpressoraAusente = false;
  /// A short Portuguese explanation a shop owner can act on, with the
  /// spooler's own reason where it gave one; empty when there is none.
  std::string Explicacao;
  /// The queue exists but is not accepting jobs (a brief maintenance step,
  /// as CUPS's cupsreject), and nothing of the job exists on it: waited out
  /// for a while, as a missing printer.
  bool FilaNaoAceita = false;
};

/// One open connection to a printer of the spooler, through which one RAW job
/// is made. The engine calls, in order and each closing step only after its
/// opening step succeeded: IniciarDocumento, IniciarPagina, Escrever,
/// FinalizarPagina, FinalizarDocumento, Fechar; or, to give up a document
/// that was begun, Abortar and then Fechar. Destroying an object that was not
/// closed closes it.
class TImpressoraSpooler {
 public:
  virtual ~TImpressoraSpooler() = default;

  /// Starts a document named ANomeDocumento of data type ATipoDados
  /// ("RAW Document", "RAW"). False on failure; UltimoErro says why.
  virtual bool IniciarDocumento(const std::string& ANomeDocumento,
                                const std::string& ATipoDados) = 0;

  /// Starts a page. False on failure.
  virtual bool IniciarPagina() = 0;

  /// Hands ADados to the spooler and stores in AEscritos how many bytes it
  /// took. True means all of ADados was taken: an implementation whose system
  /// call may take fewer bytes (WritePrinter) writes the rest itself, so a job
  /// is never cut short silently. False on failure, with AEscritos what was
  /// taken before it. The engine writes a job in pieces of at most a few MiB.
  virtual bool Escrever(std::span<const unsigned char> ADados, uint64_t& AEscritos) = 0;

  /// Ends the page.
  virtual void FinalizarPagina() = 0;

  /// Ends the document. False when the spooler did not accept the job (with
  /// CUPS this is the step that commits it, so the job is then lost).
  virtual bool FinalizarDocumento() = 0;

  /// Gives up the document begun with IniciarDocumento, in place of
  /// FinalizarPagina and FinalizarDocumento: the spooler drops what it holds
  /// of it (AbortPrinter on Windows, the job cancelled on CUPS), so it never
  /// prints. Best effort: a spooler that cannot be reached keeps nothing it
  /// could print anyway. Does nothing where there is nothing to drop.
  virtual void Abortar() {}

  /// Closes the connection to the printer.
  virtual void Fechar() = 0;

  /// What made the last step that returned false fail.
  virtual TErroSpooler UltimoErro() const = 0;

  /// The spooler's number of the last document accepted (FinalizarDocumento);
  /// 0 where it gives none.
  virtual int IdTrabalho() const { return 0; }
};

/// What the spooler tells of a printer and its queue. Conhecido false: it
/// could tell nothing (unreachable, or a spooler that keeps no state), and
/// the printer is taken as ready.
struct TEstadoImpressora {
  bool Conhecido = false;
  bool Parada = false;  // queue stopped or paused, not accepting, or printer offline
  bool SemPapel = false;
  bool PoucoPapel = false;
  bool TampaAberta = false;
  bool Erro = false;           // any other fault the printer reports
  int TrabalhosEsperando = 0;  // jobs not yet finished in its queue
  std::string Mensagem = {};   // the printer's own words, where it gave some

  /// Nothing that stops printing.
  bool Pronta() const { return !Parada && !SemPapel && !TampaAberta && !Erro; }
  bool operator==(const TEstadoImpressora&) const = default;
};

/// The print spooler: opens printers by name and lists the installed ones.
/// Used from any thread at once; each printer object by one thread at a time.
class TSpooler {
 public:
  virtual ~TSpooler() = default;

  /// True when this spooler listed a printer named exactly ANome, or one was
  /// opened by that name, earlier in this run (see Conhecer).
  bool Conhecida(const std::string& ANome) const;

  /// Remembers that the spooler has (had) a printer named ANome: implementations
  /// call it for what Impressoras lists, the engine for every printer it opened.
  void Conhecer(const std::string& ANome);

  /// Opens the printer named exactly ANome. Null on failure, with the reason
  /// in AErro.
  virtual std::unique_ptr<TImpressoraSpooler> Abrir(const std::string& ANome,
                                                    TErroSpooler& AErro) = 0;

  /// The installed printers, in the spooler's own order.
  virtual std::vector<std::string> Impressoras() = 0;

  /// Whether the spooler has a printer by the name ANome, as a job would open
  /// it: that one name is asked for, never a list of all (which may browse
  /// the network). False too when the spooler cannot be reached. A printer
  /// found is remembered (Conhecer). Any thread, several at once; never
  /// raises. This default looks for the exact name in Impressoras.
  virtual bool Existe(const std::string& ANome);

  /// True when the spooler answers at all: tells an empty spooler from one
  /// that cannot be reached (both list no printer).
  virtual bool Acessivel() { return true; }

  /// The state of the printer named ANome and its queue, asked now. Any
  /// thread; never raises.
  virtual TEstadoImpressora Estado(const std::string& ANome) {
    (void)ANome;
    return {};
  }

  /// Whether job AId of ANome is finished (printed, cancelled or aborted);
  /// nothing where the spooler cannot tell. Any thread; never raises.
  virtual std::optional<bool> TrabalhoConcluido(const std::string& ANome, int AId) {
    (void)ANome;
    (void)AId;
    return std::nullopt;
  }

 private:
  mutable std::mutex FMutexConhecidas;
  std::set<std::string> FConhecidas;  // guarded by FMutexConhecidas
};

/// The system's spooler (CUPS on Linux: the scheduler named by CUPS_SERVER, or
/// the default one). One object for the whole program, never destroyed.
std::shared_ptr<TSpooler> SpoolerSistema();

/// How a job waits for a spooler that failed with TErroSpooler::Temporario:
/// it keeps its printer's lock and tries again after Primeira, then after
/// twice as long each time up to Maxima, for at most Limite in all. A printer
/// the spooler knew and now says it lacks (TErroSpooler::ImpressoraAusente)
/// is waited for in the same way, for at most LimiteAusencia of that time.
struct TEsperaSpooler {
  std::chrono::milliseconds Limite{std::chrono::minutes(5)};
  std::chrono::milliseconds Primeira{500};
  std::chrono::milliseconds Maxima{10000};
  std::chrono::milliseconds LimiteAusencia{std::chrono::minutes(1)};
};

/// ATempo in words for the log: "5 minutos", "1 minuto", "30 segundos".
std::string DescreverTempo(std::chrono::milliseconds ATempo);

}  // namespace spoolhub
