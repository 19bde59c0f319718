#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/format_settings.h"
#include "base/main_thread.h"
#include "ui/aviso_bandeja.h"
#include "ui/falha_gravacao.h"
#include "ui/principal_view.h"

namespace spoolhub {

class TArquivoLogRotativo;
class TConfigManager;
class TSpooler;
class TSpoolhubManager;
class TVigiaImpressoras;
enum class TEstadoServidor;

/// The application's title: message boxes carry it as their caption.
inline constexpr const char* TituloAplicacao = "Spoolhub - Servidor de Impressão";

/// The most lines mmoLog keeps; older lines leave from the top.
inline constexpr int MaxLinhasLog = 500;

/// The file beside the configuration that keeps the log past the window's
/// end, and how many of its last lines the next start shows.
inline constexpr const char* kArquivoLogJanela = "spoolhub.log";
/// The program's first and last lines in its log.
inline constexpr const char* kProgramaIniciado = "Programa iniciado";
inline constexpr const char* kProgramaEncerrado = "Programa encerrado";
inline constexpr size_t kLinhasExecucaoAnterior = 100;
/// The lines around what the log showed of the previous run.
inline constexpr const char* kInicioExecucaoAnterior = "──── Execução anterior ────";
inline constexpr const char* kInicioExecucaoAtual = "──── Execução atual ────";

/// What happens to the window after FormClose.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

/// Converts ATexto to an integer the way the port field is read: LerInteiro
/// with a bare "x" or "X" also opening a hexadecimal number. Anything it
/// cannot read yields ADefault.
int32_t ConverterInteiro(const std::string& ATexto, int32_t ADefault);

/// What the window works with besides its configuration store, so tests can
/// give it a fake spooler and a bare firewall search path. Empty members take
/// the program's own.
struct TAmbientePrincipal {
  /// The spooler the servers print to and whose printers are offered; null
  /// means the system's (CUPS or winspool).
  std::shared_ptr<TSpooler> Spooler = {};
  /// The folder for the files of jobs too large for memory; empty means the
  /// engine's default.
  std::string PastaTrabalhos = {};
  /// Where the firewall front-ends are looked for; none means the usual folders.
  std::optional<std::string> PastasFirewall = {};
  /// The program the start-at-login entry starts; empty means this executable.
  std::string Executavel = {};
  /// The package's folders and group, named when a save is refused.
  TLayoutPacote Pacote = {};
  /// Where pkexec and gpasswd are looked for when the user asks to join the
  /// package's group; none means kPastasSistema.
  std::optional<std::string> PastasGrupo = {};
  /// The file the log's lines also go to; none means kArquivoLogJanela
  /// beside the configuration file, empty means no file.
  std::optional<std::string> ArquivoLog = {};
  /// How often the printers' watch asks the spooler.
  std::chrono::milliseconds IntervaloVigia = std::chrono::seconds(10);
};

/// The main window's behaviour, free of any window toolkit: it decides what the
/// window shows and does and carries it out through IPrincipalView. The view
/// calls the handlers below for the events of its controls; all of them run
/// on the main thread.
class TfrmPrincipal {
 public:
  using TRelogio = std::function<std::chrono::system_clock::time_point()>;

  /// Attaches itself to AView; AView and AConfig must outlive it.
  TfrmPrincipal(IPrincipalView& AView, TConfigManager& AConfig, TAmbientePrincipal AAmbiente = {});
  ~TfrmPrincipal();
  TfrmPrincipal(const TfrmPrincipal&) = delete;
  TfrmPrincipal& operator=(const TfrmPrincipal&) = delete;

  /// Appends "<timestamp> - AMsg" to the log, a line per line break in AMsg,
  /// each of ANivel, then drops lines from the top until at most MaxLinhasLog
  /// remain. From FormCreate on the lines also go to the log file. Inside a
  /// batch of the main thread's hand-overs the lines are gathered and shown
  /// and written together at its end (TDescargaLote); elsewhere at once. Main
  /// thread only.
  void AdicionarLog(const std::string& AMsg, TNivel ANivel = TNivel::Info);
  /// The engine's log handler: its event's text at its level.
  void AdicionarLog(const TEventoLog& AEvento) { AdicionarLog(AEvento.Texto, AEvento.Nivel); }

