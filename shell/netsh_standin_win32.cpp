// Test stand-in for netsh.exe: records the argument string it was given in
// netsh-chamada.<n>.txt beside itself (UTF-8, n counting from 0), holds while
// netsh.segurar exists until netsh.soltar appears (announcing itself with
// netsh.segurando), and exits with the number in netsh.status (0 without it).
#include <windows.h>

#include <fstream>
#include <string>

#include "base/executable_path.h"
#include "base/texto_win32.h"

namespace {

std::wstring PastaPropria() { return spoolhub::Utf16(spoolhub::PastaExecutavel()) + L"\\"; }

bool Existe(const std::wstring& ACaminho) {
  return ::GetFileAttributesW(ACaminho.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What follows the program's own name on the command line, as the caller
// passed it.
std::wstring Argumentos() {
  const wchar_t* linha = ::GetCommandLineW();
  if (*linha == L'"') {
    ++linha;
    while (*linha != L'\0' && *linha != L'"') ++linha;
    if (*linha == L'"') ++linha;
  } else {
    while (*linha != L'\0' && *linha != L' ' && *linha != L'\t') ++linha;
  }
  while (*linha == L' ' || *linha == L'\t') ++linha;
  return linha;
}

}  // namespace

int main() {
  const std::wstring pasta = PastaPropria();
  int n = 0;
  while (Existe(pasta + L"netsh-chamada." + std::to_wstring(n) + L".txt")) ++n;
  std::ofstream((pasta + L"netsh-chamada." + std::to_wstring(n) + L".txt").c_str(),
                std::ios::binary)
      << spoolhub::Utf8(Argumentos());

  if (Existe(pasta + L"netsh.segurar")) {
    std::ofstream((pasta + L"netsh.segurando").c_str(), std::ios::binary).put('\n');
    for (int i = 0; i < 2000 && !Existe(pasta + L"netsh.soltar"); ++i) ::Sleep(10);
  }
  unsigned long codigo = 0;
  std::ifstream status((pasta + L"netsh.status").c_str());
  if (status) status >> codigo;
  ::ExitProcess(static_cast<UINT>(codigo));
}
