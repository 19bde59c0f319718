// Program entry: the window on the Qt event loop, with the engine's hand-overs
// served by that loop.

#include <QApplication>

#include "engine/main_thread.h"
#include "ui/principal.h"
#include "ui/qt/imagens.h"
#include "ui/qt/ponte_main_thread.h"
#include "ui/qt/principal_qt.h"

int main(int argc, char** argv) {
  using namespace spoolhub;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Spoolhub"));
  QApplication::setWindowIcon(IconePrograma());
  QApplication::setStyle(QStringLiteral("Fusion"));

  TMainThread::Bind();
  TPonteMainThread ponte;
  TfrmPrincipalQt janela;
  TfrmPrincipal form(janela);
  form.FormCreate();
  janela.show();
  const int resultado = QApplication::exec();
  form.FormDestroy();
  // No worker may reach the window once it is gone.
  TMainThread::Close();
  return resultado;
}
