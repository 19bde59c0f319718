// Build-time tool: writes the program's logo as PNG files for desktop menus, in
// the layout of an icon theme: OUTPUT_FOLDER/<size>x<size>/apps/spoolhub.png.
// Usage: spoolhub-render-icon OUTPUT_FOLDER SIZE... (runs on the offscreen platform).
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/imagens.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SIZE...\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString raiz = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int lado = std::atoi(argv[i]);
    if (lado < 8 || lado > 1024) {
      std::fprintf(stderr, "%s: size out of 8 to 1024: %s\n", argv[0], argv[i]);
      return 2;
    }
    const QString pasta = QStringLiteral("%1/%2x%2/apps").arg(raiz).arg(lado);
    if (!QDir().mkpath(pasta) ||
        !spoolhub::DesenharLogo(lado).save(pasta + QStringLiteral("/spoolhub.png"), "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(pasta));
      return 1;
    }
  }
  return 0;
}
