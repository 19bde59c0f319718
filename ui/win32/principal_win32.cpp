#include "ui/win32/principal_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/texto_win32.h"
#include "ui/principal.h"
#include "ui/win32/imagens_win32.h"
#include "ui/win32/instancia_win32.h"
#include "ui/win32/ponte_main_thread_win32.h"

namespace spoolhub {
namespace {

constexpr wchar_t ClasseJanela[] = L"SpoolhubPrincipal";
constexpr wchar_t ClassePainel[] = L"SpoolhubPainel";
constexpr wchar_t ClasseAplicacao[] = L"SpoolhubAplicacao";
constexpr UINT WM_ATIVAR = WM_APP + 3;
constexpr int IdFechar = 40001;  // away from IDOK/IDCANCEL, which dialog keys send
constexpr int IdPaginas = 50;
constexpr int IdLabel1 = 60;
constexpr int IdImage1 = 61;
constexpr UINT IdIconeBandeja = 1;
constexpr COLORREF CorMarinho = RGB(0x00, 0x00, 0x80);

enum TFonte { fnSegoe12, fnConsolas11, fnSegoe13Negrito, fnSegoe13, fnQuantas };

// The controls the behaviour names carry their TControle in their ID.
constexpr int IdControles = 100;
int IdDe(TControle AControle) { return IdControles + static_cast<int>(AControle); }

// Per-monitor DPI calls exist from Windows 10 1607; older systems scale for us.
using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <class TFuncao>
TFuncao FuncaoUser32(const char* ANome) {
  return reinterpret_cast<TFuncao>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), ANome)));
}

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

struct TBotaoDeclarado {
  const char* Nome;
  TControle Controle;
  const wchar_t* Caption;
  int Imagem;
};
// The image-list index each of the six buttons shows.
constexpr TBotaoDeclarado Botoes[] = {
    {"btnAdicionarImp", TControle::btnAdicionarImp, L"Adicionar", 1},
    {"cxInicarTodos", TControle::cxInicarTodos, L"Iniciar Todos", 4},
    {"cxPararTodos", TControle::cxPararTodos, L"Parar Todos", 8},
    {"cxIniciar", TControle::cxIniciar, L"Iniciar", 5},
    {"cxParar", TControle::cxParar, L"Parar", 9},
    {"cxRemover", TControle::cxRemover, L"Remover", 0},
};

// What a click on each button and check box runs.
const std::pair<TControle, void (TfrmPrincipal::*)()> Cliques[] = {
    {TControle::btnAdicionarImp, &TfrmPrincipal::btnAdicionarImpClick},
    {TControle::cxInicarTodos, &TfrmPrincipal::cxInicarTodosClick},
    {TControle::cxPararTodos, &TfrmPrincipal::cxPararTodosClick},
    {TControle::cxIniciar, &TfrmPrincipal::cxIniciarClick},
    {TControle::cxParar, &TfrmPrincipal::cxPararClick},
    {TControle::cxRemover, &TfrmPrincipal::cxRemoverClick},
    {TControle::chkIniciarWindows, &TfrmPrincipal::chkIniciarWindowsClick},
    {TControle::chkIniciarServicos, &TfrmPrincipal::chkIniciarServicosClick},
};

const TBotaoDeclarado* BotaoPorId(int AId) {
  for (const auto& b : Botoes) {
    if (IdDe(b.Controle) == AId) return &b;
  }
  return nullptr;
}

std::string TextoJanela(HWND AJanela) {
  std::wstring texto(static_cast<size_t>(::GetWindowTextLengthW(AJanela)) + 1, L'\0');
  texto.resize(
      static_cast<size_t>(::GetWindowTextW(AJanela, texto.data(), static_cast<int>(texto.size()))));
  return Utf8(texto);
}

// A group box leaves its inside to what was painted before it, and in a
// parent that clips its children that is the box's own erasing, in the
// system's button face colour (grey under some themes): the box is made to
// erase in the page's white, so its inside and the gaps of the button bar
// that lies on it show the page's background alike.
LRESULT CALLBACK ProcGrupo(HWND AJanela, UINT AMsg, WPARAM AWParam, LPARAM ALParam, UINT_PTR,
                           DWORD_PTR) {
  if (AMsg == WM_ERASEBKGND) {
    RECT area;
    ::GetClientRect(AJanela, &area);
    ::FillRect(reinterpret_cast<HDC>(AWParam), &area,
               static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    return 1;
  }
  return ::DefSubclassProc(AJanela, AMsg, AWParam, ALParam);
}

void IniciarControlesComuns() {
  static bool registradas = false;
  if (registradas) return;
  registradas = true;
  INITCOMMONCONTROLSEX comuns{sizeof(comuns), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                  ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&comuns);
}

}  // namespace

// --- Creation -----------------------------------------------------------------

