// The log's timestamp on Windows, checked against Windows' own formatting.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "base/format_settings.h"
#include "base/texto_win32.h"

namespace spoolhub {
namespace {

TEST(FormatSettingsWin32, SeparatorsAreThoseWindowsPutsBetweenTheUsersFields) {
  const TFormatSettings settings = TFormatSettings::DoLocale();
  SYSTEMTIME momento{};
  momento.wYear = 2025;
  momento.wMonth = 3;
  momento.wDay = 25;
  momento.wHour = 14;
  momento.wMinute = 7;
  momento.wSecond = 9;
  wchar_t texto[128];
  ASSERT_GT(::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &momento, nullptr, texto,
                              128, nullptr),
            0);
  const std::string data = Utf8(texto);
  ASSERT_GT(::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &momento, nullptr, texto, 128), 0);
  const std::string hora = Utf8(texto);
  EXPECT_NE(data.find("3" + settings.DateSeparator), std::string::npos) << data;
  EXPECT_NE(hora.find(settings.TimeSeparator + "07" + settings.TimeSeparator + "09"),
            std::string::npos)
      << hora;
}

TEST(FormatSettingsWin32, TimestampIsTheLocalTimeWindowsReports) {
  // Two readings of the clock around the conversion; one of them must match
  // (the second may tick over in between).
  SYSTEMTIME antes{};
  ::GetLocalTime(&antes);
  const std::string texto = FormatarDataHora(std::chrono::system_clock::now(), {"/", ":"});
  SYSTEMTIME depois{};
  ::GetLocalTime(&depois);
  auto formatar = [](const SYSTEMTIME& AHora) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04u %02u:%02u:%02u", AHora.wDay, AHora.wMonth,
                  AHora.wYear, AHora.wHour, AHora.wMinute, AHora.wSecond);
    return std::string(buffer);
  };
  EXPECT_TRUE(texto == formatar(antes) || texto == formatar(depois))
      << texto << " vs " << formatar(antes);
}

}  // namespace
}  // namespace spoolhub
