#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace spoolhub {

/// The fonts of the main window, in the order of FontesFormulario.
enum TFonteWin32 { fnSegoe12, fnConsolas11, fnSegoe13Negrito, fnSegoe13 };

/// Where the main window's controls stand and how large its texts are: each
/// control's place is kept in 96-DPI pixels and scaled to the DPI of the
/// window's monitor, the fonts are made for that DPI, and the controls whose
/// text decides their room are measured with the font they really got
/// (another face where Segoe UI is missing). Main thread only.
class TLayoutWin32 {
 public:
  /// The layout of AJanela, at the DPI of its monitor (96 where the system
  /// cannot tell per window), with the fonts for that DPI.
  explicit TLayoutWin32(HWND AJanela);
  ~TLayoutWin32();
  TLayoutWin32(const TLayoutWin32&) = delete;
  TLayoutWin32& operator=(const TLayoutWin32&) = delete;

  /// Places AControle (named ANome) at ALugar (left, top, width, height at
  /// 96 DPI) with font AFonte, from the next Aplicar on.
  void Acrescentar(const std::string& ANome, HWND AControle, RECT ALugar, int AFonte);
  /// Makes the fonts for the DPI and sizes and places every control and the
  /// window (the declared fixed client area at 96 DPI). Where that would not
  /// fit the work area of the window's monitor, everything is drawn at the
  /// lower DPI that fits (DpiLayout).
  void Aplicar();
  /// The window moved to a monitor of ADpi: everything again at that DPI, the
  /// window where Windows suggests (ASugerido).
  void MudarDpi(UINT ADpi, const RECT& ASugerido);
  /// Moves the window, where it sticks out, into its monitor's work area.
  void ColocarNaArea();
  /// Keeps the window's fixed size allowed where it exceeds the screen.
  void Limitar(MINMAXINFO& ALimites) const;

  UINT Dpi() const { return FDpi; }
  /// The DPI the layout is drawn at: Dpi(), or less where the window must
  /// shrink to fit its monitor's work area.
  UINT DpiLayout() const { return FDpiLayout; }
  /// AValor (96-DPI pixels) at the layout's DPI.
  int Escalar(int AValor) const;
  /// A font made for the DPI now; valid until the next Aplicar.
  HFONT Fonte(TFonteWin32 AFonte) const { return FFontes[static_cast<size_t>(AFonte)]; }

 private:
  /// A control and its place in its parent at 96 DPI.
  struct TItem {
    std::string Nome;
    HWND Janela;
    RECT Logico;  // left, top, width, height
    int Fonte;    // a TFonteWin32
  };

  void CriarFontes();
  /// The highest DPI up to FDpi at which the window and its frame fit the
  /// work area of its monitor.
  UINT DpiQueCabe() const;
  /// Sizes and places the controls whose text decides their room: the input
  /// row, the left column and the page tabs.
  void AjustarAosTextos();
  const TItem* Item(const std::string& ANome) const;
  HWND Controle(const std::string& ANome) const;

  HWND FJanela;
  UINT FDpi = 96;
  UINT FDpiLayout = 96;
  SIZE FTamanho{0, 0};  // the window's outer size for FDpi
  std::vector<HFONT> FFontes;
  std::vector<TItem> FItens;
};

/// AJanela's text (a caption, a field's contents) in UTF-8.
std::string TextoJanela(HWND AJanela);

}  // namespace spoolhub