TfrmPrincipalWin32::TfrmPrincipalWin32(HINSTANCE AInstancia) : FInstancia(AInstancia) {
  IniciarControlesComuns();
  FBranco = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  FIconeGrande = static_cast<HICON>(::LoadImageW(AInstancia, L"MAINICON", IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXICON),
                                                 ::GetSystemMetrics(SM_CYICON), 0));
  FIconePequeno = static_cast<HICON>(::LoadImageW(AInstancia, L"MAINICON", IMAGE_ICON,
                                                  ::GetSystemMetrics(SM_CXSMICON),
                                                  ::GetSystemMetrics(SM_CYSMICON), 0));

  WNDCLASSEXW classe{};
  classe.cbSize = sizeof(classe);
  classe.lpfnWndProc = ProcJanela;
  classe.hInstance = AInstancia;
  classe.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  classe.hbrBackground = FBranco;
  classe.hIcon = FIconeGrande;
  classe.hIconSm = FIconePequeno;
  classe.lpszClassName = ClasseJanela;
  ::RegisterClassExW(&classe);
  WNDCLASSEXW painel = classe;
  painel.lpfnWndProc = ProcPainel;
  painel.hIcon = painel.hIconSm = nullptr;
  painel.lpszClassName = ClassePainel;
  ::RegisterClassExW(&painel);
  WNDCLASSEXW aplicacao = classe;
  aplicacao.lpfnWndProc = ProcAplicacao;
  aplicacao.lpszClassName = ClasseAplicacao;
  ::RegisterClassExW(&aplicacao);

  // The application's own window: never seen (one pixel, off the screen), it owns the main
  // window and carries the taskbar button, titled with the application's
  // title while the main window shows "Spoolhub".
  const std::wstring titulo = Utf16(TituloAplicacao);
  FAplicacao = ::CreateWindowExW(0, ClasseAplicacao, titulo.c_str(),
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, -100, -100, 1,
                                 1, nullptr, nullptr, AInstancia, this);

  // A tool window: small caption with the close box only, fixed size.
  FJanela =
      ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, ClasseJanela, titulo.c_str(),
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CW_USEDEFAULT,
                        CW_USEDEFAULT, 890, 376, FAplicacao, nullptr, AInstancia, this);
  if (FJanela == nullptr) throw std::runtime_error("Não foi possível criar a janela principal.");
  if (auto dpiDaJanela = FuncaoUser32<TGetDpiForWindow>("GetDpiForWindow")) {
    FDpi = std::max<UINT>(96, dpiDaJanela(FJanela));
  }
  FMsgTaskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
  ACCEL fechar{FVIRTKEY | FCONTROL, 'F', IdFechar};
  FAtalhos = ::CreateAcceleratorTableW(&fechar, 1);
  CriarFontes();
  CriarControles();
  AplicarDpi();
  FPonte = std::make_unique<TPonteMainThreadWin32>(FJanela, WM_DRENAR);
}

TfrmPrincipalWin32::~TfrmPrincipalWin32() {
  FPonte.reset();
  MostrarBandeja(false);
  FForm = nullptr;
  if (FJanela != nullptr) ::DestroyWindow(FJanela);
  if (FAplicacao != nullptr) ::DestroyWindow(FAplicacao);
  if (FAtalhos != nullptr) ::DestroyAcceleratorTable(FAtalhos);
  for (HFONT fonte : FFontes) ::DeleteObject(fonte);
  if (FIconeGrande != nullptr) ::DestroyIcon(FIconeGrande);
  if (FIconePequeno != nullptr) ::DestroyIcon(FIconePequeno);
}

HWND TfrmPrincipalWin32::Criar(const std::string& ANome, const wchar_t* AClasse,
                               const std::wstring& ATexto, DWORD AEstilo, DWORD AEstiloEx,
                               HWND APai, int AEsquerda, int ATopo, int ALargura, int AAltura,
                               int AId, int AFonte) {
  HWND janela =
      ::CreateWindowExW(AEstiloEx, AClasse, ATexto.c_str(), WS_CHILD | WS_CLIPSIBLINGS | AEstilo,
                        AEsquerda, ATopo, ALargura, AAltura, APai,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(AId)), FInstancia, this);
  FItens.push_back({ANome, janela, RECT{AEsquerda, ATopo, ALargura, AAltura}, AFonte});
  FPorNome[ANome] = janela;
  if (const int indice = AId - IdControles;
      indice >= 0 && indice < static_cast<int>(FPorControle.size())) {
    FPorControle[static_cast<size_t>(indice)] = janela;
  }
  return janela;
}

