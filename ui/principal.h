#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/format_settings.h"
#include "ui/principal_view.h"

namespace spoolhub {

/// The application's title: message boxes carry it as their caption.
inline constexpr const char* TituloAplicacao = "Spoolhub - Servidor de Impressão";

/// The most lines mmoLog keeps; older lines leave from the top.
inline constexpr int MaxLinhasLog = 500;

/// What happens to the window after FormClose.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

/// The main window's behaviour, free of any window toolkit: it decides what the
/// window shows and does and carries it out through IPrincipalView. The view
/// calls the handlers below for the events of its controls; all of them run
/// on the main thread.
class TfrmPrincipal {
 public:
  using TRelogio = std::function<std::chrono::system_clock::time_point()>;

  /// Attaches itself to AView, which must outlive it.
  explicit TfrmPrincipal(IPrincipalView& AView);
  ~TfrmPrincipal();
  TfrmPrincipal(const TfrmPrincipal&) = delete;
  TfrmPrincipal& operator=(const TfrmPrincipal&) = delete;

  /// Appends "<timestamp> - AMsg" to the log, a line per line break in AMsg,
  /// then drops lines from the top until at most MaxLinhasLog remain. The log
  /// handler of the server manager; main thread only.
  void AdicionarLog(const std::string& AMsg);

  /// Lines now in the log.
  int LinhasLog() const { return FLinhasLog; }

  /// For tests: the clock and the separators the timestamp uses (by default
  /// the system clock and the user's locale, read at construction).
  void DefinirRelogio(TRelogio ARelogio) { FRelogio = std::move(ARelogio); }
  void DefinirFormatSettings(const TFormatSettings& AFormat) { FFormatSettings = AFormat; }

  // Form events. The start-up calls FormCreate once the form exists and
  // FormDestroy after the event loop has ended.
  void FormCreate();
  void FormClose(TCloseAction& AAction);
  void FormDestroy();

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
  void chkIniciarServicosClick();
  void chkIniciarWindowsClick();

  /// Status handler of the server manager.
  void AoAlterarStatus(int32_t APorta, bool AAtivo);

 private:
  IPrincipalView& FView;
  TRelogio FRelogio;
  TFormatSettings FFormatSettings;
  int FLinhasLog = 0;
};

}  // namespace spoolhub
