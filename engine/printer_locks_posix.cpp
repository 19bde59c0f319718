#include <locale>
#include <stdexcept>

#include "engine/printer_locks.h"

namespace spoolhub {
namespace {

// Lone bytes of invalid UTF-8 travel through the upper-casing as these
// code points, which no locale maps, and come back unchanged.
constexpr char32_t BYTE_INVALIDO = 0xDC00;

std::u32string DecodificarUtf8(const std::string& ATexto) {
  std::u32string saida;
  saida.reserve(ATexto.size());
  size_t i = 0;
  while (i < ATexto.size()) {
    const auto b = static_cast<unsigned char>(ATexto[i]);
    int extras = b < 0x80           ? 0
                 : (b >> 5) == 0x6  ? 1
                 : (b >> 4) == 0xE  ? 2
                 : (b >> 3) == 0x1E ? 3
                                    : -1;
    char32_t c = extras == 0 ? b : extras == 1 ? (b & 0x1F) : extras == 2 ? (b & 0x0F) : (b & 0x07);
    bool valido = extras >= 0 && i + extras < ATexto.size();
    for (int k = 1; valido && k <= extras; ++k) {
      const auto cont = static_cast<unsigned char>(ATexto[i + k]);
      if ((cont & 0xC0) != 0x80) valido = false;
      c = (c << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode count as invalid.
    static constexpr char32_t minimo[] = {0, 0x80, 0x800, 0x10000};
    if (valido && (c < minimo[extras] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
      valido = false;
    if (!valido) {
      saida.push_back(BYTE_INVALIDO + b);
      ++i;
    } else {
      saida.push_back(c);
      i += extras + 1;
    }
  }
  return saida;
}

std::string CodificarUtf8(const std::u32string& ATexto) {
  std::string saida;
  saida.reserve(ATexto.size());
  for (char32_t c : ATexto) {
    if (c >= BYTE_INVALIDO + 0x80 && c <= BYTE_INVALIDO + 0xFF) {
      saida.push_back(static_cast<char>(c - BYTE_INVALIDO));
    } else if (c < 0x80) {
      saida.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      saida.push_back(static_cast<char>(0xC0 | (c >> 6)));
      saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      saida.push_back(static_cast<char>(0xE0 | (c >> 12)));
      saida.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      saida.push_back(static_cast<char>(0xF0 | (c >> 18)));
      saida.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      saida.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return saida;
}

// True if the locale upper-cases letters beyond ASCII ("ç" to "Ç").
bool CaseiaAlemDoAscii(const std::locale& ALocale) {
  const auto& tipo = std::use_facet<std::ctype<wchar_t>>(ALocale);
  return tipo.toupper(L'\u00E7') == L'\u00C7';
}

// The user's locale as the environment names it, read once. The "C" locale
// (a process that never set one, or an environment without LANG) cases ASCII
// only, which would give "ção" and "ÇÃO" two locks: C.UTF-8 serves then.
const std::locale& LocaleUsuario() {
  static const std::locale* locale = [] {
    for (const char* nome : {"", "C.UTF-8", "C.utf8"}) {
      try {
        std::locale candidato(nome);
        if (CaseiaAlemDoAscii(candidato)) return new std::locale(candidato);
      } catch (const std::runtime_error&) {
        // Not installed here: try the next one.
      }
    }
    return new std::locale(std::locale::classic());
  }();
  return *locale;
}

}  // namespace

std::string ChaveImpressora(const std::string& ANomeImpressora) {
  const auto& tipo = std::use_facet<std::ctype<wchar_t>>(LocaleUsuario());
  std::u32string texto = DecodificarUtf8(ANomeImpressora);
  for (char32_t& c : texto) {
    if (c >= BYTE_INVALIDO && c <= BYTE_INVALIDO + 0xFF) continue;
    c = static_cast<char32_t>(tipo.toupper(static_cast<wchar_t>(c)));
  }
  return CodificarUtf8(texto);
}

}  // namespace spoolhub
