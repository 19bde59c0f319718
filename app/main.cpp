// Program entry: starts hidden in the notification area, runs the Qt event
// loop (which also serves the engine's hand-overs) and ends through "Fechar"
// or the end of the user's session, saving the configuration and stopping the
// servers on every way out.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QApplication>

#include "config/config_manager.h"
#include "base/main_thread.h"
#include "engine/sockets.h"
#include "engine/temp_file.h"
#include "ui/principal.h"
#include "ui/qt/fim_sessao.h"
#include "ui/qt/imagens.h"
#include "ui/qt/ponte_main_thread.h"
#include "ui/qt/principal_qt.h"

namespace {

using spoolhub::TfrmPrincipal;

// The form while FormDestroy is still due. When the X connection breaks, Qt
// ends the process with exit() from inside the event loop, so main() never
// gets back; FimForcado then does the end from the atexit list, while main's
// objects, the store among them, still exist.
TfrmPrincipal* GFormPendente = nullptr;

void DestruirForm(TfrmPrincipal& AForm, bool AAvisarNaJanela,
                  spoolhub::IPrincipalView* AView) {
  GFormPendente = nullptr;
  try {
    AForm.FormDestroy();
  } catch (const std::exception& e) {
    if (AAvisarNaJanela && AView) {
      AView->MostrarErro(e.what());
    } else {
      std::fprintf(stderr, "spoolhub: %s\n", e.what());
    }
  }
}

void FimForcado() {
  if (GFormPendente == nullptr) return;
  // No window may be touched any more: workers' hand-overs are refused, and
  // the stop below waits for the listeners without them.
  spoolhub::TMainThread::Close();
  DestruirForm(*GFormPendente, false, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace spoolhub;
  ElevarLimiteDescritores();
  UsarPastaTrabalhosDoUsuario();  // large jobs in ~/.cache, which no other user can make first
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Spoolhub"));
  QApplication::setWindowIcon(IconePrograma());
  QApplication::setStyle(QStringLiteral("Fusion"));
  // Closing the window only hides it; the program ends through "Fechar" or the
  // session's end.
  QApplication::setQuitOnLastWindowClosed(false);

  TMainThread::Bind();
  TPonteMainThread ponte;
  TFimSessao fimSessao;
  TConfigManager config;  // spoolhub.ini beside the executable
  TfrmPrincipalQt janela;  // created hidden
  TfrmPrincipal form(janela, config);
#ifdef SPOOLHUB_ESPELHAR_LOG
  // Test build only: the log also goes to standard error.
  form.DefinirEspelhoLog([](const std::string& ALinha) {
    std::fprintf(stderr, "LOG %s\n", ALinha.c_str());
    std::fflush(stderr);
  });
#endif
  GFormPendente = &form;
  std::atexit(FimForcado);
  form.FormCreate();

  const int resultado = QApplication::exec();
  // An error box at the session's end would hold the program until someone
  // answers it, so then the error goes to standard error only.
  DestruirForm(form, !fimSessao.Encerrou(), &janela);
  // No worker may reach the window once it is gone.
  TMainThread::Close();
  return resultado;
}
