#include "ui/win32/principal_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/texto_win32.h"
#include "ui/formulario.h"
#include "ui/principal.h"
#include "ui/win32/bandeja_win32.h"
#include "ui/win32/instancia_win32.h"
#include "ui/win32/layout_win32.h"
#include "ui/win32/pintura_win32.h"
#include "ui/win32/ponte_main_thread_win32.h"

namespace spoolhub {
namespace {

constexpr wchar_t ClassePainel[] = L"SpoolhubPainel";
constexpr wchar_t ClasseAplicacao[] = L"SpoolhubAplicacao";
constexpr UINT WM_ATIVAR = WM_APP + 3;
constexpr int IdFechar = 40001;  // away from IDOK/IDCANCEL, which dialog keys send
constexpr int IdPaginas = 50;
constexpr int IdLabel1 = 60;
constexpr int IdImage1 = 61;

// The controls the behaviour names carry their TControle in their ID.
constexpr int IdControles = 100;
int IdDe(TControle AControle) { return IdControles + static_cast<int>(AControle); }

// The height of the drop-down list's open list, at 96 DPI.
constexpr int AlturaListaAberta = 200;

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

const TItemFormulario* BotaoPorId(int AId) {
  for (const TItemFormulario& item : Formulario) {
    if (item.Tipo == TTipoControle::Botao && item.Controle && IdDe(*item.Controle) == AId) {
      return &item;
    }
  }
  return nullptr;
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
  FIconeGrande = static_cast<HICON>(::LoadImageW(AInstancia, L"MAINICON", IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXICON),
                                                 ::GetSystemMetrics(SM_CYICON), 0));
  FIconePequeno = static_cast<HICON>(::LoadImageW(AInstancia, L"MAINICON", IMAGE_ICON,
                                                  ::GetSystemMetrics(SM_CXSMICON),
                                                  ::GetSystemMetrics(SM_CYSMICON), 0));
  FIconeAtencao = static_cast<HICON>(::LoadImageW(AInstancia, L"ATENCAOICON", IMAGE_ICON,
                                                  ::GetSystemMetrics(SM_CXSMICON),
                                                  ::GetSystemMetrics(SM_CYSMICON), 0));
  FIconeBandeja = FIconePequeno;

