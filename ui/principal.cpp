#include "ui/principal.h"

#include <vector>

namespace spoolhub {
namespace {

// Splits at "\r\n", "\n" and "\r"; the text after the last break is a line of
// its own, even when empty.
std::vector<std::string> DividirLinhas(const std::string& ATexto) {
  std::vector<std::string> linhas(1);
  for (size_t i = 0; i < ATexto.size(); ++i) {
    const char c = ATexto[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < ATexto.size() && ATexto[i + 1] == '\n') ++i;
      linhas.emplace_back();
    } else {
      linhas.back() += c;
    }
  }
  return linhas;
}

}  // namespace

TfrmPrincipal::TfrmPrincipal(IPrincipalView& AView)
    : FView(AView),
      FRelogio([] { return std::chrono::system_clock::now(); }),
      FFormatSettings(TFormatSettings::DoLocale()) {
  FView.Conectar(this);
}

TfrmPrincipal::~TfrmPrincipal() { FView.Conectar(nullptr); }

void TfrmPrincipal::AdicionarLog(const std::string& AMsg) {
  std::vector<std::string> linhas =
      DividirLinhas(FormatarDataHora(FRelogio(), FFormatSettings) + " - " + AMsg);
  FView.AcrescentarLinhasLog(linhas);
  FLinhasLog += static_cast<int>(linhas.size());
  if (FLinhasLog > MaxLinhasLog) {
    FView.RemoverPrimeirasLinhasLog(FLinhasLog - MaxLinhasLog);
    FLinhasLog = MaxLinhasLog;
  }
}

// --- Form events ------------------------------------------------------------

void TfrmPrincipal::FormCreate() {
  // Not yet wired: start-up (server manager, printers, configuration, check
  // boxes, buttons, caption "Spoolhub", tray icon) comes with the start-up work.
}

void TfrmPrincipal::FormClose(TCloseAction& AAction) {
  // Not yet wired: hiding instead of closing comes with tray residency; until
  // then the window closes as the platform's default (AAction unchanged).
  (void)AAction;
}

void TfrmPrincipal::FormDestroy() {
  // Not yet wired: saving the configuration and freeing the server manager.
}

void TfrmPrincipal::TrayIcon1DblClick() { FView.MostrarJanela(); }

void TfrmPrincipal::Action1Execute() {
  if (!FView.Perguntar("Deseja fechar o servidor?", "Confirmação")) return;
  // Stopping every server before the loop ends comes with the server manager.
  FView.EncerrarAplicacao();
}

// --- Mapping commands (not yet wired: they come with the mapping commands) ---

void TfrmPrincipal::btnAdicionarImpClick() {}
void TfrmPrincipal::cxInicarTodosClick() {}
void TfrmPrincipal::cxPararTodosClick() {}
void TfrmPrincipal::cxIniciarClick() {}
void TfrmPrincipal::cxPararClick() {}
void TfrmPrincipal::cxRemoverClick() {}
void TfrmPrincipal::lvImpressorasSelectItem(int AItem, bool ASelected) {
  (void)AItem;
  (void)ASelected;
}
void TfrmPrincipal::chkIniciarServicosClick() {}
void TfrmPrincipal::chkIniciarWindowsClick() {}
void TfrmPrincipal::AoAlterarStatus(int32_t APorta, bool AAtivo) {
  (void)APorta;
  (void)AAtivo;
}

}  // namespace spoolhub
