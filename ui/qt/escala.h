#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

class QScreen;
class QTableWidget;

namespace spoolhub {

/// Scales a window whose controls are placed by hand in pixels: it records,
/// once, every place, size and pixel font of the window as laid out at 100 %,
/// and applies a factor to all of them, so that the window can follow the
/// desktop's font size and fit a small work area without anything cut.
class TEscalaJanela {
 public:
  /// Records AJanela's layout as it is now: controls that no layout manages,
  /// fonts set in pixels, icon sizes, the columns and row height of lists.
  explicit TEscalaJanela(QWidget& AJanela);

  /// The factor for ATela: the desktop's font against the window's own
  /// (never below 1), lowered until the window and its frame fit the work area.
  double Fator(const QScreen& ATela) const;
  /// Lays the window out again at AFator of its recorded layout.
  void Aplicar(double AFator);
  double FatorAtual() const { return FFator; }

 private:
  struct TControle {
    QPointer<QWidget> Widget;
    QRect Lugar;
    bool AjustarAoTexto;  // a label sized to its text from its top-left corner
  };
  struct TFonte {
    QPointer<QWidget> Widget;
    int Pixels;
  };
  struct TIcone {
    QPointer<QWidget> Widget;
    QSize Tamanho;
  };
  struct TLista {
    QPointer<QTableWidget> Lista;
    std::vector<int> Colunas;
    int Linha;
  };

  QWidget& FJanela;
  QSize FTamanho;
  int FPixelsFonte;
  std::vector<TControle> FControles;
  std::vector<TFonte> FFontes;
  std::vector<TIcone> FIcones;
  std::vector<TLista> FListas;
  double FFator = 1.0;
};

/// What a window frame adds around the client area, in logical pixels, kept
/// free when a window is fitted to a work area.
inline constexpr int kMolduraLargura = 16;
inline constexpr int kMolduraAltura = 48;

}  // namespace spoolhub
