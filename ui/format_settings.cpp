#include "ui/format_settings.h"

#include <langinfo.h>
#include <locale.h>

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

TFormatSettings TFormatSettings::DoLocale() {
  TFormatSettings settings;
  // A locale object of our own: the process-wide locale is left alone.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return settings;
  settings.DateSeparator = SeparadorDoFormato(nl_langinfo_l(D_FMT, loc), settings.DateSeparator);
  settings.TimeSeparator = SeparadorDoFormato(nl_langinfo_l(T_FMT, loc), settings.TimeSeparator);
  freelocale(loc);
  return settings;
}

std::string FormatarDataHora(std::chrono::system_clock::time_point AMomento,
                             const TFormatSettings& AFormat) {
  const std::time_t t = std::chrono::system_clock::to_time_t(AMomento);
  std::tm local{};
  localtime_r(&t, &local);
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
