#include <windows.h>

#include "base/executable_path.h"
#include "base/texto_win32.h"

namespace spoolhub {

std::string CaminhoExecutavel() {
  // The module name may exceed MAX_PATH under a long-path-aware system: grow
  // the buffer until the name fits (up to the 32767 units Windows allows).
  std::wstring caminho(MAX_PATH, L'\0');
  for (;;) {
    const DWORD tamanho =
        ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
    if (tamanho == 0) return {};
    if (tamanho < caminho.size()) {
      caminho.resize(tamanho);
      break;
    }
    if (caminho.size() >= 32768) return {};
    caminho.resize(caminho.size() * 2);
  }
  return Utf8(caminho);
}

std::string PastaExecutavel() {
  // Cut by hand: std::filesystem::path(std::string) would read the UTF-8 text
  // through the ANSI code page. A program in a drive's root gives "C:", which
  // joined with "\\name" is still the file in that root.
  const std::string caminho = CaminhoExecutavel();
  const std::size_t barra = caminho.find_last_of("\\/");
  return barra == std::string::npos ? std::string() : caminho.substr(0, barra);
}

}  // namespace spoolhub
