#pragma once

#include <QCheckBox>
#include <QPushButton>

namespace spoolhub {

/// The flat, dark push button that all six command buttons share: its picture
/// left of the caption with 1 pixel between them, both centred together.
class TBotaoEscuro : public QPushButton {
  Q_OBJECT
 public:
  TBotaoEscuro(const QString& ACaption, const QIcon& AImagem, QWidget* AParent);

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
};

/// A check box whose caption wraps at the box's width, both vertically centred;
/// a click anywhere on it toggles it.
class TCheckBoxQuebra : public QCheckBox {
  Q_OBJECT
 public:
  TCheckBoxQuebra(const QString& ACaption, QWidget* AParent);

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  bool hitButton(const QPoint& APos) const override;
};

}  // namespace spoolhub
