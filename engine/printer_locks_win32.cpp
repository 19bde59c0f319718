#include <windows.h>

#include <system_error>

#include "engine/printer_locks.h"
#include "base/texto_win32.h"

namespace spoolhub {
namespace {

/// The length of the valid UTF-8 sequence that starts at AInicio, or 0 when
/// the byte there does not start one.
size_t SequenciaValida(const std::string& ATexto, size_t AInicio) {
  const auto b = static_cast<unsigned char>(ATexto[AInicio]);
  if (b < 0x80) return 1;
  const size_t extras = (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 0;
  if (extras == 0 || AInicio + extras >= ATexto.size()) return 0;
  char32_t c = extras == 1 ? (b & 0x1F) : extras == 2 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k <= extras; ++k) {
    const auto cont = static_cast<unsigned char>(ATexto[AInicio + k]);
    if ((cont & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cont & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not UTF-8.
  static constexpr char32_t minimo[] = {0, 0x80, 0x800, 0x10000};
  if (c < minimo[extras] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return extras + 1;
}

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
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "LCMapStringEx");
  return Utf8(saida);
}

}  // namespace

std::string ChaveImpressora(const std::string& ANomeImpressora) {
  // Runs of valid UTF-8 are cased; any other byte is kept where it stands.
  std::string chave;
  chave.reserve(ANomeImpressora.size());
  size_t inicio = 0, i = 0;
  while (i < ANomeImpressora.size()) {
    const size_t n = SequenciaValida(ANomeImpressora, i);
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