  WNDCLASSEXW classe{};
  classe.cbSize = sizeof(classe);
  classe.lpfnWndProc = ProcJanela;
  classe.hInstance = AInstancia;
  classe.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  classe.hbrBackground = TPinturaWin32::Branco();
  classe.hIcon = FIconeGrande;
  classe.hIconSm = FIconePequeno;
  classe.lpszClassName = TInstanciaUnica::CLASSE_JANELA;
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
  FJanela = ::CreateWindowExW(
      WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, TInstanciaUnica::CLASSE_JANELA, titulo.c_str(),
      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
      LarguraFormulario, AlturaFormulario, FAplicacao, nullptr, AInstancia, this);
  if (FJanela == nullptr) throw std::runtime_error("Não foi possível criar a janela principal.");
  FLayout = std::make_unique<TLayoutWin32>(FJanela);
  FPintura = std::make_unique<TPinturaWin32>(*FLayout);
  FBandeja = std::make_unique<TBandejaWin32>(
      FJanela, WM_BANDEJA, FIconePequeno,
      [this] { Encaminhar([](TfrmPrincipal& f) { f.TrayIcon1DblClick(); }); },
      [this] { Encaminhar([](TfrmPrincipal& f) { f.Action1Execute(); }); });
  ACCEL fechar{FVIRTKEY | FCONTROL, 'F', IdFechar};
  FAtalhos = ::CreateAcceleratorTableW(&fechar, 1);
  CriarControles();
  FLayout->Aplicar();
  FPonte = std::make_unique<TPonteMainThreadWin32>(FJanela, WM_DRENAR);
}

TfrmPrincipalWin32::~TfrmPrincipalWin32() {
  FPonte.reset();
  FBandeja.reset();
  FForm = nullptr;
  if (FJanela != nullptr) ::DestroyWindow(FJanela);
  if (FAplicacao != nullptr) ::DestroyWindow(FAplicacao);
  if (FAtalhos != nullptr) ::DestroyAcceleratorTable(FAtalhos);
  if (FIconeGrande != nullptr) ::DestroyIcon(FIconeGrande);
  if (FIconePequeno != nullptr) ::DestroyIcon(FIconePequeno);
  if (FIconeAtencao != nullptr) ::DestroyIcon(FIconeAtencao);
}

HWND TfrmPrincipalWin32::Criar(const std::string& ANome, const wchar_t* AClasse,
                               const std::wstring& ATexto, DWORD AEstilo, DWORD AEstiloEx,
                               HWND APai, int AEsquerda, int ATopo, int ALargura, int AAltura,
                               int AId, int AFonte) {
  HWND janela =
      ::CreateWindowExW(AEstiloEx, AClasse, ATexto.c_str(), WS_CHILD | WS_CLIPSIBLINGS | AEstilo,
                        AEsquerda, ATopo, ALargura, AAltura, APai,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(AId)), FInstancia, this);
  FLayout->Acrescentar(ANome, janela, RECT{AEsquerda, ATopo, ALargura, AAltura}, AFonte);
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
  // each side.
  FPorNome["pnlConfig"] = FJanela;
  for (const TItemFormulario& item : Formulario) {
    if (item.Tipo != TTipoControle::Fundo) CriarControle(item);
  }
  // Group boxes paint under the controls they frame, on the page's white.
  for (const TItemFormulario& item : Formulario) {
    if (item.Tipo != TTipoControle::Grupo) continue;
    HWND grupo = Controle(std::string(item.Nome));
    ::SetWindowPos(grupo, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    TPinturaWin32::PintarGrupoDeBranco(grupo);
  }
}

void TfrmPrincipalWin32::CriarControle(const TItemFormulario& AItem) {
  // A group box holds no controls of its own: its controls are its parent's
  // children (so their events reach the window), placed at the group's offset.
  int esquerda = AItem.Lugar.Esquerda, topo = AItem.Lugar.Topo;
  std::string_view pai = AItem.Pai;
  for (const TItemFormulario* grupo = nullptr;
       pai != "frmPrincipal" && (grupo = &ItemFormulario(pai))->Tipo == TTipoControle::Grupo;
       pai = grupo->Pai) {
    esquerda += grupo->Lugar.Esquerda;
    topo += grupo->Lugar.Topo;
  }
  HWND janelaPai = Controle(std::string(pai));
  std::wstring texto = Utf16(AItem.Texto);
  int altura = AItem.Lugar.Altura;
  const wchar_t* classe = ClassePainel;
  DWORD estilo = WS_VISIBLE, estiloEx = 0;
  int id = AItem.Controle ? IdDe(*AItem.Controle) : 0;
  switch (AItem.Tipo) {
    case TTipoControle::Fundo:
      return;
    case TTipoControle::Painel:
      estiloEx = WS_EX_CONTROLPARENT;
      break;
    case TTipoControle::Paginas:
      // Creation order is the Tab order: the page control comes first.
      classe = WC_TABCONTROLW;
      estilo |= WS_TABSTOP | WS_CLIPCHILDREN | TCS_BOTTOM | TCS_MULTILINE;
      estiloEx = WS_EX_CONTROLPARENT;
      id = IdPaginas;
      break;
    case TTipoControle::Pagina: {
      // The pages' places follow the page control's display area
      // (TLayoutWin32); the first one is in front.
      const auto indice = static_cast<int>(::SendMessageW(janelaPai, TCM_GETITEMCOUNT, 0, 0));
      TCITEMW aba{};
      aba.mask = TCIF_TEXT;
      aba.pszText = texto.data();
      ::SendMessageW(janelaPai, TCM_INSERTITEMW, indice, reinterpret_cast<LPARAM>(&aba));
      texto.clear();
      estilo = indice == 0 ? WS_VISIBLE | WS_CLIPCHILDREN : WS_CLIPCHILDREN;
      estiloEx = WS_EX_CONTROLPARENT;
      break;
    }
    case TTipoControle::Memo:
      classe = WC_EDITW;
      estilo |= WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
      break;
    case TTipoControle::Grupo:
      classe = WC_BUTTONW;
      estilo |= BS_GROUPBOX;
      break;
    case TTipoControle::Rotulo:
      classe = WC_STATICW;
      break;
    case TTipoControle::Campo:
      classe = WC_EDITW;
      estilo |= WS_TABSTOP | ES_AUTOHSCROLL;
      estiloEx = WS_EX_CLIENTEDGE;
      break;
    case TTipoControle::ListaSuspensa:
      // The height of a drop-down list is that of its open list; the closed
      // box takes the height of its selection field (TLayoutWin32).
      classe = WC_COMBOBOXW;
      estilo |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
      altura = AlturaListaAberta;
      break;
    case TTipoControle::Botao:
      classe = WC_BUTTONW;
      estilo |= WS_TABSTOP | BS_OWNERDRAW;
      break;
    case TTipoControle::Lista:
      classe = WC_LISTVIEWW;
      estilo |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
      break;
    case TTipoControle::Logo:
      classe = WC_STATICW;
      estilo |= SS_OWNERDRAW;
      id = IdImage1;
      break;
    case TTipoControle::Nome: {
      // Drawn by the window: each line centred on its own, never wrapped.
      classe = WC_STATICW;
      estilo |= SS_OWNERDRAW;
      id = IdLabel1;
      for (size_t i = texto.find(L'\n'); i != std::wstring::npos; i = texto.find(L'\n', i + 2))
        texto.insert(i, 1, L'\r');
      break;
    }
    case TTipoControle::CaixaMarcar:
      classe = WC_BUTTONW;
      estilo |= WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE;
      break;
  }
  HWND controle =
      Criar(std::string(AItem.Nome), classe, texto, estilo, estiloEx, janelaPai, esquerda, topo,
            AItem.Lugar.Largura, altura, id, static_cast<int>(AItem.Fonte));
  switch (AItem.Tipo) {
    case TTipoControle::Memo:
      ::SendMessageW(controle, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
      break;
    case TTipoControle::Campo:
      if (!AItem.Dica.empty()) {
        // FALSE: the hint goes away while the field has the focus.
        const std::wstring dica = Utf16(AItem.Dica);
        ::SendMessageW(controle, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(dica.c_str()));
      }
      break;
    case TTipoControle::Lista:
      ::SendMessageW(controle, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
      for (int c = 0; c < static_cast<int>(ColunasLista.size()); ++c) {
        std::wstring titulo = Utf16(ColunasLista[static_cast<size_t>(c)].Titulo);
        LVCOLUMNW coluna{};
        coluna.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        coluna.pszText = titulo.data();
        coluna.cx = ColunasLista[static_cast<size_t>(c)].Largura;
        coluna.iSubItem = c;
        ::SendMessageW(controle, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&coluna));
      }
      break;
    default:
      break;
  }
}

HWND TfrmPrincipalWin32::Controle(const std::string& ANome) const {
  const auto achado = FPorNome.find(ANome);
  return achado == FPorNome.end() ? nullptr : achado->second;
}

UINT TfrmPrincipalWin32::Dpi() const { return FLayout->Dpi(); }

UINT TfrmPrincipalWin32::DpiLayout() const { return FLayout->DpiLayout(); }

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
    case WM_PRINTCLIENT:
      // WM_PRINTCLIENT: themed group boxes and check boxes paint their
      // parent's background under themselves.
      TPinturaWin32::PintarFundo(AJanela, reinterpret_cast<HDC>(AWParam));
      return 1;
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
  // The tray icon's messages, and the shell's when it restarts.
  if (FBandeja && FBandeja->Tratar(AMsg, ALParam)) return 0;
  switch (AMsg) {
    case WM_DRENAR:
      if (FPonte) FPonte->Atender();
      return 0;
    case WM_ATIVAR:
      if (::IsWindowVisible(FJanela) && ::IsWindowEnabled(FJanela)) ::SetActiveWindow(FJanela);
      return 0;
    case WM_COMMAND:
      AoComando(LOWORD(AWParam), HIWORD(AWParam));
      return 0;
    case WM_NOTIFY:
      AoNotificar(*reinterpret_cast<const NMHDR*>(ALParam));
      return 0;
    case WM_DRAWITEM:
      Desenhar(*reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Everything stands on white; the name's label is navy.
      const auto controle = reinterpret_cast<HWND>(ALParam);
      return TPinturaWin32::Cores(reinterpret_cast<HDC>(AWParam), controle == Controle("Label1"),
                                  controle == Controle("mmoLog"));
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
    case WM_DPICHANGED:
      FLayout->MudarDpi(HIWORD(AWParam), *reinterpret_cast<const RECT*>(ALParam));
      return 0;
    case WM_GETMINMAXINFO:
      FLayout->Limitar(*reinterpret_cast<MINMAXINFO*>(ALParam));
      return 0;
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
  if (AId == IdDe(TControle::cmbImpressora) && ACodigo == CBN_DROPDOWN) {
    // Printers installed since the list was last read appear.
    Encaminhar([](TfrmPrincipal& f) { f.cmbImpressoraDropDown(); });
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

void TfrmPrincipalWin32::Desenhar(const DRAWITEMSTRUCT& ADesenho) {
  if (ADesenho.CtlType == ODT_BUTTON) {
    if (const TItemFormulario* botao = BotaoPorId(static_cast<int>(ADesenho.CtlID))) {
      FPintura->DesenharBotao(ADesenho, Utf16(botao->Texto).c_str(), botao->Imagem);
    }
  }
  if (ADesenho.CtlType == ODT_STATIC && ADesenho.CtlID == IdImage1) {
    FPintura->DesenharLogo(ADesenho);
  }
  if (ADesenho.CtlType == ODT_STATIC && ADesenho.CtlID == IdLabel1) {
    FPintura->DesenharRotulo(ADesenho);
  }
}

// --- IPrincipalView -----------------------------------------------------------

int TfrmPrincipalWin32::Executar() {
  MSG mensagem;
  for (;;) {
    const BOOL resultado = ::GetMessageW(&mensagem, nullptr, 0, 0);
    if (resultado == 0) return static_cast<int>(mensagem.wParam);
    if (resultado < 0) return 1;
    // Ctrl+F only while this window is the active one: only then do keys
    // reach it or its controls.
    if (FAtalhos != nullptr && (mensagem.hwnd == FJanela || ::IsChild(FJanela, mensagem.hwnd)) &&
        ::TranslateAcceleratorW(FJanela, FAtalhos, &mensagem)) {
      continue;
    }
    if (::IsDialogMessageW(FJanela, &mensagem)) continue;  // Tab, arrows
    ::TranslateMessage(&mensagem);
    ::DispatchMessageW(&mensagem);
  }
}

std::wstring MarcaNivelLog(TNivel ANivel) {
  switch (ANivel) {
    case TNivel::Erro:
      return L"\u00D7 ";
    case TNivel::Aviso:
      return L"\u25B2 ";
    case TNivel::Info:
      break;
  }
  return {};
}

void TfrmPrincipalWin32::Conectar(TfrmPrincipal* AForm) { FForm = AForm; }

void TfrmPrincipalWin32::AcrescentarLinhasLog(const std::vector<TLinhaLog>& ALinhas) {
  if (ALinhas.empty()) return;
  std::wstring texto;
  for (const TLinhaLog& linha : ALinhas) {
    if (!FLinhasLog.empty() || !texto.empty()) texto += L"\r\n";
    // A plain edit control has one colour: warnings and errors get a mark.
    const std::wstring larga = MarcaNivelLog(linha.Nivel) + Utf16(linha.Texto);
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
    // ones keep where the user left it, inside the work area.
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
  FLayout->ColocarNaArea();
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
  // When the shell is restarted the tray adds its icon again.
  return TBandejaWin32::Disponivel();
}

void TfrmPrincipalWin32::DefinirDicaBandeja(const std::string& ADica) {
  FBandeja->DefinirDica(ADica);
}

void TfrmPrincipalWin32::MostrarBandeja(bool AVisivel) { FBandeja->Mostrar(AVisivel); }

void TfrmPrincipalWin32::DefinirIconeBandeja(TIconeBandeja AIcone) {
  // Without its picture the warning keeps the program's icon.
  FIconeBandeja =
      AIcone == TIconeBandeja::Atencao && FIconeAtencao != nullptr ? FIconeAtencao : FIconePequeno;
  FBandejaAceitou = FBandeja->DefinirIcone(FIconeBandeja);
}

void TfrmPrincipalWin32::NotificarBandeja(const std::string& ATitulo, const std::string& ATexto,
                                          bool AAviso) {
  FBandejaAceitou = FBandeja->Notificar(ATitulo, ATexto, AAviso);
}

void TfrmPrincipalWin32::EncerrarAplicacao() { ::PostQuitMessage(0); }

}  // namespace spoolhub
