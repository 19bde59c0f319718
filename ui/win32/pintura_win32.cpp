#include "ui/win32/pintura_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "base/texto_win32.h"
#include "ui/win32/imagens_win32.h"
#include "ui/win32/layout_win32.h"

namespace spoolhub {
namespace {

constexpr COLORREF CorMarinho = RGB(0x00, 0x00, 0x80);

// A top-down 32-bit DIB section holding premultiplied pixels, for AlphaBlend.
HBITMAP BitmapDe(const TImagemArgb& AImagem) {
  if (AImagem.Vazia()) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = AImagem.Largura;
  info.bmiHeader.biHeight = -AImagem.Altura;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    std::memcpy(bits, AImagem.Pixels.data(), AImagem.Pixels.size() * sizeof(uint32_t));
  }
  return bitmap;
}

void DesenharImagem(HDC ADc, HBITMAP ABitmap, int AX, int AY, int ALargura, int AAltura,
                    int ALarguraOrigem, int AAlturaOrigem, BYTE AOpacidade) {
  HDC memoria = ::CreateCompatibleDC(ADc);
  HGDIOBJ antigo = ::SelectObject(memoria, ABitmap);
  BLENDFUNCTION mistura{AC_SRC_OVER, 0, AOpacidade, AC_SRC_ALPHA};
  ::SetStretchBltMode(ADc, HALFTONE);
  ::AlphaBlend(ADc, AX, AY, ALargura, AAltura, memoria, 0, 0, ALarguraOrigem, AAlturaOrigem,
               mistura);
  ::SelectObject(memoria, antigo);
  ::DeleteDC(memoria);
}

// The logo and the picture of each button's image-list index, made once from
// the program's resources.
struct TImagens {
  HBITMAP Logo = nullptr;
  SIZE TamanhoLogo{0, 0};
  HBITMAP Botoes[10] = {};
  TImagens() {
    const TImagemArgb logo = ImagemDoRecurso(nullptr, L"LOGO");
    Logo = BitmapDe(logo);
    TamanhoLogo = SIZE{logo.Largura, logo.Altura};
    for (int i : {0, 1, 4, 5, 8, 9}) {
      const std::wstring nome = L"BOTAO" + std::to_wstring(i);
      Botoes[i] = BitmapDe(ImagemDoRecurso(nullptr, nome.c_str()));
    }
  }
};
const TImagens& Imagens() {
  static const TImagens imagens;
  return imagens;
}

// A group box leaves its inside to what was painted before it, and in a
// parent that clips its children that is the box's own erasing, in the
// system's button face colour (grey under some themes): the box is made to
// erase in the page's white, so its inside and the gaps of the button bar
// that lies on it show the page's background alike.
LRESULT CALLBACK ProcGrupo(HWND AJanela, UINT AMsg, WPARAM AWParam, LPARAM ALParam, UINT_PTR,
                           DWORD_PTR) {
  if (AMsg == WM_ERASEBKGND) {
    TPinturaWin32::PintarFundo(AJanela, reinterpret_cast<HDC>(AWParam));
    return 1;
  }
  return ::DefSubclassProc(AJanela, AMsg, AWParam, ALParam);
}

}  // namespace

HBRUSH TPinturaWin32::Branco() { return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)); }

void TPinturaWin32::PintarFundo(HWND AJanela, HDC ADc) {
  RECT area;
  ::GetClientRect(AJanela, &area);
  ::FillRect(ADc, &area, Branco());
}

void TPinturaWin32::PintarGrupoDeBranco(HWND AGrupo) {
  ::SetWindowSubclass(AGrupo, ProcGrupo, 0, 0);
}

