#pragma once

#include <chrono>
#include <string>

namespace spoolhub {

/// The user's date and time separators, as the log's timestamp uses them.
struct TFormatSettings {
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";

  /// Reads the separators of the user's locale: on Windows from the user's
  /// short date and time formats, elsewhere from the LC_TIME locale
  /// (environment rules: LC_ALL, LC_TIME, LANG). Falls back to "/" and ":"
  /// where the locale is missing or its formats name no separator.
  static TFormatSettings DoLocale();
};

/// The separator that a strftime-style format places after its first field:
/// "%d.%m.%Y" gives ".", "%T" gives ":". Blanks around it are dropped. Returns
/// ADefault when the format has no literal text between its first two fields.
std::string SeparadorDoFormato(const std::string& AFormato, const std::string& ADefault);

/// The separator that a Windows date or time picture places after its first
/// field, the fields being the letters of ACampos ("dMy" for dates, "hHms" for
/// times): "dd.MM.yyyy" gives ".", "h:mm:ss tt" gives ":", "yyyy'-'MM'-'dd"
/// gives "-". Blanks around it are dropped. Returns ADefault when the picture
/// has no literal text between two such fields.
std::string SeparadorDoFormatoWindows(const std::string& AFormato, const std::string& ACampos,
                                      const std::string& ADefault);

/// "dd/mm/yyyy hh:nn:ss" for the local time of AMomento, with the separators of
/// AFormat in place of "/" and ":".
std::string FormatarDataHora(std::chrono::system_clock::time_point AMomento,
                             const TFormatSettings& AFormat);

/// One line of the activity log: the timestamp of AMomento, " - ", AMsg.
std::string LinhaLog(std::chrono::system_clock::time_point AMomento, const TFormatSettings& AFormat,
                     const std::string& AMsg);

}  // namespace spoolhub
