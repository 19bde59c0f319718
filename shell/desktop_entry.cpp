/*
 * Writes text for desktop entry files: CitarArgumentoExec builds one quoted Exec= argument and
 * EscaparValorDesktop one plain value. Both first pass the text through Validar, then apply
 * Escapar's string-value escapes; for Exec= the quoting comes first and the escapes go over the
 * quoted result.
 */
#include "shell/desktop_entry.h"

#include <stdexcept>

#include "base/utf8.h"

namespace spoolhub {
namespace {

// Steps one UTF-8 sequence at a time; a length of 0 from SequenciaUtf8 marks bytes that are not
// UTF-8.
void Validar(const std::string& ATexto) {
  for (std::size_t i = 0; i < ATexto.size();) {
    const unsigned char c = static_cast<unsigned char>(ATexto[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
      throw std::invalid_argument("caractere de controle não cabe numa entrada .desktop");
    }
    char32_t codigo;
    const std::size_t n = SequenciaUtf8(std::string_view(ATexto).substr(i), codigo);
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
      case '\\':
        r += "\\\\";
        break;
      case '\n':
        r += "\\n";
        break;
      case '\t':
        r += "\\t";
        break;
      case '\r':
        r += "\\r";
        break;
      // A leading blank would be taken for padding around the '='.
      case ' ':
        r += i == 0 ? "\\s" : " ";
        break;
      default:
        r += c;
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
    // % becomes %% so it is not read as a field code.
    if (c == '%') citado += '%';
    citado += c;
  }
  citado += '"';
  // Example: a"b is quoted to "a\"b", then Escapar doubles that backslash, giving "a\\"b".
  return Escapar(citado);
}

std::string EscaparValorDesktop(const std::string& AValor) {
  Validar(AValor);
  return Escapar(AValor);
}

}  // namespace spoolhub
