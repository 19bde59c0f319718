/*
 * Rescales a window whose controls are placed in fixed pixels. The constructor walks the window
 * and its descendants once and records a snapshot: the geometry of hand-placed named widgets,
 * pixel font sizes set on widgets, button icon sizes, and table column widths and row heights.
 * Fator derives a factor from the desktop font and the screen's work area. Aplicar multiplies the
 * snapshot by that factor, so repeated calls never compound. QPointer entries let it skip widgets
 * deleted since the snapshot.
 */
#include "ui/qt/escala.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>

namespace spoolhub {
namespace {

// lround rounds halves away from zero: 7 × 1.5 = 10.5 gives 11.
int Escalar(int AValor, double AFator) { return static_cast<int>(std::lround(AValor * AFator)); }

QRect Escalar(const QRect& ALugar, double AFator) {
  // Edges scaled, not sizes: neighbours stay apart and aligned.
  const int esquerda = Escalar(ALugar.left(), AFator);
  const int topo = Escalar(ALugar.top(), AFator);
  // Example at 1.5: a control at left 5 with width 5 gets left 8 and right edge 15. A neighbour at
  // 10 also starts at 15. Scaling the width alone would give 8 and overlap it by one pixel.
  return {esquerda, topo, Escalar(ALugar.left() + ALugar.width(), AFator) - esquerda,
          Escalar(ALugar.top() + ALugar.height(), AFator) - topo};
}

// Placed by hand: neither a layout nor a page stack manages it.
bool PostoAMao(const QWidget* AWidget) {
  const QWidget* pai = AWidget->parentWidget();
  // A layout places its children, and a window without a parent is placed by the system.
  if (pai == nullptr || pai->layout() != nullptr) return false;
  // A stacked widget sizes its own pages.
  if (qobject_cast<const QStackedWidget*>(pai) != nullptr) return false;
  // Unnamed widgets and Qt's internal qt_ parts are left to their owners.
  return !AWidget->objectName().isEmpty() &&
         !AWidget->objectName().startsWith(QLatin1String("qt_"));
}

}  // namespace

TEscalaJanela::TEscalaJanela(QWidget& AJanela)
    : FJanela(AJanela), FTamanho(AJanela.size()), FPixelsFonte(AJanela.font().pixelSize()) {
  QList<QWidget*> todos = AJanela.findChildren<QWidget*>();
  // The window itself is visited for its font and icons, but its size is kept in FTamanho, not
  // FControles.
  todos.prepend(&AJanela);
  for (QWidget* w : todos) {
    if (w != &AJanela && PostoAMao(w)) {
      const auto* rotulo = qobject_cast<QLabel*>(w);
      // Labels named lbl* are sized to their text (autosized labels).
      const bool ajustar = rotulo != nullptr && w->objectName().startsWith(QLatin1String("lbl"));
      FControles.push_back({w, w->geometry(), ajustar});
    }
    // Only fonts set explicitly and in pixels are recorded; a widget without WA_SetFont inherits
    // its parent's scaled font.
    if (w->testAttribute(Qt::WA_SetFont) && w->font().pixelSize() > 0) {
      FFontes.push_back({w, w->font().pixelSize()});
    }
    if (auto* botao = qobject_cast<QAbstractButton*>(w); botao && !botao->icon().isNull()) {
      FIcones.push_back({w, botao->iconSize()});
    }
    if (auto* lista = qobject_cast<QTableWidget*>(w)) {
      TLista l{lista, {}, lista->verticalHeader()->defaultSectionSize()};
      for (int c = 0; c < lista->columnCount(); ++c) l.Colunas.push_back(lista->columnWidth(c));
      FListas.push_back(l);
    }
  }
}

double TEscalaJanela::Fator(const QScreen& ATela) const {
  // The desktop's font (the platform theme's) against the one the layout
  // was made for; a smaller one keeps the layout as it is.
  const int pixelsDesktop = QFontInfo(QApplication::font()).pixelSize();
  // A desktop font of 16 px against a window font of 12 px gives about 1.33. A 10 px desktop font
  // gives 1, so the window is never shrunk for font reasons.
  double fator = FPixelsFonte > 0 ? std::max(1.0, double(pixelsDesktop) / FPixelsFonte) : 1.0;
  const QRect area = ATela.availableGeometry();
  // Example: a 1024-pixel-wide work area and an 800-pixel window cap the factor at (1024 − 16) /
  // 800 = 1.26.
  fator = std::min(fator, double(area.width() - kMolduraLargura) / FTamanho.width());
  fator = std::min(fator, double(area.height() - kMolduraAltura) / FTamanho.height());
  // A floor keeps a very small work area from giving a zero or negative factor.
  return std::max(fator, 0.25);
}

void TEscalaJanela::Aplicar(double AFator) {
  FFator = AFator;
  for (const TFonte& f : FFontes) {
    if (!f.Widget) continue;
    QFont fonte = f.Widget->font();
    // At least 1, since a zero pixel size is not valid for a font.
    fonte.setPixelSize(std::max(1, Escalar(f.Pixels, AFator)));
    f.Widget->setFont(fonte);
  }
  for (const TIcone& i : FIcones) {
    if (auto* botao = qobject_cast<QAbstractButton*>(i.Widget.data())) {
      // QSize times a double rounds each side.
      botao->setIconSize(i.Tamanho * AFator);
    }
  }
  for (const TLista& l : FListas) {
    if (!l.Lista) continue;
    for (int c = 0; c < static_cast<int>(l.Colunas.size()); ++c)
      l.Lista->setColumnWidth(c, Escalar(l.Colunas[static_cast<size_t>(c)], AFator));
    l.Lista->verticalHeader()->setDefaultSectionSize(Escalar(l.Linha, AFator));
  }
  // Fixed size, so the user cannot resize the window away from the scaled layout.
  FJanela.setFixedSize(Escalar(FTamanho.width(), AFator), Escalar(FTamanho.height(), AFator));
  for (const TControle& c : FControles) {
    if (!c.Widget) continue;
    QRect lugar = Escalar(c.Lugar, AFator);
    // Rounding must not push a control past the edge of a parent placed here
    // too (parents come before their children).
    const QWidget* pai = c.Widget->parentWidget();
    if (pai == &FJanela || PostoAMao(pai)) {
      lugar =
          lugar.intersected(QRect(QPoint(0, 0), pai == &FJanela ? FJanela.size() : pai->size()));
    }
    if (c.AjustarAoTexto) {
      // Fonts were scaled above, so adjustSize measures the label with its new font.
      c.Widget->move(lugar.topLeft());
      c.Widget->adjustSize();
    } else {
      c.Widget->setGeometry(lugar);
    }
  }
}

}  // namespace spoolhub
