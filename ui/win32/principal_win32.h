#pragma once

#include <windows.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/principal_view.h"

namespace spoolhub {

class TBandejaWin32;
class TLayoutWin32;
class TPinturaWin32;
class TPonteMainThreadWin32;
struct TItemFormulario;

/// What precedes a line of ANivel in mmoLog, a plain edit control of one
/// colour: "▲ " for a warning, "× " for an error, nothing otherwise.
std::wstring MarcaNivelLog(TNivel ANivel);

/// The main window "frmPrincipal" in plain Win32: builds every control with its
/// place, text and font (placed for the monitor's DPI by TLayoutWin32, drawn
/// where owner-drawn by TPinturaWin32), the tray icon (TBandejaWin32) and the
/// "Fechar" shortcut, forwards the controls' events to the attached
/// TfrmPrincipal and carries out what it asks. An error escaping a handler is
/// shown in an error box and the program carries on. Main thread only.
class TfrmPrincipalWin32 : public IPrincipalView {
 public:
  /// Window message that runs the main thread's queued hand-overs.
  static constexpr UINT WM_DRENAR = WM_APP + 2;
  /// The tray icon's callback message (lParam: the mouse message).
  static constexpr UINT WM_BANDEJA = WM_APP + 1;

  /// Creates the window hidden. AInstancia holds the icon resource MAINICON.
  explicit TfrmPrincipalWin32(HINSTANCE AInstancia = ::GetModuleHandleW(nullptr));
  ~TfrmPrincipalWin32() override;
  TfrmPrincipalWin32(const TfrmPrincipalWin32&) = delete;
  TfrmPrincipalWin32& operator=(const TfrmPrincipalWin32&) = delete;

  /// Runs the message loop (with Ctrl+F and the dialog keys) until
  /// EncerrarAplicacao; returns the exit code.
  int Executar();

  /// The main window.
  HWND Handle() const { return FJanela; }
  /// The application's window, which owns the main one and carries the
  /// taskbar button (shown with it).
  HWND JanelaAplicacao() const { return FAplicacao; }
  /// A control by its name ("edtPorta", "GroupBox1", "TabSheet2"...), or null.
  HWND Controle(const std::string& ANome) const;
  /// The window's DPI now (96 until the system says otherwise).
  UINT Dpi() const;
  /// The DPI the window is drawn at: Dpi(), or less where it must shrink to
  /// fit the work area.
  UINT DpiLayout() const;

  /// Run when Windows ends the session, before WM_ENDSESSION returns: the
  /// program must save and stop there, since the process may end right after.
  void DefinirAoFimSessao(std::function<void()> AAcao) { FAoFimSessao = std::move(AAcao); }
  /// For tests: called with each message box's window once it is open, so a
  /// test can answer it (TDM_CLICK_BUTTON with IDYES, IDNO or IDOK).
  void DefinirAoAbrirCaixa(std::function<void(HWND)> AAcao) { FAoAbrirCaixa = std::move(AAcao); }

