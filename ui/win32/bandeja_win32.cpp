#include "ui/win32/bandeja_win32.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <utility>

#include "base/texto_win32.h"

namespace spoolhub {
namespace {

constexpr UINT IdIconeBandeja = 1;
constexpr UINT IdAbrir = 1;
constexpr UINT IdFechar = 2;

// AOrigem into the fixed array ADestino, cut to fit, ended by a null.
template <size_t N>
void Copiar(wchar_t (&ADestino)[N], const std::wstring& AOrigem) {
  const size_t tamanho = std::min(AOrigem.size(), N - 1);
  std::wmemcpy(ADestino, AOrigem.c_str(), tamanho);
  ADestino[tamanho] = L'\0';
}

}  // namespace

TBandejaWin32::TBandejaWin32(HWND AJanela, UINT AMensagem, HICON AIcone,
                             std::function<void()> AAoAbrir, std::function<void()> AAoFechar)
    : FJanela(AJanela),
      FMensagem(AMensagem),
      FIcone(AIcone),
      FAoAbrir(std::move(AAoAbrir)),
      FAoFechar(std::move(AAoFechar)),
      FMsgTaskbarCreated(::RegisterWindowMessageW(L"TaskbarCreated")) {}

TBandejaWin32::~TBandejaWin32() { Mostrar(false); }

bool TBandejaWin32::Atualizar(DWORD AOperacao) {
  NOTIFYICONDATAW dados{};
  dados.cbSize = sizeof(dados);
  dados.hWnd = FJanela;
  dados.uID = IdIconeBandeja;
  dados.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  dados.uCallbackMessage = FMensagem;
  dados.hIcon = FIcone;
  Copiar(dados.szTip, FDica);
  if (::Shell_NotifyIconW(AOperacao, &dados)) return true;
  return AOperacao == NIM_ADD && ::Shell_NotifyIconW(NIM_MODIFY, &dados);
}

bool TBandejaWin32::DefinirIcone(HICON AIcone) {
  FIcone = AIcone;
  return !FVisivel || Atualizar(NIM_MODIFY);
}

bool TBandejaWin32::Notificar(const std::string& ATitulo, const std::string& ATexto, bool AAviso) {
  if (!FVisivel) return false;
  NOTIFYICONDATAW dados{};
  dados.cbSize = sizeof(dados);
  dados.hWnd = FJanela;
  dados.uID = IdIconeBandeja;
  dados.uFlags = NIF_INFO;
  dados.dwInfoFlags = AAviso ? NIIF_WARNING : NIIF_INFO;
  Copiar(dados.szInfoTitle, Utf16(ATitulo));
  Copiar(dados.szInfo, Utf16(ATexto));
  return ::Shell_NotifyIconW(NIM_MODIFY, &dados) != FALSE;
}

void TBandejaWin32::DefinirDica(const std::string& ADica) {
  FDica = Utf16(ADica);
  if (FVisivel) Atualizar(NIM_MODIFY);
}

void TBandejaWin32::Mostrar(bool AVisivel) {
  if (AVisivel == FVisivel) return;
  FVisivel = AVisivel;
  Atualizar(AVisivel ? NIM_ADD : NIM_DELETE);
}

bool TBandejaWin32::Tratar(UINT AMsg, LPARAM ALParam) {
  if (AMsg == FMsgTaskbarCreated && FMsgTaskbarCreated != 0) {
    // The shell restarted: a visible icon must be added again.
    if (FVisivel) Atualizar(NIM_ADD);
    return true;
  }
  if (AMsg != FMensagem) return false;
  switch (LOWORD(ALParam)) {
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      if (FAoAbrir) FAoAbrir();
      break;
    case WM_RBUTTONUP:
      MostrarMenu();
      break;
  }
  return true;
}

void TBandejaWin32::MostrarMenu() {
  HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) return;
  ::AppendMenuW(menu, MF_STRING, IdAbrir, L"Abrir");
  ::AppendMenuW(menu, MF_STRING, IdFechar, L"Fechar\tCtrl+F");
  ::SetMenuDefaultItem(menu, IdAbrir, FALSE);
  POINT ponto{};
  ::GetCursorPos(&ponto);
  // Without the foreground the menu would not close when the user clicks
  // elsewhere (TrackPopupMenu's documented remark).
  ::SetForegroundWindow(FJanela);
  const UINT escolha = static_cast<UINT>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN,
                       ponto.x, ponto.y, 0, FJanela, nullptr));
  ::PostMessageW(FJanela, WM_NULL, 0, 0);
  ::DestroyMenu(menu);
  if (escolha == IdAbrir && FAoAbrir) FAoAbrir();
  if (escolha == IdFechar && FAoFechar) FAoFechar();
}

}  // namespace spoolhub
