#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace spoolhub {

/// Why a step of the spooler failed.
struct TErroSpooler {
  /// The spooler's own code (with CUPS cupsLastError(), 1030 for a printer it
  /// does not know); 0 where it gave none.
  int Codigo = 0;
  /// The spooler could not be reached or was briefly unavailable, and nothing
  /// of the job exists on it yet: trying again later cannot print it twice.
  bool Temporario = false;
  /// A short Portuguese explanation a shop owner can act on, with the
  /// spooler's own reason where it gave one; empty when there is none.
  std::string Explicacao;
};

/// One open connection to a printer of the spooler, through which one RAW job
/// is made. The engine calls, in order and each closing step only after its
/// opening step succeeded: IniciarDocumento, IniciarPagina, Escrever,
/// FinalizarPagina, FinalizarDocumento, Fechar. Destroying an object that was
/// not closed closes it.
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

  /// Closes the connection to the printer.
  virtual void Fechar() = 0;

  /// What made the last step that returned false fail.
  virtual TErroSpooler UltimoErro() const = 0;
};

/// The print spooler: opens printers by name and lists the installed ones.
/// Used from any thread at once; each printer object by one thread at a time.
class TSpooler {
 public:
  virtual ~TSpooler() = default;

  /// Opens the printer named exactly ANome. Null on failure, with the reason
  /// in AErro.
  virtual std::unique_ptr<TImpressoraSpooler> Abrir(const std::string& ANome,
                                                    TErroSpooler& AErro) = 0;

  /// The installed printers, in the spooler's own order.
  virtual std::vector<std::string> Impressoras() = 0;

  /// True when the spooler answers at all: tells an empty spooler from one
  /// that cannot be reached (both list no printer).
  virtual bool Acessivel() { return true; }
};

/// The system's spooler (CUPS on Linux: the scheduler named by CUPS_SERVER, or
/// the default one). One object for the whole program, never destroyed.
std::shared_ptr<TSpooler> SpoolerSistema();

/// How a job waits for a spooler that failed with TErroSpooler::Temporario:
/// it keeps its printer's lock and tries again after Primeira, then after
/// twice as long each time up to Maxima, for at most Limite in all.
struct TEsperaSpooler {
  std::chrono::milliseconds Limite{std::chrono::minutes(5)};
  std::chrono::milliseconds Primeira{500};
  std::chrono::milliseconds Maxima{10000};
};

/// The wait that jobs starting from now use (tests shorten it through
/// engine/engine_test_knobs.h).
TEsperaSpooler EsperaSpooler();

/// ATempo in words for the log: "5 minutos", "1 minuto", "30 segundos".
std::string DescreverTempo(std::chrono::milliseconds ATempo);

}  // namespace spoolhub
