#include "shell/desktop_entry.h"

#include <stdexcept>

namespace spoolhub {
namespace {

// Length of the UTF-8 sequence that starts at AIndex, or 0 if it is invalid
// (truncated, overlong, a surrogate or beyond U+10FFFF).
std::size_t TamanhoUtf8(const std::string& ATexto, std::size_t AIndex) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(ATexto[i]); };
  const unsigned char c = byte(AIndex);
  std::size_t n;
  char32_t valor;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    valor = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    valor = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    valor = c & 0x07;
  } else {
    return 0;
  }
  if (AIndex + n > ATexto.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(AIndex + i) & 0xC0) != 0x80) return 0;
    valor = (valor << 6) | (byte(AIndex + i) & 0x3F);
  }
  static constexpr char32_t kMinimo[] = {0, 0, 0x80, 0x800, 0x10000};
  if (valor < kMinimo[n] || valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF)) return 0;
  return n;
}

void Validar(const std::string& ATexto) {
  for (std::size_t i = 0; i < ATexto.size();) {
    const unsigned char c = static_cast<unsigned char>(ATexto[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
      throw std::invalid_argument("caractere de controle não cabe numa entrada .desktop");
    }
    const std::size_t n = TamanhoUtf8(ATexto, i);
    if (n == 0) throw std::invalid_argument("texto que não é UTF-8 não cabe numa entrada .desktop");
    i += n;
  }
}

// The string-value escapes of the desktop entry format.
std::string Escapar(const std::string& AValor) {
  std::string r;
  r.reserve(AValor.size() + 8);
  for (std::size_t i = 0; i < AValor.size(); ++i) {
    const char c = AValor[i];
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      case '\r': r += "\\r"; break;
      // A leading blank would be taken for padding around the '='.
      case ' ': r += i == 0 ? "\\s" : " "; break;
      default: r += c;
    }
  }
  return r;
}

}  // namespace

std::string CitarArgumentoExec(const std::string& AArg) {
  Validar(AArg);
  std::string citado = "\"";
  for (const char c : AArg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') citado += '\\';
    if (c == '%') citado += '%';
    citado += c;
  }
  citado += '"';
  return Escapar(citado);
}

std::string EscaparValorDesktop(const std::string& AValor) {
  Validar(AValor);
  return Escapar(AValor);
}

}  // namespace spoolhub