  /// Lines now in the log.
  int LinhasLog() const { return FLinhasLog; }

  /// For tests: the clock and the separators the timestamp uses (by default
  /// the system clock and the user's locale, read at construction).
  void DefinirRelogio(TRelogio ARelogio) { FRelogio = std::move(ARelogio); }
  void DefinirFormatSettings(const TFormatSettings& AFormat) { FFormatSettings = AFormat; }

  /// For test builds of the program: also hands every finished log line to
  /// AEspelho, so a test can read the log from outside.
  void DefinirEspelhoLog(std::function<void(const std::string&)> AEspelho) {
    FEspelhoLog = std::move(AEspelho);
  }

  /// Waits until the installed printers that FormCreate lists (on a thread
  /// of their own, after the servers start) are in cmbImpressora, serving
  /// hand-overs meanwhile. Main thread.
  void AguardarListagem();

  /// The server manager between FormCreate and FormDestroy, else null.
  TSpoolhubManager* ServerManager() const { return FServerManager.get(); }

  // Form events. The start-up calls FormCreate once the form exists and
  // FormDestroy after the event loop has ended.
  /// Start-up. It first shows the last lines of the log file (the previous
  /// run's) between two separator lines and opens the file for this run; one
  /// that cannot be opened costs a line in the log, nothing else. An error is
  /// shown and ends start-up, but the program is always left reachable (tray
  /// icon, or the window where there is no tray).
  void FormCreate();
  void FormClose(TCloseAction& AAction);
  /// Saves the configuration and frees the manager (stopping its servers).
  /// The servers are stopped even when saving fails; the error is then
  /// raised afterwards.
  void FormDestroy();

  /// After FormDestroy, before the program returns from main: closes the
  /// connections that hold no job and waits up to AEspera for the jobs still
  /// being received or printed, logging how many it waits for and how many it
  /// cut off. Client threads outlive their listeners, and the libraries'
  /// static objects must not go while they run. Returns true when none is left.
  /// AAviso, when given, takes those messages instead of the log (when the
  /// window can no longer be touched). Then writes "Programa encerrado" to the
  /// log's file (once).
  bool AguardarTrabalhos(std::chrono::milliseconds AEspera,
                         const std::function<void(const std::string&)>& AAviso = {});

  // Tray icon and the "Fechar" action.
  void TrayIcon1DblClick();
  void Action1Execute();

  // Mapping commands.
  void btnAdicionarImpClick();
  void cxInicarTodosClick();
  void cxPararTodosClick();
  void cxIniciarClick();
  void cxPararClick();
  void cxRemoverClick();
  void lvImpressorasSelectItem(int AItem, bool ASelected);
  /// The printer list is about to open: printers installed since the last
  /// reading appear, the chosen one stays chosen.
  void cmbImpressoraDropDown();
  void chkIniciarServicosClick();
  void chkIniciarWindowsClick();

  /// Status handler of the server manager.
  void AoAlterarStatus(int32_t APorta, bool AAtivo);

