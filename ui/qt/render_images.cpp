// Writes the pictures of the Windows program into a folder (by default the
// tree's ui/win32/imagens, through ui/qt/render-images): the icon and the
// bitmaps of the logo and the six button pictures, drawn by the same code as
// the Qt window, so both programs show the same pictures while the Windows
// build needs no Qt. Usage: spoolhub-render-images OUTPUT_DIR
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "ui/qt/imagens_win32_arquivos.h"

namespace {

bool Gravar(const QString& ACaminho, const QByteArray& ADados) {
  QFile arquivo(ACaminho);
  return !ADados.isEmpty() && arquivo.open(QIODevice::WriteOnly) &&
         arquivo.write(ADados) == ADados.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir pasta(QString::fromLocal8Bit(argv[1]));
  bool certo = true;
  for (const bool atencao : {false, true}) {
    certo = certo && Gravar(pasta.filePath(spoolhub::NomeIconeWin32(atencao)),
                            spoolhub::CodificarIco(spoolhub::ImagensIconeWin32(atencao)));
  }
  for (const auto& arquivo : spoolhub::BitmapsWin32()) {
    certo = certo && Gravar(pasta.filePath(arquivo.Nome), spoolhub::CodificarBmp(arquivo.Imagem));
  }
  if (!certo) {
    std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
