// The pictures kept in ui/win32/imagens for the Windows build are what the
// drawing code makes today: a change to ui/qt/imagens.cpp that was not carried
// over with ui/qt/render-images fails here.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

#include "ui/qt/imagens_win32_arquivos.h"

namespace spoolhub {
namespace {

// Qt's own reader takes the alpha from the BMP's mask.
QImage LerBmp(const QByteArray& ADados) { return QImage::fromData(ADados, "BMP"); }

QByteArray LerArquivo(const QString& ANome) {
  QFile arquivo(QStringLiteral(SPOOLHUB_IMAGENS_WIN32_DIR "/") + ANome);
  return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
}

// The largest difference of one channel between two images of the same size,
// compared premultiplied (the colour of a transparent pixel does not count);
// -1 when their sizes differ. Anti-aliasing may differ by a step or two
// between Qt versions; a changed picture differs by far more.
int MaiorDiferenca(const QImage& AEsperada, const QImage& ALida) {
  if (AEsperada.size() != ALida.size()) return -1;
  const QImage a = AEsperada.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage b = ALida.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int maior = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      maior = std::max(
          {maior, std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
           std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
    }
  }
  return maior;
}

constexpr int Tolerancia = 3;
constexpr char Refazer[] = " no longer matches the drawing code: run ui/qt/render-images";

TEST(ImagensWin32, CommittedBitmapsMatchTheDrawingCode) {
  const auto arquivos = BitmapsWin32();
  ASSERT_EQ(arquivos.size(), 7u);
  for (const auto& arquivo : arquivos) {
    SCOPED_TRACE(arquivo.Nome.toStdString());
    const QImage lida = LerBmp(LerArquivo(arquivo.Nome));
    ASSERT_FALSE(lida.isNull()) << "missing or not a 32-bit BMP with alpha";
    const int diferenca = MaiorDiferenca(arquivo.Imagem, lida);
    EXPECT_TRUE(diferenca >= 0 && diferenca <= Tolerancia)
        << arquivo.Nome.toStdString() << Refazer << " (difference " << diferenca << ")";
  }
}

TEST(ImagensWin32, CommittedIconsMatchTheLogoAtEachSize) {
  for (const bool atencao : {false, true}) {
    const std::string nome = NomeIconeWin32(atencao).toStdString();
    const std::vector<QImage> esperadas = ImagensIconeWin32(atencao);
    const std::vector<QImage> lidas = DecodificarIco(LerArquivo(NomeIconeWin32(atencao)));
    ASSERT_EQ(lidas.size(), esperadas.size()) << nome << Refazer;
    for (size_t i = 0; i < lidas.size(); ++i) {
      const int diferenca = MaiorDiferenca(esperadas[i], lidas[i]);
      EXPECT_TRUE(diferenca >= 0 && diferenca <= Tolerancia)
          << nome << " entry " << esperadas[i].width() << Refazer << " (difference " << diferenca
          << ")";
    }
  }
}

// The comparison above would pass on anything if the pictures were blank.
TEST(ImagensWin32, BitmapsKeepTheirAlphaThroughTheFile) {
  for (const auto& arquivo : BitmapsWin32()) {
    SCOPED_TRACE(arquivo.Nome.toStdString());
    const QImage lida = LerBmp(CodificarBmp(arquivo.Imagem));
    ASSERT_FALSE(lida.isNull());
    EXPECT_EQ(MaiorDiferenca(arquivo.Imagem, lida), 0);
    bool opaco = false, transparente = false;
    for (int y = 0; y < lida.height(); ++y) {
      for (int x = 0; x < lida.width(); ++x) {
        const int alfa = qAlpha(lida.pixel(x, y));
        opaco = opaco || alfa == 255;
        transparente = transparente || alfa == 0;
      }
    }
    EXPECT_TRUE(opaco && transparente);
  }
}

}  // namespace
}  // namespace spoolhub

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
