#include "ui/win32/layout_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "base/texto_win32.h"
#include "ui/formulario.h"

namespace spoolhub {
namespace {

static_assert(fnConsolas11 == static_cast<int>(TFonteFormulario::Log) &&
                  fnSegoe13Negrito == static_cast<int>(TFonteFormulario::Nome) &&
                  fnSegoe13 + 1 == FontesFormulario.size(),
              "TFonteWin32 names the fonts of FontesFormulario");

// Per-monitor DPI calls exist from Windows 10 1607; older systems scale for us.
using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <class TFuncao>
TFuncao FuncaoUser32(const char* ANome) {
  return reinterpret_cast<TFuncao>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), ANome)));
}

// The room ATexto takes in AJanela's own font on its own DC: one line, or
// wrapped at ALargura when that is given.
SIZE MedirTexto(HWND AJanela, const std::wstring& ATexto, int ALargura = 0) {
  HDC dc = ::GetDC(AJanela);
  HGDIOBJ antiga =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(AJanela, WM_GETFONT, 0, 0)));
  RECT area{0, 0, ALargura, 0};
  UINT modo = DT_CALCRECT | DT_NOPREFIX | (ALargura > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  ::DrawTextW(dc, ATexto.c_str(), static_cast<int>(ATexto.size()), &area, modo);
  ::SelectObject(dc, antiga);
  ::ReleaseDC(AJanela, dc);
  return SIZE{area.right - area.left, area.bottom - area.top};
}

