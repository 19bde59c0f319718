#pragma once

#include <windows.h>

namespace spoolhub {

class TLayoutWin32;

/// What the main window draws itself: the six flat dark buttons with their
/// pictures, the logo, the program's name in navy, and the white that pages,
/// panels and group boxes stand on. Sizes and fonts follow the window's
/// layout (its DPI); the pictures come from the program's resources, made
/// once. Main thread only.
class TPinturaWin32 {
 public:
  /// Paints with ALayout's DPI and fonts; ALayout outlives the painting.
  explicit TPinturaWin32(const TLayoutWin32& ALayout) : FLayout(ALayout) {}

  /// The brush of everything's background.
  static HBRUSH Branco();
  /// Fills AJanela's client area with white on ADc (a panel's erasing).
  static void PintarFundo(HWND AJanela, HDC ADc);
  /// Makes the group box AGrupo erase in white, not in the button face colour.
  static void PintarGrupoDeBranco(HWND AGrupo);

  /// An owner-drawn button: ALegenda beside picture AImagem (an index of the
  /// button pictures: 0, 1, 4, 5, 8 or 9), greyed when disabled.
  void DesenharBotao(const DRAWITEMSTRUCT& ADesenho, const wchar_t* ALegenda, int AImagem) const;
  /// The logo at its own size (scaled), centred.
  void DesenharLogo(const DRAWITEMSTRUCT& ADesenho) const;
  /// The program's name: each line centred, in navy bold.
  void DesenharRotulo(const DRAWITEMSTRUCT& ADesenho) const;
  /// The answer to WM_CTLCOLORSTATIC and WM_CTLCOLORBTN for a control on ADc:
  /// white behind it, its text navy where AMarinho, and transparent unless
  /// AOpaco (the log's edit, whose text must erase what it replaces).
  static LRESULT Cores(HDC ADc, bool AMarinho, bool AOpaco);

 private:
  const TLayoutWin32& FLayout;
};

}  // namespace spoolhub
