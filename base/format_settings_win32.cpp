#include <windows.h>

#include "base/format_settings.h"
#include "base/texto_win32.h"

namespace spoolhub {
namespace {

// The user's picture for ATipo ("dd/MM/yyyy", "HH:mm:ss"), or empty.
std::string FormatoDoUsuario(LCTYPE ATipo) {
  wchar_t formato[128];
  const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, ATipo, formato, 128);
  return n > 1 ? Utf8(std::wstring_view(formato, static_cast<std::size_t>(n - 1))) : std::string();
}

}  // namespace

TFormatSettings TFormatSettings::DoLocale() {
  // The separators as the user's own formats use them; the older
  // LOCALE_SDATE / LOCALE_STIME values are deprecated and may disagree.
  TFormatSettings settings;
  settings.DateSeparator =
      SeparadorDoFormatoWindows(FormatoDoUsuario(LOCALE_SSHORTDATE), "dMy", settings.DateSeparator);
  settings.TimeSeparator = SeparadorDoFormatoWindows(FormatoDoUsuario(LOCALE_STIMEFORMAT), "hHms",
                                                     settings.TimeSeparator);
  return settings;
}

}  // namespace spoolhub
