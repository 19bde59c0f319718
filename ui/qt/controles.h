#pragma once

#include <QCheckBox>
#include <QComboBox>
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
  /// The height the indicator and the caption, wrapped, take at ALargura.
  int AlturaNecessaria(int ALargura) const;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  bool hitButton(const QPoint& APos) const override;
};

/// A drop-down list that says when it is about to open, so that its entries
/// can be read again first.
class TListaSuspensa : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  void showPopup() override;

 Q_SIGNALS:
  void AoAbrir();
};

}  // namespace spoolhub
