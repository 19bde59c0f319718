#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace spoolhub {

/// The program's icon in the notification area: shown and hidden on request,
/// its tooltip kept, added again when the shell restarts (TaskbarCreated); a
/// double click on it opens the window, and the right button gives a menu
/// with "Abrir" and "Fechar". The icon's messages arrive at the owner's
/// window, which passes them to Tratar. Main thread only.
class TBandejaWin32 {
 public:
  /// The icon AIcone (borrowed: the owner keeps it alive) reports to AJanela
  /// with AMensagem; a double click with any mouse button and the menu's
  /// "Abrir" run AAoAbrir, the menu's "Fechar" runs AAoFechar. Not shown
  /// until Mostrar.
  TBandejaWin32(HWND AJanela, UINT AMensagem, HICON AIcone, std::function<void()> AAoAbrir,
                std::function<void()> AAoFechar);
  /// Removes a shown icon, which the shell would otherwise keep until the
  /// mouse passes over it.
  ~TBandejaWin32();
  TBandejaWin32(const TBandejaWin32&) = delete;
  TBandejaWin32& operator=(const TBandejaWin32&) = delete;

  /// The notification area belongs to every Windows session.
  static bool Disponivel() { return true; }
  void Mostrar(bool AVisivel);
  /// The tooltip; longer than the shell allows, it is cut.
  void DefinirDica(const std::string& ADica);
  /// Shows AIcone (borrowed) from now on. False when the shown icon could not
  /// be changed.
  bool DefinirIcone(HICON AIcone);
  /// A balloon (a toast on Windows 10 and later) from the icon, AAviso with
  /// the warning sign; texts longer than the shell allows are cut. False when
  /// the icon is hidden or the shell refused it.
  bool Notificar(const std::string& ATitulo, const std::string& ATexto, bool AAviso);
  /// Handles AMsg if it is the icon's (its callback message or the shell's
  /// TaskbarCreated) and returns true; false leaves it to the window.
  bool Tratar(UINT AMsg, LPARAM ALParam);

 private:
  bool Atualizar(DWORD AOperacao);
  /// The menu at the mouse pointer; runs the chosen entry's handler.
  void MostrarMenu();

  HWND FJanela;
  UINT FMensagem;
  HICON FIcone;
  std::function<void()> FAoAbrir;
  std::function<void()> FAoFechar;
  UINT FMsgTaskbarCreated;
  bool FVisivel = false;
  std::wstring FDica;
};

}  // namespace spoolhub
