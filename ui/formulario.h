#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/principal_view.h"

namespace spoolhub {

/// The kinds of control of the main window: each view makes each kind with
/// its toolkit's nearest control.
enum class TTipoControle {
  Fundo,          // the white panel that fills the client area
  Painel,         // a plain container showing its parent's background
  Paginas,        // the page control, tabs along the bottom
  Pagina,         // one page; its caption is its tab's
  Memo,           // the activity log, filling its page
  Grupo,          // a group box; its caption is its title
  Rotulo,         // a label as wide as its text, from its top-left corner
  Campo,          // a one-line text field; its caption is its initial text
  ListaSuspensa,  // a drop-down list without typing
  Botao,          // a flat dark push button, its picture left of its caption
  Lista,          // the report-style list of ColunasLista
  Logo,           // the program's logo, centred at its own size
  Nome,           // the program's name: lines centred, in bold navy
  CaixaMarcar,    // a check box whose caption wraps at its width
};

/// The window's fonts; Janela is the one every control that names none inherits.
enum class TFonteFormulario { Janela, Log, Nome, Caixas };

struct TFonteDeclarada {
  std::string_view Familia;
  int Pixels;  // character height at 96 DPI
  bool Negrito;
  bool Monoespacada;  // a stand-in face must be monospace too
};

/// Left, top, width and height in pixels at 96 DPI, in the parent's client area.
struct TLugarFormulario {
  int Esquerda;
  int Topo;
  int Largura;
  int Altura;
  int Direita() const { return Esquerda + Largura; }
  int Base() const { return Topo + Altura; }
  bool operator==(const TLugarFormulario&) const = default;
};

/// One control of the main window as declared, toolkit aside.
struct TItemFormulario {
  std::string_view Nome;
  TTipoControle Tipo;
  std::string_view Pai;  // "frmPrincipal" for the window itself
  TLugarFormulario Lugar;
  std::string_view Texto;  // caption, title or initial text (UTF-8, lines split by '\n')
  int Imagem = -1;         // the button's picture (DesenharImagemBotao's index), or none
  TFonteFormulario Fonte = TFonteFormulario::Janela;
  std::optional<TControle> Controle = std::nullopt;  // where the behaviour names it
  std::string_view Dica = {};  // grey hint of an empty field without the focus
};

/// The client area of the window, at 96 DPI.
inline constexpr int LarguraFormulario = 890;
inline constexpr int AlturaFormulario = 376;

inline constexpr std::array<TFonteDeclarada, 4> FontesFormulario = {{
    {"Segoe UI", 12, false, false},  // Janela
    {"Consolas", 11, false, true},   // Log
    {"Segoe UI", 13, true, false},   // Nome
    {"Segoe UI", 13, false, false},  // Caixas
}};

constexpr const TFonteDeclarada& FonteDeclarada(TFonteFormulario AFonte) {
  return FontesFormulario[static_cast<size_t>(AFonte)];
}

/// The columns of lvImpressoras, left to right, with their widths at 96 DPI.
struct TColunaLista {
  std::string_view Titulo;
  int Largura;
};
inline constexpr std::array<TColunaLista, 4> ColunasLista = {{
    {"Porta", 80},
    {"Impressora", 250},
    {"Descrição", 240},
    {"Status", 100},
}};

/// Every control of the main window. A parent comes before its children, and
/// siblings that take the focus stand in their Tab order.
inline constexpr TItemFormulario Formulario[] = {
    {"pnlConfig", TTipoControle::Fundo, "frmPrincipal", {0, 0, 890, 376}, ""},
    {"PageControl1", TTipoControle::Paginas, "pnlConfig", {153, 8, 729, 360}, ""},
    {"TabSheet1", TTipoControle::Pagina, "PageControl1", {4, 4, 721, 332}, "Log Atividade"},
    {"mmoLog",
     TTipoControle::Memo,
     "TabSheet1",
     {0, 0, 721, 332},
     "",
     -1,
     TFonteFormulario::Log,
     TControle::mmoLog},
    {"TabSheet2", TTipoControle::Pagina, "PageControl1", {4, 4, 721, 332}, "Configurações"},
    {"GroupBox1", TTipoControle::Grupo, "TabSheet2", {3, 3, 715, 90}, "Adicionar Nova Impressão"},
    {"lblPorta", TTipoControle::Rotulo, "GroupBox1", {16, 28, 54, 15}, "Porta TCP:"},
    {"lblImpressora", TTipoControle::Rotulo, "GroupBox1", {82, 28, 61, 15}, "Impressora:"},
    {"lblDescricao", TTipoControle::Rotulo, "GroupBox1", {331, 28, 54, 15}, "Descrição:"},
    {"edtPorta",
     TTipoControle::Campo,
     "GroupBox1",
     {16, 46, 60, 23},
     "9100",
     -1,
     TFonteFormulario::Janela,
     TControle::edtPorta},
    {"cmbImpressora",
     TTipoControle::ListaSuspensa,
     "GroupBox1",
     {82, 46, 240, 23},
     "",
     -1,
     TFonteFormulario::Janela,
     TControle::cmbImpressora},
    {"edtDescricao",
     TTipoControle::Campo,
     "GroupBox1",
     {331, 46, 209, 23},
     "",
     -1,
     TFonteFormulario::Janela,
     TControle::edtDescricao,
     "Ex: Cozinha, Bar, Caixa..."},
    {"btnAdicionarImp",
     TTipoControle::Botao,
     "GroupBox1",
     {546, 41, 130, 33},
     "Adicionar",
     1,
     TFonteFormulario::Janela,
     TControle::btnAdicionarImp},
    {"GroupBox2", TTipoControle::Grupo, "TabSheet2", {3, 99, 715, 228}, "Impressões Cadastradas"},
    {"lvImpressoras",
     TTipoControle::Lista,
     "GroupBox2",
     {5, 20, 705, 155},
     "",
     -1,
     TFonteFormulario::Janela,
     TControle::lvImpressoras},
    {"Panel1", TTipoControle::Painel, "GroupBox2", {5, 181, 705, 35}, ""},
    // Read from the left: "Iniciar Todos", "Parar Todos", a gap, "Iniciar",
    // "Parar", "Remover"; Tab goes "Parar Todos" first.
    {"cxPararTodos",
     TTipoControle::Botao,
     "Panel1",
     {128, 1, 125, 33},
     "Parar Todos",
     8,
     TFonteFormulario::Janela,
     TControle::cxPararTodos},
    {"cxInicarTodos",
     TTipoControle::Botao,
     "Panel1",
     {1, 1, 125, 33},
     "Iniciar Todos",
     4,
     TFonteFormulario::Janela,
     TControle::cxInicarTodos},
    {"cxRemover",
     TTipoControle::Botao,
     "Panel1",
     {579, 1, 125, 33},
     "Remover",
     0,
     TFonteFormulario::Janela,
     TControle::cxRemover},
    {"cxIniciar",
     TTipoControle::Botao,
     "Panel1",
     {325, 1, 125, 33},
     "Iniciar",
     5,
     TFonteFormulario::Janela,
     TControle::cxIniciar},
    {"cxParar",
     TTipoControle::Botao,
     "Panel1",
     {452, 1, 125, 33},
     "Parar",
     9,
     TFonteFormulario::Janela,
     TControle::cxParar},
    {"Panel3", TTipoControle::Painel, "pnlConfig", {8, 8, 145, 360}, ""},
    {"Image1", TTipoControle::Logo, "Panel3", {2, 2, 141, 141}, ""},
    {"Label1",
     TTipoControle::Nome,
     "Panel3",
     {0, 145, 145, 34},
     "Spoolhub\nServidor de Impressão",
     -1,
     TFonteFormulario::Nome},
    {"chkIniciarWindows",
     TTipoControle::CaixaMarcar,
     "Panel3",
     {0, 285, 145, 21},
     "Iniciar com Windows",
     -1,
     TFonteFormulario::Caixas,
     TControle::chkIniciarWindows},
    {"chkIniciarServicos",
     TTipoControle::CaixaMarcar,
     "Panel3",
     {0, 306, 145, 54},
     "Iniciar serviços automaticamente",
     -1,
     TFonteFormulario::Caixas,
     TControle::chkIniciarServicos},
};

/// The row of the control named ANome; throws std::out_of_range for a name
/// the window does not have.
inline const TItemFormulario& ItemFormulario(std::string_view ANome) {
  for (const TItemFormulario& item : Formulario) {
    if (item.Nome == ANome) return item;
  }
  throw std::out_of_range("no control " + std::string(ANome));
}

}  // namespace spoolhub