void TPinturaWin32::DesenharBotao(const DRAWITEMSTRUCT& ADesenho, const wchar_t* ALegenda,
                                  int AImagem) const {
  HDC dc = ADesenho.hDC;
  RECT area = ADesenho.rcItem;
  const bool desabilitado = (ADesenho.itemState & ODS_DISABLED) != 0;
  const bool pressionado = (ADesenho.itemState & ODS_SELECTED) != 0;
  // One flat dark look for all six buttons.
  const COLORREF fundo = desabilitado  ? RGB(0x5a, 0x5a, 0x5a)
                         : pressionado ? RGB(0x1e, 0x1e, 0x1e)
                                       : RGB(0x33, 0x33, 0x33);
  HBRUSH pincel = ::CreateSolidBrush(fundo);
  ::FillRect(dc, &area, pincel);
  ::DeleteObject(pincel);
  HBRUSH borda = ::CreateSolidBrush(RGB(0x1a, 0x1a, 0x1a));
  ::FrameRect(dc, &area, borda);
  ::DeleteObject(borda);

  // Picture left of the caption, 1 pixel between them, both centred together.
  HGDIOBJ fonteAntiga = ::SelectObject(dc, FLayout.Fonte(fnSegoe12));
  SIZE texto{};
  ::GetTextExtentPoint32W(dc, ALegenda, static_cast<int>(std::wcslen(ALegenda)), &texto);
  const int lado = FLayout.Escalar(32);
  const int largura = std::min<int>(lado + FLayout.Escalar(1) + texto.cx, area.right - area.left);
  const int x = area.left + (area.right - area.left - largura) / 2 + (pressionado ? 1 : 0);
  const int y = area.top + (area.bottom - area.top - lado) / 2 + (pressionado ? 1 : 0);
  if (HBITMAP imagem = Imagens().Botoes[AImagem]) {
    DesenharImagem(dc, imagem, x, y, lado, lado, 32, 32, desabilitado ? 110 : 255);
  }
  RECT rotulo{x + lado + FLayout.Escalar(1), area.top, area.right, area.bottom};
  if (pressionado) ::OffsetRect(&rotulo, 0, 1);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, desabilitado ? RGB(0xa8, 0xa8, 0xa8) : RGB(0xff, 0xff, 0xff));
  ::DrawTextW(dc, ALegenda, -1, &rotulo, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(dc, fonteAntiga);
  if ((ADesenho.itemState & ODS_FOCUS) && !(ADesenho.itemState & ODS_NOFOCUSRECT)) {
    RECT foco = area;
    ::InflateRect(&foco, -3, -3);
    ::DrawFocusRect(dc, &foco);
  }
}

void TPinturaWin32::DesenharRotulo(const DRAWITEMSTRUCT& ADesenho) const {
  RECT area = ADesenho.rcItem;
  ::FillRect(ADesenho.hDC, &area, Branco());
  HGDIOBJ antiga = ::SelectObject(ADesenho.hDC, FLayout.Fonte(fnSegoe13Negrito));
  ::SetBkMode(ADesenho.hDC, TRANSPARENT);
  ::SetTextColor(ADesenho.hDC, CorMarinho);
  const std::wstring texto = Utf16(TextoJanela(ADesenho.hwndItem));
  ::DrawTextW(ADesenho.hDC, texto.c_str(), -1, &area,
              DT_CENTER | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
  ::SelectObject(ADesenho.hDC, antiga);
}

void TPinturaWin32::DesenharLogo(const DRAWITEMSTRUCT& ADesenho) const {
  RECT area = ADesenho.rcItem;
  ::FillRect(ADesenho.hDC, &area, Branco());
  const SIZE logo = Imagens().TamanhoLogo;
  // Its own size (scaled with the display), centred.
  const int largura = FLayout.Escalar(logo.cx), altura = FLayout.Escalar(logo.cy);
  const int x = area.left + (area.right - area.left - largura) / 2;
  const int y = area.top + (area.bottom - area.top - altura) / 2;
  if (Imagens().Logo != nullptr) {
    DesenharImagem(ADesenho.hDC, Imagens().Logo, x, y, largura, altura, logo.cx, logo.cy, 255);
  }
}

LRESULT TPinturaWin32::Cores(HDC ADc, bool AMarinho, bool AOpaco) {
  ::SetBkColor(ADc, RGB(0xff, 0xff, 0xff));
  if (AMarinho) ::SetTextColor(ADc, CorMarinho);
  if (!AOpaco) ::SetBkMode(ADc, TRANSPARENT);
  return reinterpret_cast<LRESULT>(Branco());
}

}  // namespace spoolhub
