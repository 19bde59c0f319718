#include <windows.h>

#include <string_view>

#include "base/erro_sistema.h"
#include "base/texto_win32.h"
#include "base/utf8.h"
#include "engine/printer_locks.h"

namespace spoolhub {
namespace {

/// AUtf8, valid UTF-8, upper-cased by the user's locale.
std::string Maiusculas(const std::string& AUtf8) {
  if (AUtf8.empty()) return {};
  const std::wstring texto = Utf16(AUtf8);
  constexpr DWORD flags = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;
  const int tamanho =
      ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, texto.data(), static_cast<int>(texto.size()),
                      nullptr, 0, nullptr, nullptr, 0);
  std::wstring saida(static_cast<size_t>(tamanho), L'\0');
  if (tamanho <= 0 ||
      ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, texto.data(), static_cast<int>(texto.size()),
                      saida.data(), tamanho, nullptr, nullptr, 0) != tamanho)
    LancarErroSistema(static_cast<int>(::GetLastError()), "LCMapStringEx");
  return Utf8(saida);
}

}  // namespace

std::string ChaveImpressora(const std::string& ANomeImpressora) {
  // Runs of valid UTF-8 are cased; any other byte is kept where it stands.
  std::string chave;
  chave.reserve(ANomeImpressora.size());
  size_t inicio = 0, i = 0;
  while (i < ANomeImpressora.size()) {
    char32_t codigo;
    const size_t n = SequenciaUtf8(std::string_view(ANomeImpressora).substr(i), codigo);
    if (n > 0) {
      i += n;
      continue;
    }
    chave += Maiusculas(ANomeImpressora.substr(inicio, i - inicio));
    chave += ANomeImpressora[i];
    inicio = ++i;
  }
  chave += Maiusculas(ANomeImpressora.substr(inicio));
  return chave;
}

}  // namespace spoolhub
