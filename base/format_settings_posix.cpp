#include <langinfo.h>
#include <locale.h>

#include "base/format_settings.h"

namespace spoolhub {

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

}  // namespace spoolhub