  // IPrincipalView
  void Conectar(TfrmPrincipal* AForm) override;
  void AcrescentarLinhasLog(const std::vector<TLinhaLog>& ALinhas) override;
  void RemoverPrimeirasLinhasLog(int AQuantidade) override;
  void DefinirLinhas(const std::vector<TLinhaLista>& ALinhas) override;
  void DefinirStatusLinha(int AIndice, const std::string& AStatus) override;
  int LinhaSelecionada() const override;
  void DefinirImpressoras(const std::vector<std::string>& AEntradas, int ASelecionada) override;
  int ImpressoraSelecionada() const override;
  std::string TextoImpressora() const override;
  std::string Texto(TControle ACampo) const override;
  void DefinirTexto(TControle ACampo, const std::string& ATexto) override;
  void Habilitar(TControle ABotao, bool AHabilitado) override;
  bool Marcado(TControle ACheckBox) const override;
  void Marcar(TControle ACheckBox, bool AMarcado) override;
  void Focar(TControle AControle) override;
  void MostrarMensagem(const std::string& ATexto) override;
  void MostrarErro(const std::string& ATexto) override;
  bool Perguntar(const std::string& ATexto, const std::string& ATitulo) override;
  void DefinirTitulo(const std::string& ATitulo) override;
  void MostrarJanela() override;
  void EsconderJanela() override;
  void MinimizarJanela() override;
  bool BandejaDisponivel() const override;
  void DefinirDicaBandeja(const std::string& ADica) override;
  void MostrarBandeja(bool AVisivel) override;
  void DefinirIconeBandeja(TIconeBandeja AIcone) override;
  void NotificarBandeja(const std::string& ATitulo, const std::string& ATexto,
                        bool AAviso) override;
  /// For tests: the icon the tray shows, and whether the shell accepted the
  /// last change of icon or notification.
  HICON IconeBandeja() const { return FIconeBandeja; }
  bool BandejaAceitou() const { return FBandejaAceitou; }
  void EncerrarAplicacao() override;

 private:
  static LRESULT CALLBACK ProcJanela(HWND AJanela, UINT AMsg, WPARAM AWParam, LPARAM ALParam);
  static LRESULT CALLBACK ProcAplicacao(HWND AJanela, UINT AMsg, WPARAM AWParam, LPARAM ALParam);
  static LRESULT CALLBACK ProcPainel(HWND AJanela, UINT AMsg, WPARAM AWParam, LPARAM ALParam);
  LRESULT Tratar(UINT AMsg, WPARAM AWParam, LPARAM ALParam);

  HWND Criar(const std::string& ANome, const wchar_t* AClasse, const std::wstring& ATexto,
             DWORD AEstilo, DWORD AEstiloEx, HWND APai, int AEsquerda, int ATopo, int ALargura,
             int AAltura, int AId = 0, int AFonte = 0);
  /// Builds every control of Formulario, parents first.
  void CriarControles();
  void CriarControle(const TItemFormulario& AItem);
  void MostrarPagina(int AIndice);
  void Desenhar(const DRAWITEMSTRUCT& ADesenho);
  void AoComando(int AId, int ACodigo);
  void AoNotificar(const NMHDR& ANotificacao);
  /// A task dialog titled ATitulo with our own buttons; returns the button's id.
  int Caixa(const std::string& ATexto, const std::string& ATitulo, const wchar_t* AIcone,
            bool APergunta);
  HWND Janela(TControle AControle) const;
  template <class TChamada>
  void Encaminhar(TChamada AChamada);

  HINSTANCE FInstancia;
  HWND FAplicacao = nullptr;  // owns FJanela; its taskbar button
  HWND FJanela = nullptr;
  HACCEL FAtalhos = nullptr;
  TfrmPrincipal* FForm = nullptr;
  bool FJaMostrada = false;
  bool FMudandoLista = false;
  HICON FIconeGrande = nullptr;
  HICON FIconePequeno = nullptr;
  HICON FIconeAtencao = nullptr;  // the tray's while a mapped printer does not print
  HICON FIconeBandeja = nullptr;
  bool FBandejaAceitou = false;
  std::unique_ptr<TLayoutWin32> FLayout;
  std::unique_ptr<TPinturaWin32> FPintura;  // paints with FLayout's fonts
  std::unique_ptr<TBandejaWin32> FBandeja;  // shows FIconePequeno
  std::map<std::string, HWND> FPorNome;
  std::array<HWND, static_cast<size_t>(TControle::mmoLog) + 1> FPorControle{};
  // Length in UTF-16 units of each line in mmoLog, oldest first.
  std::deque<int> FLinhasLog;
  std::function<void()> FAoFimSessao;
  std::function<void(HWND)> FAoAbrirCaixa;
  std::unique_ptr<TPonteMainThreadWin32> FPonte;  // last: goes first
};

}  // namespace spoolhub
