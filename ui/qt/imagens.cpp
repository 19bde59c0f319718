/*
 * Draws the program's pictures with QPainter at run time. DesenharLogo draws a cloud, a printer
 * and two sheets on a 100-unit grid scaled to ALado. DesenharLogoAtencao draws the logo, then an
 * orange badge over it. DesenharImagemBotao draws a 32×32 picture for a few fixed indices and
 * returns a null image for any other. Each picture gets a "Title" text entry in its image
 * metadata.
 */
#include "ui/qt/imagens.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace spoolhub {
namespace {

// Premultiplied ARGB filled with transparent, so every pixel not painted stays see-through.
QImage Transparente(int ALado) {
  QImage img(ALado, ALado, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// Lines start 5 units below the top, 4.5 apart; odd lines end 4 units shorter. A line is dropped
// when it would fall within 2 units of the bottom. For the top sheet (24.5 to 50.5) all five lines
// fit, from 29.5 to 47.5.
void Folha(QPainter& p, const QRectF& ARect, int ALinhas) {
  p.setPen(QPen(QColor(0x8a, 0x8a, 0x8a), 1));
  p.setBrush(Qt::white);
  p.drawRect(ARect);
  p.setPen(QPen(QColor(0xb4, 0xb4, 0xb4), 1.5));
  for (int i = 0; i < ALinhas; ++i) {
    const qreal y = ARect.top() + 5 + i * 4.5;
    if (y > ARect.bottom() - 2) break;
    p.drawLine(QPointF(ARect.left() + 4, y), QPointF(ARect.right() - (i % 2 ? 8 : 4), y));
  }
}

void Disco(QPainter& p, const QColor& AClaro, const QColor& AEscuro) {
  // The highlight sits at (12, 10), up and left of the disc's centre (16, 16), which gives a lit
  // look. The coordinates are fixed to the 32-pixel picture.
  QRadialGradient grad(QPointF(12, 10), 22);
  grad.setColorAt(0, AClaro);
  grad.setColorAt(1, AEscuro);
  p.setPen(QPen(AEscuro.darker(125), 1));
  p.setBrush(grad);
  // With a 1-pixel pen, the .5 offsets put the outline on pixel centres, so it stays sharp.
  p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
}

}  // namespace

QImage DesenharLogo(int ALado) {
  QImage img = Transparente(ALado);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // All coordinates below are in hundredths of the side.
  p.scale(ALado / 100.0, ALado / 100.0);

  // Cloud: a few overlapping circles on a rounded base.
  QPainterPath nuvem;
  nuvem.addEllipse(QRectF(6, 30, 38, 38));
  nuvem.addEllipse(QRectF(26, 10, 50, 50));
  nuvem.addEllipse(QRectF(56, 26, 38, 38));
  nuvem.addRoundedRect(QRectF(6, 44, 88, 26), 13, 13);
  // Merges the overlapping circles into one outline, so the pen traces only the outer edge of the
  // cloud.
  nuvem = nuvem.simplified();
  QLinearGradient ceu(0, 10, 0, 70);
  ceu.setColorAt(0, QColor(0xd4, 0xec, 0xfc));
  ceu.setColorAt(1, QColor(0x8e, 0xc8, 0xf0));
  p.setPen(QPen(QColor(0x5a, 0xa6, 0xdc), 1.5));
  p.setBrush(ceu);
  p.drawPath(nuvem);

  // Sheet going in at the top, half inside the printer.
  Folha(p, QRectF(35.5, 24.5, 29, 26), 5);

  // Printer: the paper tray on top, then the body.
  QLinearGradient cinza(0, 42, 0, 80);
  cinza.setColorAt(0, QColor(0xa8, 0xa8, 0xa8));
  cinza.setColorAt(1, QColor(0x6c, 0x6c, 0x6c));
  p.setPen(QPen(QColor(0x4a, 0x4a, 0x4a), 1));
  p.setBrush(QColor(0x80, 0x80, 0x80));
  // The paper tray, under the lower edge of the sheet.
  p.drawRoundedRect(QRectF(29.5, 43.5, 41, 9), 2, 2);
  p.setBrush(cinza);
  p.drawRoundedRect(QRectF(18.5, 50.5, 63, 26), 4, 4);
  p.setBrush(QColor(0x33, 0x33, 0x33));
  // The dark slot the lower sheet comes out of.
  p.drawRect(QRectF(31.5, 70.5, 37, 3));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x4c, 0xd1, 0x37));
  // The green light at the body's right.
  p.drawEllipse(QRectF(71, 55, 5, 5));

  // Sheet coming out at the bottom.
  Folha(p, QRectF(33.5, 72.5, 33, 22), 4);
  // The painter must end before the image is changed or returned.
  p.end();
  img.setText(QStringLiteral("Title"), QStringLiteral("Spoolhub;Printer;Cloud;"));
  return img;
}

