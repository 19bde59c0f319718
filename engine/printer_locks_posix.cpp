#include <locale>
#include <stdexcept>

#include "base/utf8.h"
#include "engine/printer_locks.h"

namespace spoolhub {
namespace {

// Lone bytes of invalid UTF-8 travel through the upper-casing as these
// code points, which no locale maps, and come back unchanged.
constexpr char32_t BYTE_INVALIDO = 0xDC00;

std::u32string DecodificarUtf8(std::string_view ATexto) {
  std::u32string saida;
  saida.reserve(ATexto.size());
  while (!ATexto.empty()) {
    char32_t codigo;
    std::size_t tamanho = SequenciaUtf8(ATexto, codigo);
    if (tamanho == 0) {
      codigo = BYTE_INVALIDO + static_cast<unsigned char>(ATexto[0]);
      tamanho = 1;
    }
    saida.push_back(codigo);
    ATexto.remove_prefix(tamanho);
  }
  return saida;
}

std::string CodificarUtf8(const std::u32string& ATexto) {
  std::string saida;
  saida.reserve(ATexto.size());
  for (char32_t c : ATexto) {
    if (c >= BYTE_INVALIDO + 0x80 && c <= BYTE_INVALIDO + 0xFF) {
      saida.push_back(static_cast<char>(c - BYTE_INVALIDO));
    } else {
      AcrescentarUtf8(saida, c);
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
