/*
 * Paints three Qt controls with custom geometry. TBotaoEscuro lets the style draw only an empty
 * bevel, then centres its picture and caption as one group with a 1-pixel gap between them.
 * TCheckBoxQuebra draws the indicator and a word-wrapped caption; AlturaNecessaria repeats the
 * same geometry so a caller can size the box before it is painted, and hitButton makes its whole
 * rectangle clickable. TListaSuspensa emits AoAbrir before the base class opens its list, so a
 * slot can refill the entries first.
 */
#include "ui/qt/controles.h"

#include <algorithm>

#include <QStyleOptionButton>
#include <QStylePainter>

namespace spoolhub {
namespace {

// Pixels between the button's picture and its caption.
constexpr int EspacoImagemTexto = 1;

// One style sheet for the six buttons: flat, dark, with a blue accent.
const char* const EstiloBotoes =
    "QPushButton { background-color: #333337; color: #f1f1f1; border: 1px solid #46464a;"
    " border-radius: 0px; padding: 0px; }"
    "QPushButton:hover { background-color: #3e3e42; border-color: #1c97ea; }"
    "QPushButton:focus { border-color: #1c97ea; }"
    "QPushButton:pressed { background-color: #1c6fb5; border-color: #1c97ea; }"
    "QPushButton:disabled { background-color: #2a2a2d; color: #77777b; border-color: #3a3a3d; }";

}  // namespace

TBotaoEscuro::TBotaoEscuro(const QString& ACaption, const QIcon& AImagem, QWidget* AParent)
    : QPushButton(AImagem, ACaption, AParent) {
  // The 32×32 picture is scaled by the button's own iconSize, which paintEvent reads back.
  setIconSize(QSize(32, 32));
  setStyleSheet(QString::fromLatin1(EstiloBotoes));
}

void TBotaoEscuro::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // The style draws the frame only; picture and caption are placed here, since
  // the styles keep a fixed 4-pixel gap between them.
  QStyleOptionButton moldura = opt;
  // Without clearing text and icon, the style would draw them too, with its own gap, under the
  // ones drawn below.
  moldura.text.clear();
  moldura.icon = QIcon();
  p.drawControl(QStyle::CE_PushButtonBevel, moldura);

  const QSize tamanho = iconSize();
  const int larguraTexto = fontMetrics().horizontalAdvance(text());
  const int total = tamanho.width() + EspacoImagemTexto + larguraTexto;
  // Picture and caption are centred as one block: width 100, icon 32, caption 40 gives total 73
  // and x = 13. A block wider than the button gives a negative x, and it is cut on both sides.
  const int x = (width() - total) / 2;
  // A disabled button gets the greyed pixmap mode.
  const QPixmap pixmap = icon().pixmap(tamanho, isEnabled() ? QIcon::Normal : QIcon::Disabled);
  p.drawPixmap(x, (height() - tamanho.height()) / 2, pixmap);
  const QRect areaTexto(x + tamanho.width() + EspacoImagemTexto, 0, larguraTexto, height());
  // The caption colour follows the enabled state through the palette's colour group.
  p.setPen(opt.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             QPalette::ButtonText));
  p.drawText(areaTexto, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

TCheckBoxQuebra::TCheckBoxQuebra(const QString& ACaption, QWidget* AParent)
    : QCheckBox(ACaption, AParent) {}

void TCheckBoxQuebra::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  const QRect indicador = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
  QStyleOptionButton caixa = opt;
  caixa.rect = indicador;
  p.drawPrimitive(QStyle::PE_IndicatorCheckBox, caixa);

  // Must match the same computation in AlturaNecessaria, or the height it reports will not fit the
  // text drawn here.
  const int esquerda = indicador.right() + 1 + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  const QRect areaTexto(esquerda, 0, width() - esquerda, height());
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
  style()->drawItemText(&p, areaTexto, flags, opt.palette, isEnabled(), text(),
                        QPalette::WindowText);
  if (hasFocus()) {
    QStyleOptionFocusRect foco;
    foco.initFrom(this);
    // The focus frame hugs the wrapped text's real bounds, widened by one pixel on each side, not
    // the whole box.
    foco.rect = fontMetrics().boundingRect(areaTexto, flags, text()).adjusted(-1, 0, 1, 0);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, foco);
  }
}

int TCheckBoxQuebra::AlturaNecessaria(int ALargura) const {
  QStyleOptionButton opt;
  initStyleOption(&opt);
  const QRect indicador = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
  const int esquerda =
      indicador.right() + 1 + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  // The 10000-pixel height only leaves the wrap unbounded, so only the width limits the text.
  const QRect texto = fontMetrics().boundingRect(QRect(0, 0, ALargura - esquerda, 10000),
                                                 Qt::AlignLeft | Qt::TextWordWrap, text());
  // A one-line caption shorter than the indicator still takes the indicator's height.
  return std::max(texto.height(), indicador.height());
}

bool TCheckBoxQuebra::hitButton(const QPoint& APos) const { return rect().contains(APos); }

void TListaSuspensa::showPopup() {
  // Emitted before the base call, so a directly connected slot has changed the entries before the
  // list is built.
  Q_EMIT AoAbrir();
  QComboBox::showPopup();
}

}  // namespace spoolhub