QImage DesenharLogoAtencao(int ALado) {
  // The badge is painted on top of a finished logo.
  QImage img = DesenharLogo(ALado);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(ALado / 100.0, ALado / 100.0);
  p.setPen(QPen(QColor(0x8a, 0x3b, 0x00), 3));
  p.setBrush(QColor(0xf0, 0x7c, 0x00));
  // The badge fills the lower-right part of the grid, from 50 to 98.
  p.drawEllipse(QRectF(50, 50, 48, 48));
  // The "!": a bar and a dot, drawn so no font is needed.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(69, 58, 10, 23), 4, 4);
  p.drawEllipse(QRectF(69, 84, 10, 10));
  p.end();
  return img;
}

// The logo drawn at DesenharLogo's default side.
QIcon IconePrograma() { return QIcon(QPixmap::fromImage(DesenharLogo())); }
QIcon IconeAtencao() { return QIcon(QPixmap::fromImage(DesenharLogoAtencao())); }

// Index 0 is the bin, 1 the plus, 4 the double arrow, 5 the arrow, 8 the red disc and 9 the green
// square; any other index gives a null image.
QImage DesenharImagemBotao(int AIndice) {
  QImage img = Transparente(32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor azul(0x2b, 0x7c, 0xd3);
  QString titulo;
  switch (AIndice) {
    case 0: {  // grey waste bin
      titulo = QStringLiteral("Trash;");
      const QColor cinza(0x80, 0x80, 0x80);
      p.setPen(QPen(cinza.darker(140), 1));
      p.setBrush(cinza);
      p.drawRoundedRect(QRectF(12.5, 3.5, 7, 3), 1, 1);
      p.drawRoundedRect(QRectF(6.5, 6.5, 19, 3), 1, 1);
      QPainterPath corpo;
      corpo.moveTo(8.5, 10.5);
      corpo.lineTo(23.5, 10.5);
      corpo.lineTo(21.5, 28.5);
      corpo.lineTo(10.5, 28.5);
      corpo.closeSubpath();
      p.drawPath(corpo);
      p.setPen(QPen(QColor(0xd8, 0xd8, 0xd8), 1.5));
      // Three light ribs on the bin's body.
      for (qreal x : {12.5, 16.0, 19.5}) p.drawLine(QPointF(x, 13), QPointF(x, 26));
      break;
    }
    case 1: {  // white plus on a blue disc
      titulo = QStringLiteral("Add;Plus;Bars;Ribbon;");
      Disco(p, azul.lighter(150), azul);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      // Two 4-wide bars centred on 16 cross to form the plus.
      p.drawRect(QRectF(14, 8, 4, 16));
      p.drawRect(QRectF(8, 14, 16, 4));
      break;
    }
    case 4: {  // blue double arrow to the right
      titulo = QStringLiteral("Next;Double;Arrow;Fast;Rewind;Increase");
      p.setPen(QPen(azul.darker(130), 1));
      p.setBrush(azul);
      // Each arrow is 13 wide and the two start 12 apart, so they overlap by one unit.
      for (qreal x : {3.5, 15.5}) {
        QPainterPath seta;
        seta.moveTo(x, 6);
        seta.lineTo(x + 13, 16);
        seta.lineTo(x, 26);
        seta.closeSubpath();
        p.drawPath(seta);
      }
      break;
    }
    case 5: {  // blue single arrow to the right
      titulo = QStringLiteral("Next;Play;Arrow;Right");
      p.setPen(QPen(azul.darker(130), 1));
      p.setBrush(azul);
      QPainterPath seta;
      // A shaft from x 4 to 16, then a head out to the tip at 28.
      seta.moveTo(4, 12.5);
      seta.lineTo(16, 12.5);
      seta.lineTo(16, 5);
      seta.lineTo(28, 16);
      seta.lineTo(16, 27);
      seta.lineTo(16, 19.5);
      seta.lineTo(4, 19.5);
      seta.closeSubpath();
      p.drawPath(seta);
      break;
    }
    case 8: {  // white dot on a red disc
      titulo = QStringLiteral("Record;");
      Disco(p, QColor(0xf2, 0x6d, 0x6d), QColor(0xc8, 0x1e, 0x1e));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(11, 11, 10, 10));
      break;
    }
    case 9: {  // green square
      titulo = QStringLiteral("Stop;");
      QLinearGradient verde(0, 5, 0, 27);
      verde.setColorAt(0, QColor(0x6b, 0xd1, 0x5a));
      verde.setColorAt(1, QColor(0x2e, 0x9a, 0x2a));
      p.setPen(QPen(QColor(0x23, 0x7a, 0x20), 1));
      p.setBrush(verde);
      p.drawRoundedRect(QRectF(6.5, 6.5, 19, 19), 2, 2);
      break;
    }
    default:
      // Returns before the title is set; the painter is destroyed with the unused image.
      return {};
  }
  p.end();
  img.setText(QStringLiteral("Title"), titulo);
  return img;
}

}  // namespace spoolhub
