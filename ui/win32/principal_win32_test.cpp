// The Win32 window on the real form over a fake spooler, driven through its
// controls' own messages under Wine: each control's place and look, start-up
// hidden in the tray, the mapping commands with their real task dialogs
// (answered by the test), the hand-over served while a box is open, and
// "Fechar" by Ctrl+F ending the message loop.

#include <gtest/gtest.h>

#include <windows.h>
// clang-format off
#include <commctrl.h>  // after windows.h
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/main_thread.h"
#include "base/texto_win32.h"
#include "config/config_manager.h"
#include "engine/fake_spooler.h"
#include "engine/spoolhub_manager.h"
#include "tests/support/engine_test_support.h"
#include "ui/formulario.h"
#include "ui/principal.h"
#include "ui/ui_test_support.h"
#include "ui/win32/imagens_win32.h"
#include "ui/win32/instancia_win32.h"
#include "ui/win32/principal_win32.h"

namespace spoolhub {
namespace {

using namespace std::chrono_literals;

std::string TextoDe(HWND AJanela) {
  std::wstring texto(static_cast<size_t>(::GetWindowTextLengthW(AJanela)) + 1, L'\0');
  texto.resize(
      static_cast<size_t>(::GetWindowTextW(AJanela, texto.data(), static_cast<int>(texto.size()))));
  return Utf8(texto);
}

// Serves the window's messages (hand-overs among them) until ACondicao holds.
bool Bombear(const std::function<bool()>& ACondicao, std::chrono::milliseconds ATempo = 10s) {
  const auto fim = std::chrono::steady_clock::now() + ATempo;
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (ACondicao()) return true;
    if (std::chrono::steady_clock::now() > fim) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

/// What a task dialog showed when it opened.
struct TCaixa {
  std::string Titulo;
  std::vector<std::string> Textos;  // its children's texts: the message and the buttons
  bool Contem(const std::string& ATexto) const {
    return std::find(Textos.begin(), Textos.end(), ATexto) != Textos.end();
  }
};

BOOL CALLBACK JuntarTexto(HWND AFilho, LPARAM ADados) {
  const std::string texto = TextoDe(AFilho);
  if (!texto.empty()) reinterpret_cast<std::vector<std::string>*>(ADados)->push_back(texto);
  return TRUE;
}

// Place of AJanela in ARef's client area.
RECT Lugar(HWND AJanela, HWND ARef) {
  RECT r;
  ::GetWindowRect(AJanela, &r);
  ::MapWindowPoints(HWND_DESKTOP, ARef, reinterpret_cast<POINT*>(&r), 2);
  return RECT{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

LOGFONTW FonteDe(HWND AJanela) {
  LOGFONTW fonte{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(AJanela, WM_GETFONT, 0, 0)), sizeof(fonte),
               &fonte);
  return fonte;
}

// How a control may leave its declared place to give its text room (where the
// font is wider than Segoe UI): not at all; rightwards in the input row, a
// label also wider; taller where it stands; taller and stacked upwards from
// the column's foot (TextsFitAtEveryDpi checks the stacking).
enum class TAjuste { Fixo, Linha, Altura, Pe };

TAjuste AjusteDe(const TItemFormulario& AItem) {
  if (AItem.Pai == "GroupBox1") return TAjuste::Linha;
  if (AItem.Tipo == TTipoControle::Nome) return TAjuste::Altura;
  if (AItem.Tipo == TTipoControle::CaixaMarcar) return TAjuste::Pe;
  return TAjuste::Fixo;
}

// The pages and the log follow the page control's display area, not a place
// of their own; the drop-down list's height is its open list's.
bool TemLugarProprio(const TItemFormulario& AItem) {
  return AItem.Tipo != TTipoControle::Fundo && AItem.Tipo != TTipoControle::Pagina &&
         AItem.Tipo != TTipoControle::Memo;
}

// A control's window text as its row declares it (lines split by CR LF).
std::string TextoDeclarado(const TItemFormulario& AItem) {
  std::string texto;
  for (char c : AItem.Texto) {
    if (c == '\n') texto += '\r';
    texto += c;
  }
  return texto;
}

class JanelaWin32 : public ::testing::Test, protected teste::TFormTeste {
 protected:
  JanelaWin32() : TFormTeste({"Cozinha", "Balcão"}) {}
  ~JanelaWin32() override { FecharForm(); }
  void SetUp() override {
    wchar_t display[256];
    if (::GetEnvironmentVariableW(L"DISPLAY", display, 256) == 0) {
      GTEST_SKIP() << "needs an X display for Wine (SPOOLHUB_WINE_DISPLAY)";
    }
    FView = std::make_unique<TfrmPrincipalWin32>();
    FView->DefinirAoAbrirCaixa([this](HWND ACaixa) {
      TCaixa caixa{TextoDe(ACaixa), {}};
      ::EnumChildWindows(ACaixa, JuntarTexto, reinterpret_cast<LPARAM>(&caixa.Textos));
      FCaixas.push_back(caixa);
      if (FAoAbrir) {
        FAoAbrir(ACaixa);
      } else {
        ::PostMessageW(ACaixa, TDM_CLICK_BUTTON, FResposta, 0);
      }
    });
  }

  void Iniciar(const std::string& AIni = "[Geral]\nIniciarWindows=0\nIniciarServicos=0\n") {
    CriarForm(*FView, AIni);
  }
  // The test's folder, for the file system's calls.
  std::filesystem::path Pasta() const {
    return std::u8string(FPasta.Caminho().begin(), FPasta.Caminho().end());
  }
  // Every control of the declared form at its place scaled to ADpi (a pixel
  // of rounding allowed once scaled) or moved only as its TAjuste allows,
  // inside its parent's client area, with its text.
  void ConferirLugares(int ADpi) {
    const int folga = ADpi == 96 ? 0 : 1;
    auto esc = [ADpi](int AValor) { return ::MulDiv(AValor, ADpi, 96); };
    for (const TItemFormulario& item : Formulario) {
      if (!TemLugarProprio(item)) continue;
      const std::string nome(item.Nome);
      SCOPED_TRACE(nome);
      const RECT r = Lugar(C(nome.c_str()), C(std::string(item.Pai).c_str()));
      const TLugarFormulario& esperado = item.Lugar;
      const TAjuste ajuste = AjusteDe(item);
      const bool altura = item.Tipo != TTipoControle::ListaSuspensa;
      if (ajuste == TAjuste::Linha) {
        EXPECT_GE(r.left, esc(esperado.Esquerda) - folga);
      } else {
        EXPECT_NEAR(r.left, esc(esperado.Esquerda), folga);
      }
      if (ajuste != TAjuste::Pe) {
        EXPECT_NEAR(r.top, esc(esperado.Topo), folga);
      }
      // Labels grow with their text where the font is wider (Wine has no
      // Segoe UI); the description field gives back what the row needs.
      if (item.Tipo == TTipoControle::Rotulo) {
        EXPECT_GE(r.right, esc(esperado.Largura) - folga);
      } else if (nome == "edtDescricao") {
        EXPECT_LE(r.right, esc(esperado.Largura) + folga);
        EXPECT_GE(r.right, esc(60) - folga);
      } else {
        EXPECT_NEAR(r.right, esc(esperado.Largura), folga);
      }
      if (altura && (ajuste == TAjuste::Altura || ajuste == TAjuste::Pe)) {
        EXPECT_GE(r.bottom, esc(esperado.Altura) - folga);
      } else if (altura) {
        EXPECT_NEAR(r.bottom, esc(esperado.Altura), folga);
      }
      if (item.Tipo != TTipoControle::ListaSuspensa) {
        EXPECT_EQ(TextoDe(C(nome.c_str())), TextoDeclarado(item));
      }
      // Nothing cut off by its own parent.
      HWND pai = ::GetParent(C(nome.c_str()));
      RECT dentro = Lugar(C(nome.c_str()), pai), area;
      ::GetClientRect(pai, &area);
      EXPECT_GE(dentro.left, 0);
      EXPECT_GE(dentro.top, 0);
      EXPECT_LE(dentro.left + dentro.right, area.right);
      if (altura) {
        EXPECT_LE(dentro.top + dentro.bottom, area.bottom);
      }
    }
  }
  HWND C(const char* ANome) {
    HWND janela = FView->Controle(ANome);
    EXPECT_NE(janela, nullptr) << ANome;
    return janela;
  }
  void Clicar(const char* ANome) {
    HWND botao = C(ANome);
    ::SendMessageW(::GetParent(botao), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(botao), BN_CLICKED),
                   reinterpret_cast<LPARAM>(botao));
  }
  void Escrever(const char* ANome, const std::string& ATexto) {
    ::SetWindowTextW(C(ANome), Utf16(ATexto).c_str());
  }
  void Selecionar(int ALinha) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(C("lvImpressoras"), LVM_SETITEMSTATE, ALinha, reinterpret_cast<LPARAM>(&item));
  }
  int Linhas() {
    return static_cast<int>(::SendMessageW(C("lvImpressoras"), LVM_GETITEMCOUNT, 0, 0));
  }
  std::string Celula(int ALinha, int AColuna) {
    wchar_t texto[256] = {};
    LVITEMW item{};
    item.iSubItem = AColuna;
    item.pszText = texto;
    item.cchTextMax = 256;
    ::SendMessageW(C("lvImpressoras"), LVM_GETITEMTEXTW, ALinha, reinterpret_cast<LPARAM>(&item));
    return Utf8(texto);
  }
  // The log's messages, without their timestamps.
  std::vector<std::string> Log() {
    std::vector<std::string> msgs;
    const std::string texto = TextoDe(C("mmoLog"));
    size_t inicio = 0;
    while (!texto.empty() && inicio <= texto.size()) {
      size_t fim = texto.find("\r\n", inicio);
      if (fim == std::string::npos) fim = texto.size();
      const std::string linha = texto.substr(inicio, fim - inicio);
      const size_t sep = linha.find(" - ");
      msgs.push_back(sep == std::string::npos ? linha : linha.substr(sep + 3));
      inicio = fim + 2;
    }
    return msgs;
  }
  bool NoLog(const std::string& AMsg) {
    const auto log = Log();
    return std::find(log.begin(), log.end(), AMsg) != log.end();
  }

  std::unique_ptr<TfrmPrincipalWin32> FView;
  std::vector<TCaixa> FCaixas;
  int FResposta = IDNO;
  std::function<void(HWND)> FAoAbrir;
};

TEST_F(JanelaWin32, ControlsHaveTheirPlacesTextsAndLookAt96Dpi) {
  Iniciar();
  if (FView->Dpi() != 96) GTEST_SKIP() << "display at " << FView->Dpi() << " DPI";
  // Started hidden, in the tray only, with the run-time caption.
  EXPECT_FALSE(::IsWindowVisible(FView->Handle()));
  EXPECT_EQ(TextoDe(FView->Handle()), "Spoolhub");
  RECT cliente;
  ::GetClientRect(FView->Handle(), &cliente);
  EXPECT_EQ(cliente.right, LarguraFormulario);
  EXPECT_EQ(cliente.bottom, AlturaFormulario);

  ConferirLugares(96);
  auto estilo = [this](const char* ANome) { return ::GetWindowLongPtrW(C(ANome), GWL_STYLE); };
  // The log fills its page, the page the control's display area.
  const RECT pagina = Lugar(C("TabSheet1"), C("PageControl1"));
  EXPECT_EQ(Lugar(C("mmoLog"), C("TabSheet1")).right, pagina.right);
  // The log page in front (the window itself is still hidden).
  EXPECT_TRUE(estilo("TabSheet1") & WS_VISIBLE);
  EXPECT_FALSE(estilo("TabSheet2") & WS_VISIBLE);

  EXPECT_TRUE(estilo("PageControl1") & TCS_BOTTOM);
  EXPECT_EQ(estilo("cmbImpressora") & 3, CBS_DROPDOWNLIST);
  EXPECT_TRUE(estilo("mmoLog") & ES_READONLY);
  EXPECT_EQ(estilo("lvImpressoras") & LVS_TYPEMASK, LVS_REPORT);
  const auto estendido = ::SendMessageW(C("lvImpressoras"), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  EXPECT_EQ(estendido & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT),
            LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);

  // What the rows say beyond places and texts: hints, fonts, owner-drawn
  // buttons, the page control's tabs.
  int aba = 0;
  for (const TItemFormulario& item : Formulario) {
    if (item.Tipo == TTipoControle::Fundo) continue;
    const std::string nome(item.Nome);
    SCOPED_TRACE(nome);
    if (item.Tipo == TTipoControle::Campo) {
      wchar_t dica[64] = {};
      ::SendMessageW(C(nome.c_str()), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(dica), 64);
      EXPECT_EQ(Utf8(dica), item.Dica);
    }
    if (item.Tipo == TTipoControle::Pagina) {
      wchar_t texto[64] = {};
      TCITEMW tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = texto;
      tab.cchTextMax = 64;
      ::SendMessageW(C(std::string(item.Pai).c_str()), TCM_GETITEMW, aba++,
                     reinterpret_cast<LPARAM>(&tab));
      EXPECT_EQ(Utf8(texto), item.Texto);
      continue;
    }
    if (item.Tipo == TTipoControle::Botao) {
      EXPECT_EQ(estilo(nome.c_str()) & BS_TYPEMASK, BS_OWNERDRAW);
    }
    if (item.Tipo == TTipoControle::Painel) continue;  // no text of its own
    const TFonteDeclarada& esperada = FonteDeclarada(item.Fonte);
    const LOGFONTW fonte = FonteDe(C(nome.c_str()));
    EXPECT_EQ(Utf8(fonte.lfFaceName), esperada.Familia);
    EXPECT_EQ(fonte.lfHeight, -esperada.Pixels);
    EXPECT_EQ(fonte.lfWeight >= FW_BOLD, esperada.Negrito);
    // Any face that stands in for Consolas must be monospace as well.
    EXPECT_EQ(fonte.lfPitchAndFamily == (FIXED_PITCH | FF_MODERN), esperada.Monoespacada);
  }
  EXPECT_EQ(aba, static_cast<int>(::SendMessageW(C("PageControl1"), TCM_GETITEMCOUNT, 0, 0)));

  for (int c = 0; c < static_cast<int>(ColunasLista.size()); ++c) {
    wchar_t texto[64] = {};
    LVCOLUMNW coluna{};
    coluna.mask = LVCF_TEXT | LVCF_WIDTH;
    coluna.pszText = texto;
    coluna.cchTextMax = 64;
    ASSERT_TRUE(
        ::SendMessageW(C("lvImpressoras"), LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&coluna)));
    EXPECT_EQ(Utf8(texto), ColunasLista[static_cast<size_t>(c)].Titulo);
    EXPECT_EQ(coluna.cx, ColunasLista[static_cast<size_t>(c)].Largura);
  }
}

// Add with a bad port and a good one, start, stop, and remove answered "Não"
// then "Sim": each through its control, with the real task dialogs.
TEST_F(JanelaWin32, MappingCommandsThroughTheControls) {
  Iniciar();
  FView->MostrarJanela();
  EXPECT_TRUE(::IsWindowVisible(FView->Handle()));
  // The selection rule leaves the row commands off until a row is chosen.
  EXPECT_FALSE(::IsWindowEnabled(C("cxRemover")));

  Escrever("edtPorta", "70000");
  Clicar("btnAdicionarImp");
  ASSERT_EQ(FCaixas.size(), 1u);
  EXPECT_EQ(FCaixas[0].Titulo, TituloAplicacao);
  EXPECT_TRUE(FCaixas[0].Contem("Porta inválida! Informe um valor entre 1 e 65535."));
  EXPECT_EQ(Linhas(), 0);

  const int32_t porta = teste::PortaLivre();
  ASSERT_GT(porta, 0);
  const std::string p = std::to_string(porta);
  Escrever("edtPorta", p);
  ::SendMessageW(C("cmbImpressora"), CB_SETCURSEL, 1, 0);
  Escrever("edtDescricao", "Balcão da frente");
  Clicar("btnAdicionarImp");
  EXPECT_EQ(FCaixas.size(), 1u);
  ASSERT_EQ(Linhas(), 1);
  EXPECT_EQ(Celula(0, 0), p);
  EXPECT_EQ(Celula(0, 1), "Balcão");
  EXPECT_EQ(Celula(0, 2), "Balcão da frente");
  EXPECT_EQ(TextoDe(C("edtPorta")), std::to_string(porta + 1));
  EXPECT_EQ(TextoDe(C("edtDescricao")), "");
  EXPECT_TRUE(NoLog("Impressora adicionada: Porta " + p + " -> Balcão"));

  Selecionar(0);
  EXPECT_TRUE(::IsWindowEnabled(C("cxRemover")));
  ASSERT_TRUE(::IsWindowEnabled(C("cxIniciar")));
  Clicar("cxIniciar");
  EXPECT_TRUE(Bombear([&] {
    return Celula(0, 3) == "● Ativo" && NoLog("Iniciando servidor na porta " + p + "...");
  }));
  Selecionar(0);
  ASSERT_TRUE(Bombear([&] { return ::IsWindowEnabled(C("cxParar")) != FALSE; }));
  Clicar("cxParar");
  EXPECT_TRUE(Bombear(
      [&] { return Celula(0, 3) == "○ Parado" && NoLog("Servidor na porta " + p + " parado"); }));
  Clicar("cxInicarTodos");
  EXPECT_TRUE(
      Bombear([&] { return Celula(0, 3) == "● Ativo" && NoLog("Todos os servidores iniciados"); }));
  Clicar("cxPararTodos");
  EXPECT_TRUE(
      Bombear([&] { return Celula(0, 3) == "○ Parado" && NoLog("Todos os servidores parados"); }));
  ::SendMessageW(C("chkIniciarServicos"), BM_SETCHECK, BST_CHECKED, 0);
  Clicar("chkIniciarServicos");
  EXPECT_TRUE(FConfig->IniciarServicos());

  const std::string pergunta = "Deseja remover a configuração da porta " + p + "?";
  for (int resposta : {IDNO, IDYES}) {
    SCOPED_TRACE(resposta == IDYES ? "Sim" : "Não");
    Selecionar(0);
    FResposta = resposta;
    const size_t antes = FCaixas.size();
    Clicar("cxRemover");
    ASSERT_EQ(FCaixas.size(), antes + 1);
    const TCaixa& caixa = FCaixas.back();
    EXPECT_EQ(caixa.Titulo, "Confirmação");
    EXPECT_TRUE(caixa.Contem(pergunta));
    EXPECT_TRUE(caixa.Contem("Sim"));
    EXPECT_TRUE(caixa.Contem("Não"));
    EXPECT_EQ(Linhas(), resposta == IDYES ? 0 : 1);
  }
  EXPECT_TRUE(FConfig->ListaImpressoras().empty());
}

// A worker's log line is appended while a question is open: the modal loop
// serves the hand-over before the box is answered.
TEST_F(JanelaWin32, HandOverRunsWhileABoxIsOpen) {
  Iniciar(
      "[Geral]\nIniciarWindows=0\nIniciarServicos=0\n[Impressora_0]\nPorta=9100\n"
      "NomeImpressora=Cozinha\nAtivo=0\n");
  std::thread trabalhador;
  std::atomic<bool> entregue{false};
  FAoAbrir = [&](HWND ACaixa) {
    trabalhador = std::thread([&, ACaixa] {
      // Blocks until the main thread, inside the box, has run it.
      TMainThread::Synchronize([&] { FForm->AdicionarLog("[Porta 9100] Cliente conectado"); });
      entregue = true;
      ::PostMessageW(ACaixa, TDM_CLICK_BUTTON, IDNO, 0);
    });
  };
  Selecionar(0);
  Clicar("cxRemover");  // returns once the box is answered
  trabalhador.join();
  EXPECT_TRUE(entregue);
  EXPECT_TRUE(NoLog("[Porta 9100] Cliente conectado"));
  EXPECT_EQ(Linhas(), 1);
}

// Ctrl+F on a control of the window asks "Deseja fechar o servidor?"; "Sim"
// ends the message loop. The keys are posted where the system posts them
// while the window is active, to its focused control, so no window manager's
// focus is waited for; posted to a window outside the main one, they ask
// nothing.
TEST_F(JanelaWin32, CtrlFAsksAndEndsTheLoop) {
  Iniciar();
  FView->MostrarJanela();
  FResposta = IDYES;
  // Ctrl held down, as the thread's keyboard state tells the accelerators.
  BYTE estado[256];
  ASSERT_TRUE(::GetKeyboardState(estado));
  estado[VK_CONTROL] = estado[VK_LCONTROL] = 0x80;
  ASSERT_TRUE(::SetKeyboardState(estado));
  const LPARAM tecla = 1 | static_cast<LPARAM>(::MapVirtualKeyW('F', MAPVK_VK_TO_VSC)) << 16;
  // Outside: the loop serves the keys, then its end, and nothing asks.
  ::PostMessageW(FView->JanelaAplicacao(), WM_KEYDOWN, 'F', tecla);
  ::PostQuitMessage(3);
  EXPECT_EQ(FView->Executar(), 3);
  EXPECT_TRUE(FCaixas.empty());

  ::PostMessageW(C("edtPorta"), WM_KEYDOWN, 'F', tecla);
  // A loop that never asks ends all the same, with another code.
  const UINT_PTR guarda =
      ::SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(7); });
  // Executar returns only once "Fechar" has been answered "Sim".
  const int resultado = FView->Executar();
  ::KillTimer(nullptr, guarda);
  estado[VK_CONTROL] = estado[VK_LCONTROL] = 0;
  ::SetKeyboardState(estado);
  EXPECT_EQ(resultado, 0);
  ASSERT_EQ(FCaixas.size(), 1u);
  EXPECT_EQ(FCaixas[0].Titulo, "Confirmação");
  EXPECT_TRUE(FCaixas[0].Contem("Deseja fechar o servidor?"));
}