void Colocar(HWND AJanela, int AEsquerda, int ATopo, int ALargura, int AAltura) {
  ::SetWindowPos(AJanela, nullptr, AEsquerda, ATopo, ALargura, AAltura,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT LugarNoPai(HWND AJanela) {
  RECT r;
  ::GetWindowRect(AJanela, &r);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(AJanela), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

std::string TextoJanela(HWND AJanela) {
  std::wstring texto(static_cast<size_t>(::GetWindowTextLengthW(AJanela)) + 1, L'\0');
  texto.resize(
      static_cast<size_t>(::GetWindowTextW(AJanela, texto.data(), static_cast<int>(texto.size()))));
  return Utf8(texto);
}

TLayoutWin32::TLayoutWin32(HWND AJanela) : FJanela(AJanela) {
  if (auto dpiDaJanela = FuncaoUser32<TGetDpiForWindow>("GetDpiForWindow")) {
    FDpi = std::max<UINT>(96, dpiDaJanela(FJanela));
  }
  FDpiLayout = FDpi;
  CriarFontes();
}

TLayoutWin32::~TLayoutWin32() {
  for (HFONT fonte : FFontes) ::DeleteObject(fonte);
}

void TLayoutWin32::Acrescentar(const std::string& ANome, HWND AControle, RECT ALugar, int AFonte) {
  FItens.push_back({ANome, AControle, ALugar, AFonte});
}

void TLayoutWin32::CriarFontes() {
  for (HFONT fonte : FFontes) ::DeleteObject(fonte);
  FFontes.clear();
  // Negative heights are character heights (the em box), as the design gives them.
  // The log's font is asked for as fixed-pitch: where Consolas is missing the
  // system then picks another monospace face, not a proportional one.
  auto fonte = [this](int APixels, int APeso, const wchar_t* AFamilia, BYTE AFamiliaPasso) {
    return ::CreateFontW(-Escalar(APixels), 0, 0, 0, APeso, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, AFamiliaPasso,
                         AFamilia);
  };
  for (const TFonteDeclarada& declarada : FontesFormulario) {
    const std::wstring familia = Utf16(declarada.Familia);
    FFontes.push_back(
        fonte(declarada.Pixels, declarada.Negrito ? FW_BOLD : FW_NORMAL, familia.c_str(),
              declarada.Monoespacada ? FIXED_PITCH | FF_MODERN : DEFAULT_PITCH | FF_DONTCARE));
  }
}

int TLayoutWin32::Escalar(int AValor) const {
  return ::MulDiv(AValor, static_cast<int>(FDpiLayout), 96);
}

UINT TLayoutWin32::DpiQueCabe() const {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!::GetMonitorInfoW(::MonitorFromWindow(FJanela, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return FDpi;
  }
  RECT moldura{0, 0, 0, 0};
  const DWORD estilo = static_cast<DWORD>(::GetWindowLongPtrW(FJanela, GWL_STYLE));
  const DWORD estiloEx = static_cast<DWORD>(::GetWindowLongPtrW(FJanela, GWL_EXSTYLE));
  if (auto ajustar = FuncaoUser32<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi")) {
    ajustar(&moldura, estilo, FALSE, estiloEx, FDpi);
  } else {
    ::AdjustWindowRectEx(&moldura, estilo, FALSE, estiloEx);
  }
  const RECT& area = monitor.rcWork;
  const long livreX = (area.right - area.left) - (moldura.right - moldura.left);
  const long livreY = (area.bottom - area.top) - (moldura.bottom - moldura.top);
  long dpi = static_cast<long>(FDpi);
  dpi = std::min(dpi, livreX * 96 / LarguraFormulario);
  dpi = std::min(dpi, livreY * 96 / AlturaFormulario);
  return static_cast<UINT>(std::max(dpi, 48L));
}

void TLayoutWin32::Aplicar() {
  FDpiLayout = DpiQueCabe();
  CriarFontes();
  HDC tela = ::GetDC(FJanela);
  for (const TItem& item : FItens) {
    int largura = Escalar(item.Logico.right);
    if (item.Nome.rfind("lbl", 0) == 0) {
      // A label is as wide as its text: wider where the font is (no Segoe UI).
      HGDIOBJ antiga = ::SelectObject(tela, FFontes[item.Fonte]);
      const std::wstring texto = Utf16(TextoJanela(item.Janela));
      SIZE medida{};
      ::GetTextExtentPoint32W(tela, texto.c_str(), static_cast<int>(texto.size()), &medida);
      ::SelectObject(tela, antiga);
      largura = std::max<int>(largura, medida.cx);
    }
    ::SetWindowPos(item.Janela, nullptr, Escalar(item.Logico.left), Escalar(item.Logico.top),
                   largura, Escalar(item.Logico.bottom), SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(item.Janela, WM_SETFONT, reinterpret_cast<WPARAM>(FFontes[item.Fonte]), FALSE);
  }
  ::ReleaseDC(FJanela, tela);
  AjustarAosTextos();
  // The pages fill the page control's display area, the log fills its page.
  HWND paginas = Controle("PageControl1");
  RECT area{};
  ::GetClientRect(paginas, &area);
  ::SendMessageW(paginas, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  for (const char* nome : {"TabSheet1", "TabSheet2"}) {
    ::SetWindowPos(Controle(nome), nullptr, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SetWindowPos(Controle("mmoLog"), nullptr, 0, 0, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  HWND lista = Controle("lvImpressoras");
  for (size_t c = 0; c < ColunasLista.size(); ++c) {
    ::SendMessageW(lista, LVM_SETCOLUMNWIDTH, c, Escalar(ColunasLista[c].Largura));
  }
  // The closed drop-down list as high as the edits beside it.
  ::SendMessageW(Controle("cmbImpressora"), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                 Escalar(23) - 2 * ::GetSystemMetrics(SM_CYEDGE) - 2);

  // A fixed client area, as declared.
  RECT janela{0, 0, Escalar(LarguraFormulario), Escalar(AlturaFormulario)};
  const DWORD estilo = static_cast<DWORD>(::GetWindowLongPtrW(FJanela, GWL_STYLE));
  const DWORD estiloEx = static_cast<DWORD>(::GetWindowLongPtrW(FJanela, GWL_EXSTYLE));
  if (auto ajustar = FuncaoUser32<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi")) {
    ajustar(&janela, estilo, FALSE, estiloEx, FDpi);
  } else {
    ::AdjustWindowRectEx(&janela, estilo, FALSE, estiloEx);
  }
  FTamanho = SIZE{janela.right - janela.left, janela.bottom - janela.top};
  ::SetWindowPos(FJanela, nullptr, 0, 0, FTamanho.cx, FTamanho.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the frame the system draws differs from the computed one (a DPI
  // the frame does not follow yet), the difference is made good once.
  RECT cliente{};
  ::GetClientRect(FJanela, &cliente);
  const int faltaX = Escalar(LarguraFormulario) - cliente.right;
  const int faltaY = Escalar(AlturaFormulario) - cliente.bottom;
  if (faltaX != 0 || faltaY != 0) {
    FTamanho.cx += faltaX;
    FTamanho.cy += faltaY;
    ::SetWindowPos(FJanela, nullptr, 0, 0, FTamanho.cx, FTamanho.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::InvalidateRect(FJanela, nullptr, TRUE);
}

void TLayoutWin32::MudarDpi(UINT ADpi, const RECT& ASugerido) {
  // Windows suggests where; Aplicar then sizes the window for the new DPI
  // and the work area of the monitor it is on.
  FDpi = std::max<UINT>(96, ADpi);
  ::SetWindowPos(FJanela, nullptr, ASugerido.left, ASugerido.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Aplicar();
  ColocarNaArea();
}

void TLayoutWin32::ColocarNaArea() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  RECT janela;
  if (!::GetMonitorInfoW(::MonitorFromWindow(FJanela, MONITOR_DEFAULTTONEAREST), &monitor) ||
      !::GetWindowRect(FJanela, &janela)) {
    return;
  }
  const RECT& area = monitor.rcWork;
  const int largura = janela.right - janela.left, altura = janela.bottom - janela.top;
  const int x = std::max<int>(area.left, std::min<int>(janela.left, area.right - largura));
  const int y = std::max<int>(area.top, std::min<int>(janela.top, area.bottom - altura));
  if (x != janela.left || y != janela.top) {
    ::SetWindowPos(FJanela, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TLayoutWin32::Limitar(MINMAXINFO& ALimites) const {
  // The fixed size holds even where it exceeds the screen (150 % on a small
  // monitor): the default limit would cut the window off.
  ALimites.ptMaxTrackSize.x = std::max(ALimites.ptMaxTrackSize.x, FTamanho.cx);
  ALimites.ptMaxTrackSize.y = std::max(ALimites.ptMaxTrackSize.y, FTamanho.cy);
}

const TLayoutWin32::TItem* TLayoutWin32::Item(const std::string& ANome) const {
  for (const TItem& item : FItens) {
    if (item.Nome == ANome) return &item;
  }
  return nullptr;
}

HWND TLayoutWin32::Controle(const std::string& ANome) const {
  const TItem* item = Item(ANome);
  return item == nullptr ? nullptr : item->Janela;
}

void TLayoutWin32::AjustarAosTextos() {
  // Input row: each label stands over its field; a column starts no earlier
  // than declared, and after the previous field and the previous label with a
  // gap, so a wider label pushes the row to the right instead of touching its
  // neighbour. The description field gives back what the button would lose.
  const int folga = Escalar(6);
  const std::pair<const char*, const char*> colunas[] = {{"lblPorta", "edtPorta"},
                                                         {"lblImpressora", "cmbImpressora"},
                                                         {"lblDescricao", "edtDescricao"}};
  int minimo = 0;
  for (const auto& [rotulo, campo] : colunas) {
    const RECT r = LugarNoPai(Controle(rotulo)), c = LugarNoPai(Controle(campo));
    const int esquerda = std::max<int>(c.left, minimo);
    Colocar(Controle(rotulo), esquerda, r.top, r.right - r.left, r.bottom - r.top);
    Colocar(Controle(campo), esquerda, c.top, c.right - c.left, c.bottom - c.top);
    minimo = esquerda + std::max<int>(c.right - c.left, r.right - r.left) + folga;
  }
  HWND botao = Controle("btnAdicionarImp"), descricao = Controle("edtDescricao");
  const RECT b = LugarNoPai(botao), d = LugarNoPai(descricao);
  const RECT grupo = LugarNoPai(Controle("GroupBox1"));
  const int limite = grupo.right - Escalar(8);
  int esquerdaBotao = std::max<int>(b.left, minimo);
  const int excesso = esquerdaBotao + (b.right - b.left) - limite;
  if (excesso > 0) {
    Colocar(descricao, d.left, d.top, std::max<int>(Escalar(60), d.right - d.left - excesso),
            d.bottom - d.top);
    esquerdaBotao = std::max<int>(b.left, LugarNoPai(descricao).right + folga);
  }
  Colocar(botao, esquerdaBotao, b.top, b.right - b.left, b.bottom - b.top);

  // Left column: the name may wrap (centred) where the font is wider than the
  // column, and grows downwards; the two check boxes stand at the column's
  // foot, each as high as its caption wrapped beside the box.
  HWND nome = Controle("Label1");
  const RECT n = LugarNoPai(nome);
  const int larguraColuna = n.right - n.left;
  const SIZE texto = MedirTexto(nome, Utf16(TextoJanela(nome)), larguraColuna);
  Colocar(nome, n.left, n.top, larguraColuna, std::max<int>(n.bottom - n.top, texto.cy));
  // The box (drawn at the monitor's DPI), the gap after it and the focus
  // frame's margin.
  const int caixa = ::MulDiv(13, static_cast<int>(FDpi), 96) + Escalar(6) + Escalar(2);
  int base = Escalar(360);
  for (const char* marca : {"chkIniciarServicos", "chkIniciarWindows"}) {
    HWND janela = Controle(marca);
    const TItem* item = Item(marca);
    const SIZE legenda = MedirTexto(janela, Utf16(TextoJanela(janela)), larguraColuna - caixa);
    const int altura = std::max<int>(Escalar(item->Logico.bottom), legenda.cy + Escalar(6));
    base -= altura;
    Colocar(janela, 0, base, larguraColuna, altura);
  }

  // Page tabs: as high as their captions with room below for the descenders
  // (the unselected tab is drawn lower on a bottom tab row).
  HWND paginas = Controle("PageControl1");
  TEXTMETRICW metricas{};
  HDC dc = ::GetDC(paginas);
  HGDIOBJ antiga =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(paginas, WM_GETFONT, 0, 0)));
  ::GetTextMetricsW(dc, &metricas);
  ::SelectObject(dc, antiga);
  ::ReleaseDC(paginas, dc);
  ::SendMessageW(paginas, TCM_SETITEMSIZE, 0,
                 MAKELPARAM(0, metricas.tmHeight + metricas.tmExternalLeading + Escalar(8)));
}

}  // namespace spoolhub
