#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace spoolhub {

/// One open connection to a printer of the spooler, through which one RAW job
/// is made. The engine calls, in order and each closing step only after its
/// opening step succeeded: IniciarDocumento, IniciarPagina, Escrever,
/// FinalizarPagina, FinalizarDocumento, Fechar. Destroying an object that was
/// not closed closes it.
class TImpressoraSpooler {
 public:
  virtual ~TImpressoraSpooler() = default;

  /// Starts a document named ANomeDocumento of data type ATipoDados
  /// ("RAW Document", "RAW"). False on failure.
  virtual bool IniciarDocumento(const std::string& ANomeDocumento,
                                const std::string& ATipoDados) = 0;

  /// Starts a page. False on failure.
  virtual bool IniciarPagina() = 0;

  /// Hands ADados to the spooler in one call and stores in AEscritos how many
  /// bytes it took. False on failure.
  virtual bool Escrever(std::span<const unsigned char> ADados, uint64_t& AEscritos) = 0;

  /// Ends the page.
  virtual void FinalizarPagina() = 0;

  /// Ends the document. False when the spooler did not accept the job (with
  /// CUPS this is the step that commits it, so the job is then lost).
  virtual bool FinalizarDocumento() = 0;

  /// Closes the connection to the printer.
  virtual void Fechar() = 0;
};

/// The print spooler: opens printers by name and lists the installed ones.
/// Used from any thread at once.
class TSpooler {
 public:
  virtual ~TSpooler() = default;

  /// Opens the printer named exactly ANome. Null on failure, with the
  /// spooler's error code in ACodigoErro.
  virtual std::unique_ptr<TImpressoraSpooler> Abrir(const std::string& ANome, int& ACodigoErro) = 0;

  /// The installed printers, in the spooler's own order.
  virtual std::vector<std::string> Impressoras() = 0;
};

/// The system's spooler (CUPS on Linux: the scheduler named by CUPS_SERVER, or
/// the default one). One object for the whole program, never destroyed.
std::shared_ptr<TSpooler> SpoolerSistema();

/// The printers installed on this computer, in the system spooler's order.
std::vector<std::string> ListarImpressoras();

}  // namespace spoolhub