// Moved to a monitor at 150 % and 200 %, the window scales every place, size
// and font, no control is cut off by its parent, and where the work area
// (1280 x 800 here) is too small for that scale the whole window is drawn at
// the largest scale that fits, inside the work area; shown again, it stays
// inside it.
TEST_F(JanelaWin32, ScalesToTheMonitorsDpiWithinTheWorkArea) {
  Iniciar();
  if (FView->Dpi() != 96) GTEST_SKIP() << "display at " << FView->Dpi() << " DPI";
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(
      ::GetMonitorInfoW(::MonitorFromWindow(FView->Handle(), MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT area = monitor.rcWork;
  for (int dpi : {144, 192}) {
    SCOPED_TRACE(dpi);
    RECT antes;
    ::GetWindowRect(FView->Handle(), &antes);
    RECT sugerido{antes.left, antes.top, antes.left + ::MulDiv(antes.right - antes.left, dpi, 96),
                  antes.top + ::MulDiv(antes.bottom - antes.top, dpi, 96)};
    ::SendMessageW(FView->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&sugerido));
    EXPECT_EQ(FView->Dpi(), static_cast<UINT>(dpi));
    const int desenho = static_cast<int>(FView->DpiLayout());
    EXPECT_LE(desenho, dpi);
    if (::MulDiv(890, dpi, 96) > area.right - area.left) {
      EXPECT_LT(desenho, dpi);
    }
    FForm->TrayIcon1DblClick();
    RECT janela;
    ::GetWindowRect(FView->Handle(), &janela);
    EXPECT_GE(janela.left, area.left);
    EXPECT_GE(janela.top, area.top);
    EXPECT_LE(janela.right, area.right);
    EXPECT_LE(janela.bottom, area.bottom);
    if (area.right - area.left >= 1280 && area.bottom - area.top >= 800 && dpi == 144) {
      EXPECT_GT(desenho, 120) << "shrunk more than the work area asks";
    }
    RECT cliente;
    ::GetClientRect(FView->Handle(), &cliente);
    EXPECT_EQ(cliente.right, ::MulDiv(890, desenho, 96));
    EXPECT_EQ(cliente.bottom, ::MulDiv(376, desenho, 96));
    ConferirLugares(desenho);
    EXPECT_EQ(FonteDe(C("edtPorta")).lfHeight, -::MulDiv(12, desenho, 96));
    EXPECT_EQ(FonteDe(C("mmoLog")).lfHeight, -::MulDiv(11, desenho, 96));
    EXPECT_EQ(FonteDe(C("Label1")).lfHeight, -::MulDiv(13, desenho, 96));
    EXPECT_EQ(::SendMessageW(C("lvImpressoras"), LVM_GETCOLUMNWIDTH, 1, 0),
              ::MulDiv(250, desenho, 96));
    // Moved off the work area by the user, the window comes back when shown.
    ::SetWindowPos(FView->Handle(), nullptr, area.left - 200, area.top - 100, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FForm->TrayIcon1DblClick();
    ::GetWindowRect(FView->Handle(), &janela);
    EXPECT_GE(janela.left, area.left);
    EXPECT_GE(janela.top, area.top);
  }
}

// The room a text takes in a control's own font, on the control's own DC (the
// face Wine really chose): one line, or wrapped at ALargura.
SIZE MedidaNoControle(HWND AControle, const std::string& ATexto, int ALargura = 0) {
  const std::wstring texto = Utf16(ATexto);
  HDC dc = ::GetDC(AControle);
  HGDIOBJ antiga =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(AControle, WM_GETFONT, 0, 0)));
  RECT area{0, 0, ALargura, 0};
  ::DrawTextW(dc, texto.c_str(), static_cast<int>(texto.size()), &area,
              DT_CALCRECT | DT_NOPREFIX | (ALargura > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  ::SelectObject(dc, antiga);
  ::ReleaseDC(AControle, dc);
  return SIZE{area.right, area.bottom};
}

// At 100, 125, 150 and 200 % every text has room in its control in the font
// the control really got: labels as wide as their text and apart from their
// neighbours, the input row inside its group, the program's name and the two
// check boxes whole in the left column, stacked from its foot, page tabs high
// enough for descenders, button captions beside their pictures; the log's
// font is monospace whatever face stands in for Consolas.
TEST_F(JanelaWin32, TextsFitAtEveryDpi) {
  Iniciar();
  if (FView->Dpi() != 96) GTEST_SKIP() << "display at " << FView->Dpi() << " DPI";
  for (int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    if (dpi != 96) {
      RECT antes;
      ::GetWindowRect(FView->Handle(), &antes);
      RECT sugerido{antes.left, antes.top, antes.left + ::MulDiv(antes.right - antes.left, dpi, 96),
                    antes.top + ::MulDiv(antes.bottom - antes.top, dpi, 96)};
      ::SendMessageW(FView->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&sugerido));
    }
    ASSERT_EQ(FView->Dpi(), static_cast<UINT>(dpi));
    // Drawn at the monitor's DPI, or lower where the work area is too small.
    const int desenho = static_cast<int>(FView->DpiLayout());
    auto esc = [desenho](int AValor) { return ::MulDiv(AValor, desenho, 96); };
    ConferirLugares(desenho);

    const char* rotulos[] = {"lblPorta", "lblImpressora", "lblDescricao"};
    const char* campos[] = {"edtPorta", "cmbImpressora", "edtDescricao", "btnAdicionarImp"};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(rotulos[i]);
      const RECT r = Lugar(C(rotulos[i]), C("GroupBox1"));
      EXPECT_GE(r.right, MedidaNoControle(C(rotulos[i]), TextoDe(C(rotulos[i]))).cx);
      const RECT campo = Lugar(C(campos[i]), C("GroupBox1"));
      EXPECT_EQ(r.left, campo.left) << "label not over its field";
      const RECT proximo = Lugar(C(campos[i + 1]), C("GroupBox1"));
      EXPECT_GE(proximo.left, r.left + r.right + esc(4)) << "touches the next label";
      EXPECT_GT(proximo.left, campo.left + campo.right) << "field overlaps the next";
    }
    RECT grupo;
    ::GetClientRect(C("GroupBox1"), &grupo);
    const RECT botao = Lugar(C("btnAdicionarImp"), C("GroupBox1"));
    EXPECT_LE(botao.left + botao.right, grupo.right);

    // Left column: whole words on their lines, every line inside.
    const RECT nome = Lugar(C("Label1"), C("Panel3"));
    EXPECT_GE(nome.bottom, MedidaNoControle(C("Label1"), TextoDe(C("Label1")), nome.right).cy);
    for (const char* palavra : {"Spoolhub", "Servidor", "Impressão"}) {
      EXPECT_LE(MedidaNoControle(C("Label1"), palavra).cx, nome.right) << palavra;
    }
    RECT coluna;
    ::GetClientRect(C("Panel3"), &coluna);
    const RECT servicos = Lugar(C("chkIniciarServicos"), C("Panel3"));
    const RECT windows = Lugar(C("chkIniciarWindows"), C("Panel3"));
    EXPECT_EQ(servicos.top + servicos.bottom, coluna.bottom);
    EXPECT_EQ(windows.top + windows.bottom, servicos.top);
    EXPECT_GE(windows.top, nome.top + nome.bottom);
    const int caixa = ::GetSystemMetrics(SM_CXMENUCHECK) * dpi / 96 + esc(4);
    for (const char* marca : {"chkIniciarWindows", "chkIniciarServicos"}) {
      SCOPED_TRACE(marca);
      const RECT r = Lugar(C(marca), C("Panel3"));
      EXPECT_LE(MedidaNoControle(C(marca), TextoDe(C(marca)), r.right - caixa).cy, r.bottom);
    }

    // Page tabs: the caption's full height (descenders included) inside the tab.
    TEXTMETRICW metricas{};
    HDC dc = ::GetDC(C("PageControl1"));
    HGDIOBJ antiga = ::SelectObject(
        dc, reinterpret_cast<HFONT>(::SendMessageW(C("PageControl1"), WM_GETFONT, 0, 0)));
    ::GetTextMetricsW(dc, &metricas);
    ::SelectObject(dc, antiga);
    ::ReleaseDC(C("PageControl1"), dc);
    for (int aba = 0; aba < 2; ++aba) {
      RECT r{};
      ::SendMessageW(C("PageControl1"), TCM_GETITEMRECT, aba, reinterpret_cast<LPARAM>(&r));
      EXPECT_GE(r.bottom - r.top, metricas.tmHeight + esc(6)) << "tab " << aba;
    }

    // The six buttons: picture, one pixel, caption, inside the button.
    for (const char* b : {"btnAdicionarImp", "cxInicarTodos", "cxPararTodos", "cxIniciar",
                          "cxParar", "cxRemover"}) {
      const RECT r = Lugar(C(b), ::GetParent(C(b)));
      EXPECT_LE(esc(32) + esc(1) + MedidaNoControle(C(b), TextoDe(C(b))).cx, r.right) << b;
    }

    // The log: monospace in the face really selected.
    HDC log = ::GetDC(C("mmoLog"));
    antiga =
        ::SelectObject(log, reinterpret_cast<HFONT>(::SendMessageW(C("mmoLog"), WM_GETFONT, 0, 0)));
    SIZE estreitas{}, largas{};
    ::GetTextExtentPoint32W(log, L"iiiiiiii", 8, &estreitas);
    ::GetTextExtentPoint32W(log, L"MMMMMMMM", 8, &largas);
    ::SelectObject(log, antiga);
    ::ReleaseDC(C("mmoLog"), log);
    EXPECT_EQ(estreitas.cx, largas.cx) << "the log's font is not monospace";
  }
}

// When Windows ends the session, the window runs the program's end before
// WM_ENDSESSION returns (the configuration saved, the servers stopped) and
// ends the message loop; the tray icon goes.
TEST_F(JanelaWin32, EndOfSessionSavesAndStops) {
  const int32_t porta = teste::PortaLivre();
  ASSERT_GT(porta, 0);
  Iniciar("[Geral]\nIniciarWindows=0\nIniciarServicos=1\n[Impressora_0]\nPorta=" +
          std::to_string(porta) + "\nNomeImpressora=Cozinha\nAtivo=1\n");
  ASSERT_TRUE(Bombear([&] { return Celula(0, 3) == "● Ativo"; }));
  bool terminou = false;
  FView->DefinirAoFimSessao([&] {
    FForm->FormDestroy();
    terminou = true;
  });
  std::filesystem::remove(Pasta() / "spoolhub.ini");
  EXPECT_EQ(::SendMessageW(FView->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  EXPECT_FALSE(terminou);  // only the end itself acts
  ::SendMessageW(FView->Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_TRUE(terminou);
  EXPECT_EQ(FForm->ServerManager(), nullptr);  // freed: every listener stopped
  std::ifstream salvo(Pasta() / "spoolhub.ini");
  const std::string texto((std::istreambuf_iterator<char>(salvo)),
                          std::istreambuf_iterator<char>());
  EXPECT_NE(texto.find("Porta=" + std::to_string(porta)), std::string::npos);
  MSG msg;
  EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// On the settings page the Tab key goes through the fields, "Adicionar", the
// list and the enabled buttons of the bar ("Parar Todos" first), then the
// check boxes of the left column, and round again.
TEST_F(JanelaWin32, TabOrderOfTheSettingsPage) {
  Iniciar();
  FView->MostrarJanela();
  HWND paginas = C("PageControl1");
  ::SendMessageW(paginas, TCM_SETCURSEL, 1, 0);
  NMHDR troca{paginas, static_cast<UINT_PTR>(::GetDlgCtrlID(paginas)), TCN_SELCHANGE};
  ::SendMessageW(FView->Handle(), WM_NOTIFY, troca.idFrom, reinterpret_cast<LPARAM>(&troca));
  ASSERT_TRUE(::IsWindowVisible(C("TabSheet2")));
  // No row selected: "Remover", "Iniciar" and "Parar" are off and skipped.
  // The page control holds the pages' controls, so Tab goes into the page
  // shown rather than stopping on the tabs themselves.
  const char* ordem[] = {
      "edtPorta",     "cmbImpressora", "edtDescricao",      "btnAdicionarImp",    "lvImpressoras",
      "cxPararTodos", "cxInicarTodos", "chkIniciarWindows", "chkIniciarServicos", "edtPorta"};
  for (size_t i = 1; i < std::size(ordem); ++i) {
    EXPECT_EQ(::GetNextDlgTabItem(FView->Handle(), C(ordem[i - 1]), FALSE), C(ordem[i]))
        << "after " << ordem[i - 1];
  }
}

// Many workers handing over at once wake the loop with one message, whose
// handler runs all that is queued.
TEST_F(JanelaWin32, OneWakeMessageForManyHandOvers) {
  constexpr int Trabalhadores = 8;
  std::atomic<int> chamaram{0}, rodaram{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < Trabalhadores; ++i) {
    threads.emplace_back([&] {
      ++chamaram;
      TMainThread::Synchronize([&] { ++rodaram; });
    });
  }
  MSG msg;
  // Not served yet: the queue holds one wake message however many wait.
  const auto limite = std::chrono::steady_clock::now() + 10s;
  while ((chamaram < Trabalhadores ||
          !::PeekMessageW(&msg, FView->Handle(), TfrmPrincipalWin32::WM_DRENAR,
                          TfrmPrincipalWin32::WM_DRENAR, PM_NOREMOVE)) &&
         std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(100ms);  // let the last callers queue
  int mensagens = 0;
  while (::PeekMessageW(&msg, FView->Handle(), TfrmPrincipalWin32::WM_DRENAR,
                        TfrmPrincipalWin32::WM_DRENAR, PM_REMOVE)) {
    ++mensagens;
    ::DispatchMessageW(&msg);
  }
  EXPECT_EQ(mensagens, 1);
  EXPECT_TRUE(Bombear([&] { return rodaram == Trabalhadores; }));
  for (auto& t : threads) t.join();
}

// The log keeps its last 500 lines, newest last, also when a message holds
// a line break, each message as "<timestamp> - <message>".
TEST_F(JanelaWin32, LogKeepsTheLast500Lines) {
  Iniciar();
  for (int i = 1; i <= 503; ++i) FForm->AdicionarLog("linha " + std::to_string(i));
  FForm->AdicionarLog("penúltima\núltima");
  const auto log = Log();
  ASSERT_EQ(log.size(), 500u);
  EXPECT_EQ(log.front(), "linha 6");
  EXPECT_EQ(log[log.size() - 2], "penúltima");
  EXPECT_EQ(log.back(), "última");
  // The message's first line carries the timestamp: dd/mm/yyyy hh:nn:ss - message
  std::string texto = TextoDe(C("mmoLog"));
  texto.resize(texto.rfind("\r\n"));
  const std::string penultima = texto.substr(texto.rfind("\r\n") + 2);
  ASSERT_EQ(penultima.size(), 19u + 3u + std::string("penúltima").size());
  EXPECT_EQ(penultima.substr(19), " - penúltima");
}

// A plain edit control has one colour: warnings and errors carry a mark before
// each of their lines, plain lines none, and the cap still counts whole lines.
TEST_F(JanelaWin32, WarningsAndErrorsCarryAMark) {
  Iniciar();
  for (int i = 1; i <= 499; ++i)
    FForm->AdicionarLog("linha " + std::to_string(i), i % 2 == 1 ? TNivel::Aviso : TNivel::Info);
  FForm->AdicionarLog("falhou\nem duas linhas", TNivel::Erro);
  FForm->AdicionarLog("fim");
  std::vector<std::string> linhas;
  const std::string texto = TextoDe(C("mmoLog"));
  for (size_t inicio = 0; inicio <= texto.size();) {
    const size_t fim = std::min(texto.find("\r\n", inicio), texto.size());
    linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }
  ASSERT_EQ(linhas.size(), 500u);
  // A plain line begins with its timestamp's day.
  const auto simples = [](const std::string& ALinha) {
    return !ALinha.empty() && std::isdigit(static_cast<unsigned char>(ALinha[0]));
  };
  EXPECT_TRUE(linhas[0].starts_with("▲ ") && linhas[0].ends_with(" - linha 3")) << linhas[0];
  EXPECT_TRUE(simples(linhas[1]) && linhas[1].ends_with(" - linha 4")) << linhas[1];
  EXPECT_TRUE(linhas[497].starts_with("× ") && linhas[497].ends_with(" - falhou")) << linhas[497];
  EXPECT_EQ(linhas[498], "× em duas linhas");
  EXPECT_TRUE(simples(linhas[499]) && linhas[499].ends_with(" - fim")) << linhas[499];
}

// A double click on the tray icon (any button) shows the window and its
// taskbar button, titled with the application's title; a single click does
// nothing; closing hides both, and the program carries on.
TEST_F(JanelaWin32, TrayShowsAndCloseHides) {
  Iniciar();
  HWND janela = FView->Handle(), aplicacao = FView->JanelaAplicacao();
  EXPECT_EQ(::GetWindow(janela, GW_OWNER), aplicacao);
  EXPECT_EQ(TextoDe(aplicacao), TituloAplicacao);
  EXPECT_FALSE(::IsWindowVisible(aplicacao));
  ::SendMessageW(janela, TfrmPrincipalWin32::WM_BANDEJA, 1, WM_LBUTTONUP);
  EXPECT_FALSE(::IsWindowVisible(janela));
  for (UINT duplo : {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK}) {
    ::SendMessageW(janela, TfrmPrincipalWin32::WM_BANDEJA, 1, duplo);
    EXPECT_TRUE(::IsWindowVisible(janela)) << duplo;
    EXPECT_TRUE(::IsWindowVisible(aplicacao)) << duplo;
    ::SendMessageW(janela, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(janela)) << duplo;
    EXPECT_FALSE(::IsWindowVisible(aplicacao)) << duplo;
  }
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

// Dropping the printer list down reads the spooler again: a printer
// installed while the program runs is offered, the chosen one stays chosen.
TEST_F(JanelaWin32, DroppingThePrinterListDownReadsItAgain) {
  Iniciar();
  FView->MostrarJanela();
  HWND lista = C("cmbImpressora");
  ::SendMessageW(lista, CB_SETCURSEL, 1, 0);  // "Balcão"
  FSpooler->ListaImpressoras = {"Bar", "Cozinha", "Balcão"};
  ::SendMessageW(lista, CB_SHOWDROPDOWN, TRUE, 0);
  ::SendMessageW(lista, CB_SHOWDROPDOWN, FALSE, 0);
  std::vector<std::string> nomes;
  for (LRESULT i = 0; i < ::SendMessageW(lista, CB_GETCOUNT, 0, 0); ++i) {
    wchar_t nome[64] = {};
    ::SendMessageW(lista, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(nome));
    nomes.push_back(Utf8(nome));
  }
  EXPECT_EQ(nomes, (std::vector<std::string>{"Bar", "Cozinha", "Balcão"}));
  EXPECT_EQ(::SendMessageW(lista, CB_GETCURSEL, 0, 0), 2);
}

// What the tray menu showed, and how many entries down the keyboard goes
// before Enter; read and driven from a timer, which the menu's loop serves.
struct TMenuBandeja {
  std::vector<std::string> Itens;
  int Descer = 0;
  bool Visto = false;
};
TMenuBandeja GMenuBandeja;

void CALLBACK EscolherNoMenu(HWND, UINT, UINT_PTR AId, DWORD) {
  HWND menu = ::FindWindowW(L"#32768", nullptr);
  if (menu == nullptr || !::IsWindowVisible(menu)) return;
  ::KillTimer(nullptr, AId);
  auto* itens = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0));
  for (int i = 0; i < ::GetMenuItemCount(itens); ++i) {
    wchar_t texto[64] = {};
    ::GetMenuStringW(itens, static_cast<UINT>(i), texto, 64, MF_BYPOSITION);
    GMenuBandeja.Itens.push_back(Utf8(texto));
  }
  GMenuBandeja.Visto = true;
  for (int i = 0; i < GMenuBandeja.Descer; ++i) ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

// The right button on the tray icon gives the menu "Abrir" and "Fechar":
// "Abrir" shows the window, "Fechar" asks as Ctrl+F does.
TEST_F(JanelaWin32, TrayMenuOpensTheWindowAndFecharAsks) {
  Iniciar();
  HWND janela = FView->Handle();
  for (int descer : {1, 2}) {
    SCOPED_TRACE(descer);
    GMenuBandeja = {};
    GMenuBandeja.Descer = descer;
    ::SetTimer(nullptr, 0, 50, EscolherNoMenu);
    ::SendMessageW(janela, TfrmPrincipalWin32::WM_BANDEJA, 1, WM_RBUTTONUP);
    ASSERT_TRUE(GMenuBandeja.Visto);
    EXPECT_EQ(GMenuBandeja.Itens, (std::vector<std::string>{"Abrir", "Fechar\tCtrl+F"}));
    if (descer == 1) {
      EXPECT_TRUE(::IsWindowVisible(janela));
      EXPECT_TRUE(FCaixas.empty());
      ::SendMessageW(janela, WM_CLOSE, 0, 0);
    } else {
      EXPECT_FALSE(::IsWindowVisible(janela));
      ASSERT_EQ(FCaixas.size(), 1u);
      EXPECT_TRUE(FCaixas[0].Contem("Deseja fechar o servidor?"));
    }
  }
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

// The shell forgets every icon when it restarts and then broadcasts
// TaskbarCreated: the tray icon is added again while it is shown, and stays
// away while it is hidden.
TEST_F(JanelaWin32, TrayIconComesBackWhenTheShellRestarts) {
  Iniciar();
  HWND janela = FView->Handle();
  const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
  ASSERT_NE(taskbarCreated, 0u);
  // NIM_MODIFY and NIM_DELETE succeed only for an icon the shell holds.
  auto icone = [janela](DWORD AOperacao) {
    NOTIFYICONDATAW dados{};
    dados.cbSize = sizeof(dados);
    dados.hWnd = janela;
    dados.uID = 1;
    return ::Shell_NotifyIconW(AOperacao, &dados) != FALSE;
  };
  auto presente = [&icone] { return icone(NIM_MODIFY); };
  ASSERT_TRUE(presente()) << "the icon is shown from the start";
  ASSERT_TRUE(icone(NIM_DELETE));  // as a restarting shell forgets it
  ASSERT_FALSE(presente());
  ::SendMessageW(janela, taskbarCreated, 0, 0);
  EXPECT_TRUE(presente());

  FView->MostrarBandeja(false);
  EXPECT_FALSE(presente());
  ::SendMessageW(janela, taskbarCreated, 0, 0);
  EXPECT_FALSE(presente());
  FView->MostrarBandeja(true);
  EXPECT_TRUE(presente());
}

// The form's warning picture and notifications reach the shell: the icon it
// holds changes to the warning one and back, and the balloons are accepted.
TEST_F(JanelaWin32, TrayIconTurnsToTheWarningAndNotifies) {
  Iniciar();
  const HICON normal = FView->IconeBandeja();
  ASSERT_NE(normal, nullptr);
  FView->DefinirIconeBandeja(TIconeBandeja::Atencao);
  EXPECT_TRUE(FView->BandejaAceitou());
  EXPECT_NE(FView->IconeBandeja(), normal) << "the warning picture is missing";
  EXPECT_NE(FView->IconeBandeja(), nullptr);
  FView->NotificarBandeja("Impressora Cozinha não está imprimindo",
                          "A impressora Cozinha não está imprimindo: sem papel. " +
                              std::string(300, 'x'),  // longer than a balloon holds
                          true);
  EXPECT_TRUE(FView->BandejaAceitou());
  FView->DefinirIconeBandeja(TIconeBandeja::Normal);
  EXPECT_TRUE(FView->BandejaAceitou());
  EXPECT_EQ(FView->IconeBandeja(), normal);
  FView->NotificarBandeja("Impressoras imprimindo", "A impressora Cozinha voltou a imprimir.",
                          false);
  EXPECT_TRUE(FView->BandejaAceitou());
  FView->MostrarBandeja(false);
  FView->NotificarBandeja("Impressoras imprimindo", "-", false);
  EXPECT_FALSE(FView->BandejaAceitou()) << "no balloon without the icon";
}

// One program per configuration file: a second start for the same file (by
// any spelling of its path) is told so and wakes the first one's window, which
// shows itself from hidden; a start for another file is a first start.
TEST_F(JanelaWin32, ASecondStartForTheSameFileShowsTheFirstWindow) {
  Iniciar();
  std::filesystem::create_directories(Pasta() / "Outra");
  const std::string ini = (Pasta() / "spoolhub.ini").string();
  std::string grafias[] = {(Pasta() / "Outra" / ".." / "SPOOLHUB.INI").string(), ini};
  for (char& c : grafias[1]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string outra = (Pasta() / "Outra" / "spoolhub.ini").string();

  auto primeira = std::make_unique<TInstanciaUnica>(ini);
  ASSERT_TRUE(primeira->Primeira());
  primeira->Anunciar(FView->Handle());
  for (const std::string& grafia : grafias) {
    SCOPED_TRACE(grafia);
    EXPECT_EQ(TInstanciaUnica::NomeMutex(grafia), TInstanciaUnica::NomeMutex(ini));
    EXPECT_FALSE(TInstanciaUnica(grafia).Primeira());
  }
  EXPECT_NE(TInstanciaUnica::NomeMutex(outra), TInstanciaUnica::NomeMutex(ini));
  {
    const TInstanciaUnica deOutra(outra);
    EXPECT_TRUE(deOutra.Primeira());
    EXPECT_FALSE(deOutra.AcordarPrimeira(300ms)) << "woke the window of another file";
  }

  ASSERT_FALSE(::IsWindowVisible(FView->Handle()));
  {
    const TInstanciaUnica segunda(ini);
    ASSERT_FALSE(segunda.Primeira());
    EXPECT_TRUE(segunda.AcordarPrimeira(2s));
    EXPECT_TRUE(Bombear([&] { return ::IsWindowVisible(FView->Handle()) != FALSE; }));
    EXPECT_TRUE(::IsWindowVisible(FView->JanelaAplicacao()));
  }

  // Once the first has ended, the next start is a first start again.
  primeira.reset();
  EXPECT_TRUE(TInstanciaUnica(ini).Primeira());
}

// The pictures the window draws come from the program's resources (the files
// of ui/win32/imagens): each is there at its size, premultiplied, and neither
// blank nor solid; a file that is not such a BMP gives no picture.
TEST(ImagensWin32, ResourcesHoldTheLogoAndTheButtonPictures) {
  const struct {
    const wchar_t* Nome;
    int Lado;
  } esperadas[] = {{L"LOGO", 100},  {L"BOTAO0", 32}, {L"BOTAO1", 32}, {L"BOTAO4", 32},
                   {L"BOTAO5", 32}, {L"BOTAO8", 32}, {L"BOTAO9", 32}};
  for (const auto& e : esperadas) {
    SCOPED_TRACE(Utf8(e.Nome));
    const TImagemArgb imagem = ImagemDoRecurso(nullptr, e.Nome);
    ASSERT_FALSE(imagem.Vazia());
    EXPECT_EQ(imagem.Largura, e.Lado);
    EXPECT_EQ(imagem.Altura, e.Lado);
    bool opaco = false, transparente = false, premultiplicado = true;
    for (uint32_t p : imagem.Pixels) {
      const uint32_t a = p >> 24;
      opaco = opaco || a == 255;
      transparente = transparente || a == 0;
      premultiplicado =
          premultiplicado && ((p >> 16) & 0xff) <= a && ((p >> 8) & 0xff) <= a && (p & 0xff) <= a;
    }
    EXPECT_TRUE(opaco && transparente && premultiplicado);
  }
  EXPECT_TRUE(ImagemDoRecurso(nullptr, L"BOTAO2").Vazia());
  std::string bmp(200, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  EXPECT_TRUE(DecodificarBmp32(bmp).Vazia());
  EXPECT_TRUE(DecodificarBmp32("BM").Vazia());
}

}  // namespace
}  // namespace spoolhub
