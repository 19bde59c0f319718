// Looks into another program's top-level window from outside, as the Windows
// tests under Wine need it: they see the program only through its window.
//
//   spoolhub_test_janela texto TITLE    prints, for each control of the
//                                       window titled TITLE, a line "## CLASS"
//                                       and then the control's text (UTF-8)
//   spoolhub_test_janela visivel TITLE  exit status 0 when that window is
//                                       visible, 1 when hidden, 2 when absent
//   spoolhub_test_janela retangulo TITLE CLASS
//                                       prints "LEFT TOP WIDTH HEIGHT" in
//                                       screen pixels of the window's first
//                                       control of that class (for clicks)
//   spoolhub_test_janela fechar TITLE   asks that window to close (WM_CLOSE),
//                                       as its close box would
//   spoolhub_test_janela perfil FILE SECTION KEY
//                                       prints the value the Windows profile
//                                       functions read from the INI file FILE
//                                       (GetPrivateProfileStringW), in UTF-8
//
// Hidden windows are found as well: the program starts with its window hidden.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "base/texto_win32.h"

namespace {

/// One UTF-16 text as UTF-8, line ends as "\n".
std::string ParaUtf8(std::wstring ATexto) {
  std::erase(ATexto, L'\r');
  return spoolhub::Utf8(ATexto);
}

std::wstring TextoDe(HWND AJanela) {
  // WM_GETTEXT, unlike GetWindowText, reaches an edit control of another
  // process; a bounded wait, so a hung program fails the test instead.
  DWORD_PTR tamanho = 0;
  if (!::SendMessageTimeoutW(AJanela, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &tamanho))
    return {};
  std::wstring texto(tamanho + 1, L'\0');
  DWORD_PTR copiados = 0;
  if (!::SendMessageTimeoutW(AJanela, WM_GETTEXT, texto.size(),
                             reinterpret_cast<LPARAM>(texto.data()), SMTO_ABORTIFHUNG, 5000,
                             &copiados)) {
    return {};
  }
  texto.resize(copiados);
  return texto;
}

/// The search of the command "retangulo".
struct TBusca {
  const wchar_t* Classe;
  HWND Achado;
};

BOOL CALLBACK BuscarClasse(HWND AControle, LPARAM ABusca) {
  auto* busca = reinterpret_cast<TBusca*>(ABusca);
  wchar_t classe[256] = {};
  ::GetClassNameW(AControle, classe, 256);
  if (::lstrcmpiW(classe, busca->Classe) != 0) return TRUE;
  busca->Achado = AControle;
  return FALSE;
}

BOOL CALLBACK ImprimirControle(HWND AControle, LPARAM) {
  wchar_t classe[256] = {};
  ::GetClassNameW(AControle, classe, 256);
  const std::string texto = ParaUtf8(TextoDe(AControle));
  std::printf("## %s\n%s%s", ParaUtf8(classe).c_str(), texto.c_str(),
              texto.empty() || texto.back() == '\n' ? "" : "\n");
  return TRUE;
}

}  // namespace

int main() {
  // "\n" as written: the scripts that read this are POSIX shell.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  int quantos = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &quantos);
  if (args == nullptr || quantos < 3) {
    std::fprintf(stderr,
                 "usage: spoolhub_test_janela texto|visivel|fechar|retangulo TITLE [CLASS]\n"
                 "       spoolhub_test_janela perfil FILE SECTION KEY\n");
    return 3;
  }
  const std::wstring comando = args[1];
  if (comando == L"perfil" && quantos == 5) {
    wchar_t valor[2048] = {};
    ::GetPrivateProfileStringW(args[3], args[4], L"", valor, 2048, args[2]);
    std::printf("%s\n", ParaUtf8(valor).c_str());
    return 0;
  }
  HWND janela = ::FindWindowW(nullptr, args[2]);
  if (comando == L"visivel") {
    if (janela == nullptr) return 2;
    return ::IsWindowVisible(janela) ? 0 : 1;
  }
  if (comando == L"fechar") {
    return janela != nullptr && ::PostMessageW(janela, WM_CLOSE, 0, 0) ? 0 : 2;
  }
  if (comando == L"texto") {
    if (janela == nullptr) {
      std::fprintf(stderr, "spoolhub_test_janela: no window \"%s\"\n", ParaUtf8(args[2]).c_str());
      return 2;
    }
    ::EnumChildWindows(janela, ImprimirControle, 0);
    std::fflush(stdout);
    return 0;
  }
  if (comando == L"retangulo" && quantos == 4) {
    TBusca busca{args[3], nullptr};
    if (janela != nullptr)
      ::EnumChildWindows(janela, BuscarClasse, reinterpret_cast<LPARAM>(&busca));
    RECT r{};
    if (busca.Achado == nullptr || !::GetWindowRect(busca.Achado, &r)) return 2;
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  std::fprintf(stderr, "spoolhub_test_janela: unknown command\n");
  return 3;
}
