#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/main_thread.h"
#include "base/marca_servico.h"
#include "config/config_manager.h"
#include "engine/events.h"
#include "engine/spoolhub_manager.h"
#include "engine/vigia_impressoras.h"

namespace spoolhub {

/// Receives whole log lines, each ending in "\n": one, or the lines of a batch
/// of the main thread's hand-overs together. Main thread only.
using TSaidaLog = std::function<void(const std::string& ALinhas)>;

/// A TSaidaLog that writes to AArquivo and flushes each call.
TSaidaLog SaidaArquivo(std::FILE* AArquivo);

/// How a log line is written.
enum class TFormatoLog {
  ComData,  ///< "dd/mm/yyyy hh:nn:ss - message", as the window shows it
  Journal,  ///< "<N>message": the syslog priority, no time (the journal keeps its own)
};

/// The syslog priority of a line of ANivel: what the journal filters on
/// (journalctl -p err shows Erro, -p warning also Aviso).
int PrioridadeSyslog(TNivel ANivel);

/// What the service tells the system's service manager about itself (systemd
/// through sd_notify). This base tells no one. Main thread only.
class TNotificador {
 public:
  virtual ~TNotificador() = default;
  /// Start-up or a reload is over and the ports that could listen do;
  /// AStatus says how many.
  virtual void Pronto(const std::string& AStatus) { (void)AStatus; }
  /// The number of listening ports changed on its own.
  virtual void Status(const std::string& AStatus) { (void)AStatus; }
  /// A reload begins; Pronto follows when it ends.
  virtual void Recarregando() {}
  /// The service is stopping.
  virtual void Encerrando() {}
};

/// The headless form of the program: serves every active mapping of a
/// configuration until told to stop, re-reading it when asked, writing each
/// log line to a TSaidaLog. It never writes the configuration.
class TSpoolhubService {
 public:
  /// Exit status for a configuration that gives nothing to serve.
  static constexpr int kSemConfiguracao = 78;  // EX_CONFIG
  /// Exit status when no active mapping could listen (ports in use, refused):
  /// the service manager should restart it later.
  static constexpr int kNenhumaPorta = 69;  // EX_UNAVAILABLE

  /// AConfig is read, never written. Log lines go to ASaida.
  TSpoolhubService(TConfigManager& AConfig, TSaidaLog ASaida);
  ~TSpoolhubService();

  /// How long a stop waits for connections that are still receiving or
  /// printing a job before it cuts them off.
  void SetEsperaClientes(std::chrono::milliseconds AEspera) { FEsperaClientes = AEspera; }
  void SetFormatoLog(TFormatoLog AFormato) { FFormato = AFormato; }
  /// With true, a configuration that is missing, unreadable or without an
  /// active mapping at start is a warning and the service waits for a reload
  /// (a service installed before it is configured must keep running);
  /// with false (the default) Executar ends with kSemConfiguracao.
  void SetAguardarConfiguracao(bool AAguardar) { FAguardarConfiguracao = AAguardar; }
  /// Lent; must outlive Executar. None by default.
  void SetNotificador(TNotificador* ANotificador);

  /// Main thread (bound to TMainThread). Loads the configuration, starts all
  /// active mappings (a port given twice is served once, and the log says
  /// so), reports how many of them listen and ends with kNenhumaPorta when
  /// none does; else serves hand-overs, and reloads at each Recarregar, until
  /// Parar has been called once; then stops the servers and waits for running
  /// jobs. A second Parar while waiting cuts them off. Returns the process's
  /// exit status.
  int Executar();

  /// Asks Executar to end. Any thread, but not from a signal handler: the
  /// program takes its signals on a thread of its own.
  void Parar();

  /// Asks Executar to read the configuration again: mappings added or changed
  /// start, removed ones stop (their jobs run on), unchanged ones keep their
  /// listener; a file that cannot be read changes nothing. Requests made
  /// during a reload lead to one more. Same threads as Parar.
  void Recarregar();

  /// Writes AMsg as one log line of ANivel: at once, or inside a batch of the
  /// main thread's hand-overs together with the batch's other lines at its
  /// end.
  void Log(const std::string& AMsg, TNivel ANivel = TNivel::Info);

 private:
  /// A port and the printer it serves.
  using TPedido = TSpoolhubManager::TPedido;

  std::vector<TPedido> PedidosDaConfiguracao();
  /// Reads the configuration file; if it could not, the line that says why.
  std::optional<std::string> CarregarConfiguracao();
  void AguardarInicio();
  int PortasEscutando() const;
  std::string TextoStatus() const;
  /// The watch follows the printers of FEmServico.
  void VigiarImpressoras();
  void InformarEscuta();
  void RecarregarConfiguracao();
  void AguardarTrabalhos();
  /// Writes the lines gathered in FLote.
  void Descarregar();

  TConfigManager& FConfig;
  TSaidaLog FSaida;
  std::string FLote;  // lines of the batch under way
  TDescargaLote FDescarga{[this] { Descarregar(); }};
  TFormatoLog FFormato = TFormatoLog::ComData;
  bool FAguardarConfiguracao = false;
  TNotificador FSemNotificador;
  TNotificador* FNotificador = &FSemNotificador;
  std::chrono::milliseconds FEsperaClientes{ESPERA_TRABALHOS_NO_FIM};
  std::atomic<int> FPedidosParada{0};
  std::atomic<int> FPedidosRecarga{0};
  int FRecargasAtendidas = 0;
  bool FPronto = false;
  std::unique_ptr<TSpoolhubManager> FServidores;
  // Tells a window program on the same file that its ports are served here.
  std::unique_ptr<TMarcaServico> FMarca;
  std::unique_ptr<TVigiaImpressoras> FVigia;  // the printers of the mappings served
  /// What FServidores serves, in the configuration's order.
  std::vector<TPedido> FEmServico;
  // The configuration's notices already logged: a reload repeats only new ones.
  std::vector<std::string> FAvisosDados;
};

}  // namespace spoolhub
