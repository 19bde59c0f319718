#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace spoolhub {

/// The program's icon in the notification area: shown and hidden on request,
/// its tooltip kept, added again when the shell restarts (TaskbarCreated), and
/// a double click on it handed to the owner. The icon's messages arrive at the
/// owner's window, which passes them to Tratar. Main thread only.
class TBandejaWin32 {
 public:
  /// The icon AIcone (borrowed: the owner keeps it alive) reports to AJanela
  /// with AMensagem; a double click with any mouse button runs AAoDuploClique.
  /// Not shown until Mostrar.
  TBandejaWin32(HWND AJanela, UINT AMensagem, HICON AIcone, std::function<void()> AAoDuploClique);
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
  /// Handles AMsg if it is the icon's (its callback message or the shell's
  /// TaskbarCreated) and returns true; false leaves it to the window.
  bool Tratar(UINT AMsg, LPARAM ALParam);

 private:
  void Atualizar(DWORD AOperacao);

  HWND FJanela;
  UINT FMensagem;
  HICON FIcone;
  std::function<void()> FAoDuploClique;
  UINT FMsgTaskbarCreated;
  bool FVisivel = false;
  std::wstring FDica;
};

}  // namespace spoolhub