void TfrmPrincipalWin32::CriarControles() {
  FPorNome["frmPrincipal"] = FJanela;
  // pnlConfig is the window's own white client area, 8 pixels kept free on
  // each side. Creation order is the Tab order: the page control comes first.
  HWND paginas = Criar("PageControl1", WC_TABCONTROLW, L"",
                       WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | TCS_BOTTOM | TCS_MULTILINE,
                       WS_EX_CONTROLPARENT, FJanela, 153, 8, 729, 360, IdPaginas);
  TCITEMW aba{};
  aba.mask = TCIF_TEXT;
  aba.pszText = const_cast<wchar_t*>(L"Log Atividade");
  ::SendMessageW(paginas, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&aba));
  aba.pszText = const_cast<wchar_t*>(L"Configurações");
  ::SendMessageW(paginas, TCM_INSERTITEMW, 1, reinterpret_cast<LPARAM>(&aba));

  // The pages' places follow the page control's display area (AplicarDpi).
  HWND pagina1 = Criar("TabSheet1", ClassePainel, L"", WS_VISIBLE | WS_CLIPCHILDREN,
                       WS_EX_CONTROLPARENT, paginas, 4, 4, 721, 332);
  Criar("mmoLog", WC_EDITW, L"",
        WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0,
        pagina1, 0, 0, 721, 332, IdDe(TControle::mmoLog), fnConsolas11);
  ::SendMessageW(FPorNome["mmoLog"], EM_SETLIMITTEXT, 0x7FFFFFFE, 0);

  HWND pagina2 = Criar("TabSheet2", ClassePainel, L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                       paginas, 4, 4, 721, 332);
  // The group boxes' controls are the page's children (so their events reach
  // the window), placed at the group's offset: GroupBox1 at 3,3, GroupBox2 at
  // 3,99 and Panel1 at 5,181 inside it.
  HWND grupo1 = Criar("GroupBox1", WC_BUTTONW, L"Adicionar Nova Impressão",
                      WS_VISIBLE | BS_GROUPBOX, 0, pagina2, 3, 3, 715, 90);
  Criar("lblPorta", WC_STATICW, L"Porta TCP:", WS_VISIBLE, 0, pagina2, 3 + 16, 3 + 28, 54, 15);
  Criar("lblImpressora", WC_STATICW, L"Impressora:", WS_VISIBLE, 0, pagina2, 3 + 82, 3 + 28, 61,
        15);
  Criar("lblDescricao", WC_STATICW, L"Descrição:", WS_VISIBLE, 0, pagina2, 3 + 331, 3 + 28, 54, 15);
  Criar("edtPorta", WC_EDITW, L"9100", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
        pagina2, 3 + 16, 3 + 46, 60, 23, IdDe(TControle::edtPorta));
  // The height of a drop-down list is that of its open list; the closed box
  // takes the height of its selection field (AplicarDpi).
  Criar("cmbImpressora", WC_COMBOBOXW, L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
        0, pagina2, 3 + 82, 3 + 46, 240, 200, IdDe(TControle::cmbImpressora));
  HWND descricao =
      Criar("edtDescricao", WC_EDITW, L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
            WS_EX_CLIENTEDGE, pagina2, 3 + 331, 3 + 46, 209, 23, IdDe(TControle::edtDescricao));
  // FALSE: the hint goes away while the field has the focus.
  ::SendMessageW(descricao, EM_SETCUEBANNER, FALSE,
                 reinterpret_cast<LPARAM>(L"Ex: Cozinha, Bar, Caixa..."));
  Criar("btnAdicionarImp", WC_BUTTONW, L"Adicionar", WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0,
        pagina2, 3 + 546, 3 + 41, 130, 33, IdDe(TControle::btnAdicionarImp));

  HWND grupo2 = Criar("GroupBox2", WC_BUTTONW, L"Impressões Cadastradas", WS_VISIBLE | BS_GROUPBOX,
                      0, pagina2, 3, 99, 715, 228);
  HWND lista = Criar("lvImpressoras", WC_LISTVIEWW, L"",
                     WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0,
                     pagina2, 3 + 5, 99 + 20, 705, 155, IdDe(TControle::lvImpressoras));
  ::SendMessageW(lista, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  const wchar_t* titulos[] = {L"Porta", L"Impressora", L"Descrição", L"Status"};
  for (int c = 0; c < 4; ++c) {
    LVCOLUMNW coluna{};
    coluna.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    coluna.pszText = const_cast<wchar_t*>(titulos[c]);
    coluna.cx = 80;
    coluna.iSubItem = c;
    ::SendMessageW(lista, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&coluna));
  }
  HWND barra = Criar("Panel1", ClassePainel, L"", WS_VISIBLE, WS_EX_CONTROLPARENT, pagina2, 3 + 5,
                     99 + 181, 705, 35);
  // Tab order of the bar: "Parar Todos", "Iniciar Todos", "Remover", "Iniciar", "Parar".
  const struct {
    int Botao;
    int Esquerda;
  } barraOrdem[] = {{2, 128}, {1, 1}, {5, 579}, {3, 325}, {4, 452}};
  for (const auto& b : barraOrdem) {
    const TBotaoDeclarado& declarado = Botoes[b.Botao];
    Criar(declarado.Nome, WC_BUTTONW, declarado.Caption, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0,
          barra, b.Esquerda, 1, 125, 33, IdDe(declarado.Controle));
  }
  // Group boxes paint under the controls they frame, on the page's white.
  for (HWND grupo : {grupo1, grupo2}) {
    ::SetWindowPos(grupo, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SetWindowSubclass(grupo, ProcGrupo, 0, 0);
  }

  // The left column.
  HWND coluna =
      Criar("Panel3", ClassePainel, L"", WS_VISIBLE, WS_EX_CONTROLPARENT, FJanela, 8, 8, 145, 360);
  Criar("Image1", WC_STATICW, L"", WS_VISIBLE | SS_OWNERDRAW, 0, coluna, 2, 2, 141, 141, IdImage1);
  // Drawn by the window: each line centred on its own, never wrapped.
  Criar("Label1", WC_STATICW, L"Spoolhub\r\nServidor de Impressão", WS_VISIBLE | SS_OWNERDRAW, 0,
        coluna, 0, 145, 145, 34, IdLabel1, fnSegoe13Negrito);
  Criar("chkIniciarWindows", WC_BUTTONW, L"Iniciar com Windows",
        WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE, 0, coluna, 0, 285, 145, 21,
        IdDe(TControle::chkIniciarWindows), fnSegoe13);
  Criar("chkIniciarServicos", WC_BUTTONW, L"Iniciar serviços automaticamente",
        WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE, 0, coluna, 0, 306, 145, 54,
        IdDe(TControle::chkIniciarServicos), fnSegoe13);
}

void TfrmPrincipalWin32::CriarFontes() {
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
  const BYTE qualquer = DEFAULT_PITCH | FF_DONTCARE;
  FFontes.push_back(fonte(12, FW_NORMAL, L"Segoe UI", qualquer));
  FFontes.push_back(fonte(11, FW_NORMAL, L"Consolas", FIXED_PITCH | FF_MODERN));
  FFontes.push_back(fonte(13, FW_BOLD, L"Segoe UI", qualquer));
  FFontes.push_back(fonte(13, FW_NORMAL, L"Segoe UI", qualquer));
}

int TfrmPrincipalWin32::Escalar(int AValor) const {
  return ::MulDiv(AValor, static_cast<int>(FDpi), 96);
}

