// Windows program entry: starts hidden in the notification area, runs the
// Win32 message loop (which also serves the engine's hand-overs) and ends
// through "Fechar" or the end of the Windows session, saving the
// configuration and stopping the servers on every way out. A second start for
// the same configuration brings the running program's window forward and ends.

#include <objbase.h>
#include <windows.h>

#include <chrono>
#include <exception>

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "engine/sockets.h"
#include "engine/spoolhub_manager.h"
#include "ui/principal.h"
#include "ui/win32/instancia_win32.h"
#include "ui/win32/principal_win32.h"

namespace {

using spoolhub::TfrmPrincipal;

// FormDestroy once: at the session's end from the window's handler, else after
// the loop. An error box at the session's end would hold the logoff, so then
// the error is dropped.
void DestruirForm(TfrmPrincipal& AForm, bool& ADestruido, spoolhub::IPrincipalView* AView) {
  if (ADestruido) return;
  ADestruido = true;
  try {
    AForm.FormDestroy();
  } catch (const std::exception& e) {
    if (AView) AView->MostrarErro(e.what());
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE AInstancia, HINSTANCE, PWSTR, int) {
  using namespace spoolhub;
  // Before anything is loaded or listens: a second program would only find
  // its ports taken and show a second tray icon.
  const TInstanciaUnica instancia(TConfigManager().ArquivoConfig());
  if (!instancia.Primeira()) {
    instancia.AcordarPrimeira(std::chrono::seconds(10));
    return 0;
  }
  ElevarLimiteDescritores();
  IniciarSockets();
  // The start-up shortcut is made through COM on this thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  int resultado = 0;
  {
    TMainThread::Bind();
    TConfigManager config;                  // spoolhub.ini beside the executable
    TfrmPrincipalWin32 janela(AInstancia);  // created hidden
    instancia.Anunciar(janela.Handle());
    TfrmPrincipal form(janela, config);
    bool destruido = false;
    janela.DefinirAoFimSessao([&] {
      DestruirForm(form, destruido, nullptr);
      TMainThread::Close();
    });
    form.FormCreate();
    resultado = janela.Executar();
    DestruirForm(form, destruido, &janela);
    // Client threads outlive their listeners: the jobs in flight finish out of
    // sight before the libraries' static objects go.
    janela.EsconderJanela();
    janela.MostrarBandeja(false);
    form.AguardarTrabalhos(ESPERA_TRABALHOS_NO_FIM);
    // No worker may reach the window once it is gone.
    TMainThread::Close();
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return resultado;
}
