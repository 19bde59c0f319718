#include "ui/qt/traducao.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace spoolhub {

bool CarregarTraducaoQt() {
  auto* traducao = new QTranslator(QCoreApplication::instance());
  const QLocale portugues(QLocale::Portuguese, QLocale::Brazil);
  if (!traducao->load(portugues, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete traducao;
    return false;
  }
  return QCoreApplication::installTranslator(traducao);
}

}  // namespace spoolhub
