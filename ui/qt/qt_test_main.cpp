// Entry of the window's Qt tests: a real QApplication on the offscreen
// platform (unless the environment names another), as the program sets it up.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt/traducao.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  spoolhub::CarregarTraducaoQt();
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
