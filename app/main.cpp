// Program entry: one copy per configuration file (a second start shows the
// running copy's window and ends); starts hidden in the notification area,
// runs the Qt event loop (which also serves the engine's hand-overs) and ends
// through "Fechar" or the end of the user's session, saving the configuration,
// stopping the servers and letting the jobs in flight finish on every way out.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <QApplication>

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "engine/sockets.h"
#include "engine/spoolhub_manager.h"
#include "engine/temp_file.h"
#include "ui/principal.h"
#include "ui/qt/fim_sessao.h"
#include "ui/qt/imagens.h"
#include "ui/qt/instancia_unica.h"
#include "ui/qt/ponte_main_thread.h"
#include "ui/qt/principal_qt.h"
#include "ui/qt/traducao.h"

namespace {

using spoolhub::TfrmPrincipal;

// The form while FormDestroy is still due. When the X connection breaks, Qt
// ends the process with exit() from inside the event loop, so main() never
// gets back; FimForcado then does the end from the atexit list, while main's
// objects, the store among them, still exist.
TfrmPrincipal* GFormPendente = nullptr;

void DestruirForm(TfrmPrincipal& AForm, bool AAvisarNaJanela, spoolhub::IPrincipalView* AView) {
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

// Client threads outlive their listeners; the program must not reach the
// libraries' static destructors while they run.
void AguardarTrabalhos(TfrmPrincipal& AForm) {
  if (!AForm.AguardarTrabalhos(spoolhub::ESPERA_TRABALHOS_NO_FIM)) {
    std::fprintf(stderr, "spoolhub: conexões ainda em andamento após %lld s foram interrompidas\n",
                 static_cast<long long>(spoolhub::ESPERA_TRABALHOS_NO_FIM.count()));
  }
}

void FimForcado() {
  if (GFormPendente == nullptr) return;
  TfrmPrincipal& form = *GFormPendente;
  // No window may be touched any more: workers' hand-overs are refused, and
  // the stop below waits for the listeners without them.
  spoolhub::TMainThread::Close();
  DestruirForm(form, false, nullptr);
  // The display is gone: what the wait has to say goes to standard error.
  form.AguardarTrabalhos(spoolhub::ESPERA_TRABALHOS_NO_FIM, [](const std::string& AMsg) {
    std::fprintf(stderr, "spoolhub: %s\n", AMsg.c_str());
  });
}

}  // namespace

int main(int argc, char** argv) {
  using namespace spoolhub;
  ElevarLimiteDescritores();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Spoolhub"));
  QApplication::setWindowIcon(IconePrograma());
  QApplication::setStyle(QStringLiteral("Fusion"));
  if (!CarregarTraducaoQt()) {
    std::fprintf(stderr,
                 "spoolhub: tradução do Qt para o português não encontrada "
                 "(pacote qt6-translations-l10n)\n");
  }
  // Closing the window only hides it; the program ends through "Fechar" or the
  // session's end.
  QApplication::setQuitOnLastWindowClosed(false);

  TConfigManager config;  // spoolhub.ini beside the executable
  TInstanciaUnica instancia(config.ArquivoConfig());
  switch (instancia.Assumir()) {
    case TInstanciaUnica::TResultado::Primeira:
      if (!instancia.Problema().isEmpty()) {
        std::fprintf(stderr, "spoolhub: %s\n", qPrintable(instancia.Problema()));
      }
      break;
    case TInstanciaUnica::TResultado::Avisada:
      return 0;  // the running copy shows its window
    case TInstanciaUnica::TResultado::SemResposta:
      std::fprintf(stderr, "spoolhub: %s (%s)\n", qPrintable(instancia.Problema()),
                   config.ArquivoConfig().c_str());
      return 1;
    case TInstanciaUnica::TResultado::SemControle:
      std::fprintf(stderr, "spoolhub: outra cópia do programa não será detectada: %s\n",
                   qPrintable(instancia.Problema()));
      break;
  }

  TMainThread::Bind();
  TPonteMainThread ponte;
  TFimSessao fimSessao;
  TfrmPrincipalQt janela;  // created hidden
  // Large jobs go to ~/.cache, which no other user can make first.
  TfrmPrincipal form(janela, config, {.PastaTrabalhos = PrepararPastaTrabalhosDoUsuario()});
  QObject::connect(&instancia, &TInstanciaUnica::MostrarJanelaPedida, &janela,
                   [&form] { form.TrayIcon1DblClick(); });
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
  // The servers are stopped: a new start may run now, while the jobs in
  // flight finish out of sight.
  instancia.Liberar();
  janela.hide();
  janela.MostrarBandeja(false);
  AguardarTrabalhos(form);
  // No worker may reach the window once it is gone.
  TMainThread::Close();
  return resultado;
}
