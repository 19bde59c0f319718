#include "base/format_settings.h"

#include <cstdio>
#include <ctime>
#include <string_view>

namespace spoolhub {
namespace {

// Spells out the composite conversions so that their separators can be seen.
std::string Expandir(const std::string& AFormato) {
  std::string out;
  for (size_t i = 0; i < AFormato.size(); ++i) {
    if (AFormato[i] != '%' || i + 1 >= AFormato.size()) {
      out += AFormato[i];
      continue;
    }
    const char c = AFormato[++i];
    switch (c) {
      case 'D':
        out += "%m/%d/%y";
        break;
      case 'F':
        out += "%Y-%m-%d";
        break;
      case 'T':
        out += "%H:%M:%S";
        break;
      case 'R':
        out += "%H:%M";
        break;
      case 'r':
        out += "%I:%M:%S %p";
        break;
      default:
        out += '%';
        out += c;
        break;
    }
  }
  return out;
}

// Index just past the conversion that starts at APos (a '%').
size_t FimDaConversao(const std::string& AFormato, size_t APos) {
  size_t i = APos + 1;
  // glibc flags, field width and the E/O modifiers come before the letter.
  while (i < AFormato.size() &&
         std::string_view("_-0^#EO0123456789").find(AFormato[i]) != std::string_view::npos) {
    ++i;
  }
  return i < AFormato.size() ? i + 1 : i;
}

std::string Aparar(const std::string& AText) {
  const auto first = AText.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = AText.find_last_not_of(' ');
  return AText.substr(first, last - first + 1);
}

}  // namespace

std::string SeparadorDoFormato(const std::string& AFormato, const std::string& ADefault) {
  const std::string formato = Expandir(AFormato);
  const size_t inicio = formato.find('%');
  if (inicio == std::string::npos) return ADefault;
  const size_t depois = FimDaConversao(formato, inicio);
  const size_t proxima = formato.find('%', depois);
  if (proxima == std::string::npos) return ADefault;
  std::string separador = Aparar(formato.substr(depois, proxima - depois));
  return separador.empty() ? ADefault : separador;
}

std::string SeparadorDoFormatoWindows(const std::string& AFormato, const std::string& ACampos,
                                      const std::string& ADefault) {
  // A picture is field letters ("dd", "MM", "HH"...), literal characters and
  // literal text in single quotes ('' being one quote, quoted or not). Letters that are not
  // fields of ACampos (the AM/PM mark "tt", the era "g") count as literal here.
  enum { kAntes, kNoCampo, kDepois } estado = kAntes;
  std::string separador;
  bool citado = false;
  for (std::size_t i = 0; i < AFormato.size(); ++i) {
    const char c = AFormato[i];
    if (c == '\'') {
      if (i + 1 < AFormato.size() && AFormato[i + 1] == '\'') {
        if (estado == kNoCampo) estado = kDepois;
        if (estado == kDepois) separador += '\'';
        ++i;
      } else {
        citado = !citado;
        if (estado == kNoCampo) estado = kDepois;
      }
      continue;
    }
    const bool campo = !citado && ACampos.find(c) != std::string::npos;
    if (estado == kAntes) {
      if (campo) estado = kNoCampo;
    } else if (estado == kNoCampo) {
      if (campo) continue;
      estado = kDepois;
      separador += c;
    } else if (campo) {
      separador = Aparar(separador);
      return separador.empty() ? ADefault : separador;
    } else {
      separador += c;
    }
  }
  return ADefault;
}

std::string FormatarDataHora(std::chrono::system_clock::time_point AMomento,
                             const TFormatSettings& AFormat) {
  const std::time_t t = std::chrono::system_clock::to_time_t(AMomento);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char data[16];
  char hora[16];
  std::snprintf(data, sizeof data, "%02d", local.tm_mday);
  std::string out = data;
  std::snprintf(data, sizeof data, "%02d", local.tm_mon + 1);
  out += AFormat.DateSeparator + data;
  std::snprintf(data, sizeof data, "%04d", local.tm_year + 1900);
  out += AFormat.DateSeparator + data + " ";
  std::snprintf(hora, sizeof hora, "%02d", local.tm_hour);
  out += hora;
  std::snprintf(hora, sizeof hora, "%02d", local.tm_min);
  out += AFormat.TimeSeparator + hora;
  std::snprintf(hora, sizeof hora, "%02d", local.tm_sec);
  out += AFormat.TimeSeparator + hora;
  return out;
}

std::string LinhaLog(std::chrono::system_clock::time_point AMomento, const TFormatSettings& AFormat,
                     const std::string& AMsg) {
  return FormatarDataHora(AMomento, AFormat) + " - " + AMsg;
}

}  // namespace spoolhub