void TfrmPrincipalWin32::AplicarDpi() {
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
  HWND paginas = FPorNome["PageControl1"];
  RECT area{};
  ::GetClientRect(paginas, &area);
  ::SendMessageW(paginas, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  for (const char* nome : {"TabSheet1", "TabSheet2"}) {
    ::SetWindowPos(FPorNome[nome], nullptr, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SetWindowPos(FPorNome["mmoLog"], nullptr, 0, 0, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  HWND lista = FPorNome["lvImpressoras"];
  const int larguras[] = {80, 250, 240, 100};
  for (int c = 0; c < 4; ++c) ::SendMessageW(lista, LVM_SETCOLUMNWIDTH, c, Escalar(larguras[c]));
  // The closed drop-down list as high as the edits beside it.
  ::SendMessageW(FPorNome["cmbImpressora"], CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                 Escalar(23) - 2 * ::GetSystemMetrics(SM_CYEDGE) - 2);

  // A fixed client area of 890 x 376.
  RECT janela{0, 0, Escalar(890), Escalar(376)};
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
  const int faltaX = Escalar(890) - cliente.right, faltaY = Escalar(376) - cliente.bottom;
  if (faltaX != 0 || faltaY != 0) {
    FTamanho.cx += faltaX;
    FTamanho.cy += faltaY;
    ::SetWindowPos(FJanela, nullptr, 0, 0, FTamanho.cx, FTamanho.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::InvalidateRect(FJanela, nullptr, TRUE);
}

HWND TfrmPrincipalWin32::Controle(const std::string& ANome) const {
  const auto achado = FPorNome.find(ANome);
  return achado == FPorNome.end() ? nullptr : achado->second;
}

const TfrmPrincipalWin32::TItem* TfrmPrincipalWin32::Item(const std::string& ANome) const {
  for (const TItem& item : FItens) {
    if (item.Nome == ANome) return &item;
  }
  return nullptr;
}

namespace {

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

void TfrmPrincipalWin32::AjustarAosTextos() {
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
  // The box, the gap after it and the focus frame's margin.
  const int caixa = Escalar(13) + Escalar(6) + Escalar(2);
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

HWND TfrmPrincipalWin32::Janela(TControle AControle) const {
  return FPorControle[static_cast<size_t>(AControle)];
}

// --- Messages -----------------------------------------------------------------

namespace {

// The view that made AJanela: handed to CreateWindowExW, kept with the window
// from its first message on.
void* Dono(HWND AJanela, UINT AMsg, LPARAM ALParam) {
  if (AMsg == WM_NCCREATE) {
    const auto* criacao = reinterpret_cast<const CREATESTRUCTW*>(ALParam);
    ::SetWindowLongPtrW(AJanela, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(criacao->lpCreateParams));
  }
  return reinterpret_cast<void*>(::GetWindowLongPtrW(AJanela, GWLP_USERDATA));
}

}  // namespace

LRESULT CALLBACK TfrmPrincipalWin32::ProcJanela(HWND AJanela, UINT AMsg, WPARAM AWParam,
                                                LPARAM ALParam) {
  auto* eu = static_cast<TfrmPrincipalWin32*>(Dono(AJanela, AMsg, ALParam));
  if (eu == nullptr || eu->FJanela != AJanela) {
    return ::DefWindowProcW(AJanela, AMsg, AWParam, ALParam);
  }
  return eu->Tratar(AMsg, AWParam, ALParam);
}

// The application's window: a click on its taskbar button brings the main
// window forward, and closing it from the taskbar closes (hides) the main one.
LRESULT CALLBACK TfrmPrincipalWin32::ProcAplicacao(HWND AJanela, UINT AMsg, WPARAM AWParam,
                                                   LPARAM ALParam) {
  auto* eu = static_cast<TfrmPrincipalWin32*>(Dono(AJanela, AMsg, ALParam));
  if (eu != nullptr && eu->FJanela != nullptr) {
    switch (AMsg) {
      case WM_ACTIVATE:
        if (LOWORD(AWParam) != WA_INACTIVE && ::IsWindowVisible(eu->FJanela)) {
          ::PostMessageW(eu->FJanela, WM_ATIVAR, 0, 0);
        }
        return 0;
      case WM_CLOSE:
        ::SendMessageW(eu->FJanela, WM_CLOSE, 0, 0);
        return 0;
    }
  }
  return ::DefWindowProcW(AJanela, AMsg, AWParam, ALParam);
}

// The panels and pages: white, and what their controls report goes on to the
// window, since Win32 controls tell only their direct parent.
LRESULT CALLBACK TfrmPrincipalWin32::ProcPainel(HWND AJanela, UINT AMsg, WPARAM AWParam,
                                                LPARAM ALParam) {
  switch (AMsg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      return ::SendMessageW(::GetAncestor(AJanela, GA_ROOT), AMsg, AWParam, ALParam);
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT: {
      // WM_PRINTCLIENT: themed group boxes and check boxes paint their
      // parent's background under themselves.
      RECT area;
      ::GetClientRect(AJanela, &area);
      ::FillRect(reinterpret_cast<HDC>(AWParam), &area,
                 static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
      return 1;
    }
    default:
      return ::DefWindowProcW(AJanela, AMsg, AWParam, ALParam);
  }
}

template <class TChamada>
void TfrmPrincipalWin32::Encaminhar(TChamada AChamada) {
  if (!FForm) return;
  try {
    AChamada(*FForm);
  } catch (const std::exception& e) {
    MostrarErro(e.what());
  }
}

LRESULT TfrmPrincipalWin32::Tratar(UINT AMsg, WPARAM AWParam, LPARAM ALParam) {
  if (AMsg == TInstanciaUnica::MensagemMostrar() && AMsg != 0) {
    // Another start of the program for the same configuration: it ended and
    // left the showing to us, as a double click on the tray icon would.
    Encaminhar([](TfrmPrincipal& f) { f.TrayIcon1DblClick(); });
    return 0;
  }
  if (AMsg == FMsgTaskbarCreated && FMsgTaskbarCreated != 0) {
    // The shell restarted: a visible icon must be added again.
    if (FBandejaVisivel) AtualizarBandeja(NIM_ADD);
    return 0;
  }
  switch (AMsg) {
    case WM_DRENAR:
      if (FPonte) FPonte->Atender();
      return 0;
    case WM_ATIVAR:
      if (::IsWindowVisible(FJanela) && ::IsWindowEnabled(FJanela)) ::SetActiveWindow(FJanela);
      return 0;
    case WM_BANDEJA:
      switch (LOWORD(ALParam)) {
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
          Encaminhar([](TfrmPrincipal& f) { f.TrayIcon1DblClick(); });
          break;
      }
      return 0;
    case WM_COMMAND:
      AoComando(LOWORD(AWParam), HIWORD(AWParam));
      return 0;
    case WM_NOTIFY:
      AoNotificar(*reinterpret_cast<const NMHDR*>(ALParam));
      return 0;
    case WM_DRAWITEM: {
      const auto& desenho = *reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam);
      if (desenho.CtlType == ODT_BUTTON) DesenharBotao(desenho);
      if (desenho.CtlType == ODT_STATIC && desenho.CtlID == IdImage1) DesenharLogo(desenho);
      if (desenho.CtlType == ODT_STATIC && desenho.CtlID == IdLabel1) DesenharRotulo(desenho);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Everything stands on white; the name's label is navy.
      HDC dc = reinterpret_cast<HDC>(AWParam);
      ::SetBkColor(dc, RGB(0xff, 0xff, 0xff));
      if (reinterpret_cast<HWND>(ALParam) == Controle("Label1")) ::SetTextColor(dc, CorMarinho);
      if (reinterpret_cast<HWND>(ALParam) != Controle("mmoLog")) ::SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(FBranco);
    }
    case WM_CLOSE: {
      TCloseAction acao = TCloseAction::caFree;
      Encaminhar([&acao](TfrmPrincipal& f) { f.FormClose(acao); });
      switch (acao) {
        case TCloseAction::caNone:
          break;
        case TCloseAction::caHide:
          EsconderJanela();
          break;
        case TCloseAction::caMinimize:
          MinimizarJanela();
          break;
        case TCloseAction::caFree:
          EncerrarAplicacao();
          break;
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // AplicarDpi sizes the window for the new DPI; Windows suggests where.
      FDpi = std::max<UINT>(96, HIWORD(AWParam));
      AplicarDpi();
      const RECT* sugerido = reinterpret_cast<const RECT*>(ALParam);
      ::SetWindowPos(FJanela, nullptr, sugerido->left, sugerido->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_GETMINMAXINFO: {
      // The fixed size holds even where it exceeds the screen (150 % on a
      // small monitor): the default limit would cut the window off.
      auto* limites = reinterpret_cast<MINMAXINFO*>(ALParam);
      limites->ptMaxTrackSize.x = std::max(limites->ptMaxTrackSize.x, FTamanho.cx);
      limites->ptMaxTrackSize.y = std::max(limites->ptMaxTrackSize.y, FTamanho.cy);
      return 0;
    }
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The process may end as soon as this returns: save and stop now.
      if (AWParam) {
        if (FAoFimSessao) FAoFimSessao();
        MostrarBandeja(false);
        EncerrarAplicacao();
      }
      return 0;
    default:
      return ::DefWindowProcW(FJanela, AMsg, AWParam, ALParam);
  }
}

void TfrmPrincipalWin32::AoComando(int AId, int ACodigo) {
  if (AId == IdFechar) {
    Encaminhar([](TfrmPrincipal& f) { f.Action1Execute(); });
    return;
  }
  if (ACodigo != BN_CLICKED) return;
  for (const auto& [controle, acao] : Cliques) {
    if (IdDe(controle) == AId) {
      Encaminhar([clique = acao](TfrmPrincipal& f) { (f.*clique)(); });
      return;
    }
  }
}

void TfrmPrincipalWin32::AoNotificar(const NMHDR& ANotificacao) {
  if (ANotificacao.idFrom == IdPaginas && ANotificacao.code == TCN_SELCHANGE) {
    MostrarPagina(static_cast<int>(::SendMessageW(ANotificacao.hwndFrom, TCM_GETCURSEL, 0, 0)));
    return;
  }
  if (ANotificacao.idFrom == static_cast<UINT_PTR>(IdDe(TControle::lvImpressoras)) &&
      ANotificacao.code == LVN_ITEMCHANGED) {
    const auto& mudanca = reinterpret_cast<const NMLISTVIEW&>(ANotificacao);
    if (FMudandoLista || !(mudanca.uChanged & LVIF_STATE) ||
        !((mudanca.uOldState ^ mudanca.uNewState) & LVIS_SELECTED)) {
      return;
    }
    const int item = mudanca.iItem;
    const bool selecionado = (mudanca.uNewState & LVIS_SELECTED) != 0;
    Encaminhar(
        [item, selecionado](TfrmPrincipal& f) { f.lvImpressorasSelectItem(item, selecionado); });
  }
}

void TfrmPrincipalWin32::MostrarPagina(int AIndice) {
  ::ShowWindow(Controle("TabSheet1"), AIndice == 0 ? SW_SHOW : SW_HIDE);
  ::ShowWindow(Controle("TabSheet2"), AIndice == 1 ? SW_SHOW : SW_HIDE);
}

void TfrmPrincipalWin32::DesenharBotao(const DRAWITEMSTRUCT& ADesenho) {
  const TBotaoDeclarado* botao = BotaoPorId(static_cast<int>(ADesenho.CtlID));
  if (botao == nullptr) return;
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
  HGDIOBJ fonteAntiga = ::SelectObject(dc, FFontes[fnSegoe12]);
  SIZE texto{};
  ::GetTextExtentPoint32W(dc, botao->Caption, static_cast<int>(std::wcslen(botao->Caption)),
                          &texto);
  const int lado = Escalar(32);
  const int largura = std::min<int>(lado + Escalar(1) + texto.cx, area.right - area.left);
  const int x = area.left + (area.right - area.left - largura) / 2 + (pressionado ? 1 : 0);
  const int y = area.top + (area.bottom - area.top - lado) / 2 + (pressionado ? 1 : 0);
  if (HBITMAP imagem = Imagens().Botoes[botao->Imagem]) {
    DesenharImagem(dc, imagem, x, y, lado, lado, 32, 32, desabilitado ? 110 : 255);
  }
  RECT rotulo{x + lado + Escalar(1), area.top, area.right, area.bottom};
  if (pressionado) ::OffsetRect(&rotulo, 0, 1);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, desabilitado ? RGB(0xa8, 0xa8, 0xa8) : RGB(0xff, 0xff, 0xff));
  ::DrawTextW(dc, botao->Caption, -1, &rotulo, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(dc, fonteAntiga);
  if ((ADesenho.itemState & ODS_FOCUS) && !(ADesenho.itemState & ODS_NOFOCUSRECT)) {
    RECT foco = area;
    ::InflateRect(&foco, -3, -3);
    ::DrawFocusRect(dc, &foco);
  }
}

void TfrmPrincipalWin32::DesenharRotulo(const DRAWITEMSTRUCT& ADesenho) {
  RECT area = ADesenho.rcItem;
  ::FillRect(ADesenho.hDC, &area, FBranco);
  HGDIOBJ antiga = ::SelectObject(ADesenho.hDC, FFontes[fnSegoe13Negrito]);
  ::SetBkMode(ADesenho.hDC, TRANSPARENT);
  ::SetTextColor(ADesenho.hDC, CorMarinho);
  const std::wstring texto = Utf16(TextoJanela(ADesenho.hwndItem));
  ::DrawTextW(ADesenho.hDC, texto.c_str(), -1, &area,
              DT_CENTER | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
  ::SelectObject(ADesenho.hDC, antiga);
}

void TfrmPrincipalWin32::DesenharLogo(const DRAWITEMSTRUCT& ADesenho) {
  RECT area = ADesenho.rcItem;
  ::FillRect(ADesenho.hDC, &area, FBranco);
  const SIZE logo = Imagens().TamanhoLogo;
  // Its own size (scaled with the display), centred.
  const int largura = Escalar(logo.cx), altura = Escalar(logo.cy);
  const int x = area.left + (area.right - area.left - largura) / 2;
  const int y = area.top + (area.bottom - area.top - altura) / 2;
  if (Imagens().Logo != nullptr) {
    DesenharImagem(ADesenho.hDC, Imagens().Logo, x, y, largura, altura, logo.cx, logo.cy, 255);
  }
}

// --- IPrincipalView -----------------------------------------------------------

int TfrmPrincipalWin32::Executar() {
  MSG mensagem;
  for (;;) {
    const BOOL resultado = ::GetMessageW(&mensagem, nullptr, 0, 0);
    if (resultado == 0) return static_cast<int>(mensagem.wParam);
    if (resultado < 0) return 1;
    // Ctrl+F only while this window is the active one.
    if (FAtalhos != nullptr && ::GetActiveWindow() == FJanela &&
        ::TranslateAcceleratorW(FJanela, FAtalhos, &mensagem)) {
      continue;
    }
    if (::IsDialogMessageW(FJanela, &mensagem)) continue;  // Tab, arrows
    ::TranslateMessage(&mensagem);
    ::DispatchMessageW(&mensagem);
  }
}

void TfrmPrincipalWin32::Conectar(TfrmPrincipal* AForm) { FForm = AForm; }

void TfrmPrincipalWin32::AcrescentarLinhasLog(const std::vector<std::string>& ALinhas) {
  if (ALinhas.empty()) return;
  std::wstring texto;
  for (const std::string& linha : ALinhas) {
    if (!FLinhasLog.empty() || !texto.empty()) texto += L"\r\n";
    const std::wstring larga = Utf16(linha);
    texto += larga;
    FLinhasLog.push_back(static_cast<int>(larga.size()));
  }
  HWND memo = Controle("mmoLog");
  const int fim = ::GetWindowTextLengthW(memo);
  ::SendMessageW(memo, EM_SETSEL, fim, fim);
  ::SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(texto.c_str()));
}

void TfrmPrincipalWin32::RemoverPrimeirasLinhasLog(int AQuantidade) {
  const int quantas = std::min<int>(AQuantidade, static_cast<int>(FLinhasLog.size()));
  if (quantas <= 0) return;
  int caracteres = 0;
  for (int i = 0; i < quantas; ++i) {
    caracteres += FLinhasLog.front() + 2;  // the line and its "\r\n"
    FLinhasLog.pop_front();
  }
  HWND memo = Controle("mmoLog");
  const int total = ::GetWindowTextLengthW(memo);
  ::SendMessageW(memo, EM_SETSEL, 0, std::min(caracteres, total));
  ::SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  // Back to the end, where the newest line is.
  const int fim = ::GetWindowTextLengthW(memo);
  ::SendMessageW(memo, EM_SETSEL, fim, fim);
  ::SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

void TfrmPrincipalWin32::DefinirLinhas(const std::vector<TLinhaLista>& ALinhas) {
  HWND lista = Controle("lvImpressoras");
  FMudandoLista = true;
  ::SendMessageW(lista, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(lista, LVM_DELETEALLITEMS, 0, 0);
  for (int i = 0; i < static_cast<int>(ALinhas.size()); ++i) {
    const TLinhaLista& l = ALinhas[i];
    const std::string* colunas[] = {&l.Porta, &l.Impressora, &l.Descricao, &l.Status};
    for (int c = 0; c < 4; ++c) {
      std::wstring texto = Utf16(*colunas[c]);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.iSubItem = c;
      item.pszText = texto.data();
      ::SendMessageW(lista, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, c == 0 ? 0 : i,
                     reinterpret_cast<LPARAM>(&item));
    }
  }
  ::SendMessageW(lista, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(lista, nullptr, TRUE);
  FMudandoLista = false;
}

void TfrmPrincipalWin32::DefinirStatusLinha(int AIndice, const std::string& AStatus) {
  std::wstring texto = Utf16(AStatus);
  LVITEMW item{};
  item.iSubItem = 3;
  item.pszText = texto.data();
  ::SendMessageW(Controle("lvImpressoras"), LVM_SETITEMTEXTW, AIndice,
                 reinterpret_cast<LPARAM>(&item));
}

int TfrmPrincipalWin32::LinhaSelecionada() const {
  return static_cast<int>(::SendMessageW(Controle("lvImpressoras"), LVM_GETNEXTITEM,
                                         static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TfrmPrincipalWin32::DefinirImpressoras(const std::vector<std::string>& AEntradas,
                                            int ASelecionada) {
  HWND lista = Controle("cmbImpressora");
  ::SendMessageW(lista, CB_RESETCONTENT, 0, 0);
  for (const std::string& nome : AEntradas) {
    const std::wstring largo = Utf16(nome);
    ::SendMessageW(lista, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(largo.c_str()));
  }
  ::SendMessageW(lista, CB_SETCURSEL, static_cast<WPARAM>(ASelecionada), 0);
}

int TfrmPrincipalWin32::ImpressoraSelecionada() const {
  const LRESULT indice = ::SendMessageW(Controle("cmbImpressora"), CB_GETCURSEL, 0, 0);
  return indice == CB_ERR ? -1 : static_cast<int>(indice);
}

std::string TfrmPrincipalWin32::TextoImpressora() const {
  const int indice = ImpressoraSelecionada();
  if (indice < 0) return {};
  HWND lista = Controle("cmbImpressora");
  const LRESULT tamanho = ::SendMessageW(lista, CB_GETLBTEXTLEN, indice, 0);
  if (tamanho <= 0) return {};
  std::wstring texto(static_cast<size_t>(tamanho) + 1, L'\0');
  ::SendMessageW(lista, CB_GETLBTEXT, indice, reinterpret_cast<LPARAM>(texto.data()));
  texto.resize(static_cast<size_t>(tamanho));
  return Utf8(texto);
}

std::string TfrmPrincipalWin32::Texto(TControle ACampo) const {
  if (ACampo != TControle::edtPorta && ACampo != TControle::edtDescricao) return {};
  return TextoJanela(Janela(ACampo));
}

void TfrmPrincipalWin32::DefinirTexto(TControle ACampo, const std::string& ATexto) {
  if (ACampo != TControle::edtPorta && ACampo != TControle::edtDescricao) return;
  ::SetWindowTextW(Janela(ACampo), Utf16(ATexto).c_str());
}

void TfrmPrincipalWin32::Habilitar(TControle ABotao, bool AHabilitado) {
  if (HWND botao = Janela(ABotao)) ::EnableWindow(botao, AHabilitado ? TRUE : FALSE);
}

bool TfrmPrincipalWin32::Marcado(TControle ACheckBox) const {
  if (ACheckBox != TControle::chkIniciarWindows && ACheckBox != TControle::chkIniciarServicos) {
    return false;
  }
  return ::SendMessageW(Janela(ACheckBox), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfrmPrincipalWin32::Marcar(TControle ACheckBox, bool AMarcado) {
  if (ACheckBox != TControle::chkIniciarWindows && ACheckBox != TControle::chkIniciarServicos) {
    return;
  }
  if (Marcado(ACheckBox) == AMarcado) return;
  ::SendMessageW(Janela(ACheckBox), BM_SETCHECK, AMarcado ? BST_CHECKED : BST_UNCHECKED, 0);
  // A change of state runs the box's click handler, as a click would.
  AoComando(IdDe(ACheckBox), BN_CLICKED);
}

void TfrmPrincipalWin32::Focar(TControle AControle) {
  if (HWND controle = Janela(AControle)) ::SetFocus(controle);
}

namespace {

struct TCaixaContexto {
  std::function<void(HWND)>* AoAbrir;
};

HRESULT CALLBACK AoEventoCaixa(HWND ACaixa, UINT AEvento, WPARAM, LPARAM, LONG_PTR ADados) {
  auto* contexto = reinterpret_cast<TCaixaContexto*>(ADados);
  if (AEvento == TDN_CREATED && contexto->AoAbrir && *contexto->AoAbrir)
    (*contexto->AoAbrir)(ACaixa);
  return S_OK;
}

}  // namespace

int TfrmPrincipalWin32::Caixa(const std::string& ATexto, const std::string& ATitulo,
                              const wchar_t* AIcone, bool APergunta) {
  const std::wstring texto = Utf16(ATexto);
  const std::wstring titulo = Utf16(ATitulo);
  // Our own button texts: a message box would follow the system's language.
  const TASKDIALOG_BUTTON botoes[] = {{IDYES, L"Sim"}, {IDNO, L"Não"}};
  TCaixaContexto contexto{&FAoAbrirCaixa};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = ::IsWindowVisible(FJanela) ? FJanela : nullptr;
  config.hInstance = FInstancia;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = titulo.c_str();
  config.pszContent = texto.c_str();
  if (APergunta) {
    config.dwFlags |= TDF_USE_HICON_MAIN;
    config.hMainIcon = ::LoadIconW(nullptr, IDI_QUESTION);
    config.pButtons = botoes;
    config.cButtons = 2;
    config.nDefaultButton = IDYES;
  } else {
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszMainIcon = AIcone;
  }
  config.pfCallback = AoEventoCaixa;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&contexto);
  int botao = 0;
  if (FAILED(::TaskDialogIndirect(&config, &botao, nullptr, nullptr))) {
    // Without the task dialog (no common controls 6), the system's box.
    UINT estilo = APergunta ? MB_YESNO | MB_ICONQUESTION
                            : (AIcone == TD_ERROR_ICON ? MB_OK | MB_ICONERROR : MB_OK);
    botao = ::MessageBoxW(config.hwndParent, texto.c_str(), titulo.c_str(), estilo);
  }
  return botao;
}

void TfrmPrincipalWin32::MostrarMensagem(const std::string& ATexto) {
  Caixa(ATexto, TituloAplicacao, nullptr, false);
}

void TfrmPrincipalWin32::MostrarErro(const std::string& ATexto) {
  Caixa(ATexto, TituloAplicacao, TD_ERROR_ICON, false);
}

bool TfrmPrincipalWin32::Perguntar(const std::string& ATexto, const std::string& ATitulo) {
  return Caixa(ATexto, ATitulo, nullptr, true) == IDYES;
}

void TfrmPrincipalWin32::DefinirTitulo(const std::string& ATitulo) {
  ::SetWindowTextW(FJanela, Utf16(ATitulo).c_str());
}

void TfrmPrincipalWin32::MostrarJanela() {
  if (!FJaMostrada) {
    // The first showing centres the window in its screen's work area; later
    // ones keep where the user left it.
    FJaMostrada = true;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    RECT janela;
    if (::GetMonitorInfoW(::MonitorFromWindow(FJanela, MONITOR_DEFAULTTOPRIMARY), &monitor) &&
        ::GetWindowRect(FJanela, &janela)) {
      const RECT& area = monitor.rcWork;
      const int largura = janela.right - janela.left, altura = janela.bottom - janela.top;
      ::SetWindowPos(FJanela, nullptr, area.left + (area.right - area.left - largura) / 2,
                     area.top + (area.bottom - area.top - altura) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (FAplicacao != nullptr) {
    if (::IsIconic(FAplicacao)) ::ShowWindow(FAplicacao, SW_RESTORE);
    ::ShowWindow(FAplicacao, SW_SHOWNOACTIVATE);  // the taskbar button
  }
  ::ShowWindow(FJanela, SW_SHOWNORMAL);
  ::BringWindowToTop(FJanela);
  ::SetForegroundWindow(FJanela);
}

void TfrmPrincipalWin32::EsconderJanela() {
  ::ShowWindow(FJanela, SW_HIDE);
  if (FAplicacao != nullptr) ::ShowWindow(FAplicacao, SW_HIDE);  // no taskbar button
}

void TfrmPrincipalWin32::MinimizarJanela() { ::ShowWindow(FJanela, SW_MINIMIZE); }

bool TfrmPrincipalWin32::BandejaDisponivel() const {
  // The notification area belongs to every Windows session; when the shell
  // is restarted the icon is added again (TaskbarCreated).
  return true;
}

void TfrmPrincipalWin32::AtualizarBandeja(DWORD AOperacao) {
  NOTIFYICONDATAW dados{};
  dados.cbSize = sizeof(dados);
  dados.hWnd = FJanela;
  dados.uID = IdIconeBandeja;
  dados.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  dados.uCallbackMessage = WM_BANDEJA;
  dados.hIcon = FIconePequeno;
  const size_t tamanho = std::min(FDicaBandeja.size(), std::size(dados.szTip) - 1);
  std::wmemcpy(dados.szTip, FDicaBandeja.c_str(), tamanho);
  dados.szTip[tamanho] = L'\0';
  if (!::Shell_NotifyIconW(AOperacao, &dados) && AOperacao == NIM_ADD) {
    ::Shell_NotifyIconW(NIM_MODIFY, &dados);
  }
}

void TfrmPrincipalWin32::DefinirDicaBandeja(const std::string& ADica) {
  FDicaBandeja = Utf16(ADica);
  if (FBandejaVisivel) AtualizarBandeja(NIM_MODIFY);
}

void TfrmPrincipalWin32::MostrarBandeja(bool AVisivel) {
  if (AVisivel == FBandejaVisivel) return;
  FBandejaVisivel = AVisivel;
  AtualizarBandeja(AVisivel ? NIM_ADD : NIM_DELETE);
}

void TfrmPrincipalWin32::EncerrarAplicacao() { ::PostQuitMessage(0); }

}  // namespace spoolhub
