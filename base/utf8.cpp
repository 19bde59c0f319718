/*
 * Reads and writes UTF-8 one code point at a time. SequenciaUtf8 decodes the first sequence of a
 * view and returns 0 for anything not well-formed, Utf8Valido walks a whole view with it, and
 * AcrescentarUtf8 writes a code point as one to four bytes.
 */
#include "base/utf8.h"

namespace spoolhub {

std::size_t SequenciaUtf8(std::string_view ATexto, char32_t& ACodigo) {
  if (ATexto.empty()) return 0;
  // Cast to unsigned so bytes from 0x80 up compare as large values rather than negative chars.
  const auto b0 = static_cast<unsigned char>(ATexto[0]);
  if (b0 < 0x80) {
    ACodigo = b0;
    return 1;
  }
  std::size_t tamanho;
  char32_t codigo;
  char32_t minimo;
  // C0 and C1 can only begin overlong two-byte forms and F5 to FF would pass U+10FFFF, so those
  // lead bytes fall to the stray-byte case.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    tamanho = 2, codigo = b0 & 0x1F, minimo = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    tamanho = 3, codigo = b0 & 0x0F, minimo = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    tamanho = 4, codigo = b0 & 0x07, minimo = 0x10000;
  } else {
    return 0;
  }
  if (ATexto.size() < tamanho) return 0;
  for (std::size_t i = 1; i < tamanho; ++i) {
    const auto b = static_cast<unsigned char>(ATexto[i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    codigo = (codigo << 6) | (b & 0x3F);
  }
  // minimo rejects overlong forms, for example E0 80 80 decodes to 0, which is below 0x800.
  if (codigo < minimo || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF)) return 0;
  ACodigo = codigo;
  return tamanho;
}

void AcrescentarUtf8(std::string& ASaida, char32_t ACodigo) {
  if (ACodigo < 0x80) {
    ASaida += static_cast<char>(ACodigo);
  } else if (ACodigo < 0x800) {
    ASaida += static_cast<char>(0xC0 | (ACodigo >> 6));
    ASaida += static_cast<char>(0x80 | (ACodigo & 0x3F));
  } else if (ACodigo < 0x10000) {
    ASaida += static_cast<char>(0xE0 | (ACodigo >> 12));
    ASaida += static_cast<char>(0x80 | ((ACodigo >> 6) & 0x3F));
    ASaida += static_cast<char>(0x80 | (ACodigo & 0x3F));
  } else {
    ASaida += static_cast<char>(0xF0 | (ACodigo >> 18));
    ASaida += static_cast<char>(0x80 | ((ACodigo >> 12) & 0x3F));
    ASaida += static_cast<char>(0x80 | ((ACodigo >> 6) & 0x3F));
    ASaida += static_cast<char>(0x80 | (ACodigo & 0x3F));
  }
}

bool Utf8Valido(std::string_view ATexto) {
  while (!ATexto.empty()) {
    char32_t codigo;
    const std::size_t tamanho = SequenciaUtf8(ATexto, codigo);
    // Stops at the first bad sequence, so an invalid byte anywhere makes the whole text invalid.
    if (tamanho == 0) return false;
    ATexto.remove_prefix(tamanho);
  }
  return true;
}

}  // namespace spoolhub
