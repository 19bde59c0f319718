// Build-time tool: writes the program's logo as a PNG file for desktop menus.
// Usage: spoolhub-render-icon OUTPUT.png (runs on the offscreen platform).
#include <QGuiApplication>
#include <cstdio>

#include "ui/qt/imagens.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return spoolhub::DesenharLogo().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