 private:
  /// Lines into mmoLog, keeping at most MaxLinhasLog.
  void MostrarLinhasLog(const std::vector<TLinhaLog>& ALinhas);
  void MostrarLinhasLog(const std::vector<std::string>& ATextos, TNivel ANivel);
  /// Writes and shows the lines AdicionarLog has gathered.
  void DescarregarLog();
  /// Shows the previous run's last lines and opens the log file.
  void AbrirArquivoLog();
  /// What the start-up listing of the installed printers found.
  struct TListagemImpressoras {
    std::vector<std::string> Impressoras;
    bool Acessivel = true;  // the spooler answered (asked when it listed none)
    std::string Erro;       // the listing failed: why
  };
  /// Lists the installed printers on a thread of its own (FListagem); the
  /// result goes to CarregarImpressorasSistema on the main thread.
  void ListarImpressoras();
  /// Fills cmbImpressora, unless its list was opened since, and tells in the
  /// log when there is no printer to choose from.
  void CarregarImpressorasSistema(const TListagemImpressoras& AListagem);
  void CarregarConfiguracao();
  void SalvarConfiguracao();
  /// True when this user cannot save the configuration's folder; then APrefixo
  /// (what did not happen) is shown with why, and, where joining the package's
  /// group would give the right, the offer to ask for it. APrefixo empty:
  /// the start-up's notice, in the log.
  bool SomenteLeitura(const std::string& APrefixo);
  void AoIncluirNoGrupo(bool AIncluido, const std::string& AMsg);
  void AtualizarLista();
  /// Redraws the status of the rows of APorta.
  void AtualizarStatus(int32_t APorta);
  void AtualizarBotoes();
  void CadastrarImpressora();
  void RemoverSelecionado();
  /// The firewall rule of a mapping's port, and where its programs are sought.
  static std::string NomeRegraFirewall(int32_t APorta);
  std::string PastasFirewall() const;
  void IniciarSelecionado();
  void PararSelecionado();
  void IniciarTodos();
  void PararTodosServidores();
  void PassosFormCreate();
  TEstadoServidor Estado(int32_t APorta) const;
  /// The status column's text for the server of APorta, with its printer's
  /// state when it does not print ("● Ativo - sem papel").
  std::string TextoStatus(int32_t APorta) const;
  /// Looks again whether the service serves this configuration.
  void VerificarServico();
  /// The service serves the mapping of APorta: active, and not running here.
  bool NoServico(int32_t APorta) const;
  /// The watch follows the printers of the servers that run.
  void AtualizarVigia();
  /// A watched printer's state changed: its rows and the tray's tip.
  void AoMudarImpressora(const std::string& ANome);
  /// The port of row AIndice (0 for no row).
  int32_t PortaDaLinha(int AIndice) const;
  /// Runs a step of start-up whose failure must not keep the servers from
  /// starting: the first failure is kept and shown once start-up is done.
  void PassoInicio(const std::function<void()>& APasso);
  /// Tells a new user in the log what to do first.
  void OrientarPrimeiroUso();

  IPrincipalView& FView;
  TAmbientePrincipal FAmbiente;
  TConfigManager& FConfig;
  std::shared_ptr<TSpooler> FSpooler;
  std::unique_ptr<TSpoolhubManager> FServerManager;
  std::unique_ptr<TSpoolhubManager> FManagerParado;  // after FormDestroy, for AguardarTrabalhos
  TRelogio FRelogio;
  TFormatSettings FFormatSettings;
  int FLinhasLog = 0;
  // The port of each row of lvImpressoras, so that a server's status change
  // touches its own rows only.
  std::vector<int32_t> FPortasLinhas;
  bool FIniciando = false;
  bool FSomenteLeitura = false;    // known at start-up: the folder is not writable
  bool FGravacaoPendente = false;  // the last save failed: the exit tries again
  bool FPedidoGrupo = false;       // the request to join the group is running
  bool FServicoPresente = false;   // the service serves this configuration
  std::string FErroInicio;
  std::function<void(const std::string&)> FEspelhoLog;
  std::unique_ptr<TArquivoLogRotativo> FArquivoLog;
  // The lines of the batch of hand-overs under way, for mmoLog and the file.
  std::vector<TLinhaLog> FLoteJanela;
  std::string FLoteArquivo;
  TDescargaLote FDescargaLog{[this] { DescarregarLog(); }};
  std::unique_ptr<TVigiaImpressoras> FVigia;  // while the servers may run
  TAvisoBandeja FAvisoBandeja{FView};
  bool FEncerramentoRegistrado = false;  // "Programa encerrado" written
  // Handlers that may outlive the form (a firewall request still running)
  // reach it only through this; it is emptied when the form goes.
  std::shared_ptr<TfrmPrincipal*> FVivo;
  std::thread FListagem;  // the start-up listing of the installed printers
  std::atomic<bool> FListagemConcluida{false};
  bool FImpressorasEscolhidas = false;  // the printer list was opened
};

}  // namespace spoolhub
