#include "base/format_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace spoolhub {
namespace {

std::chrono::system_clock::time_point Local(int AAno, int AMes, int ADia, int AHora, int AMin,
                                            int ASeg) {
  std::tm tm{};
  tm.tm_year = AAno - 1900;
  tm.tm_mon = AMes - 1;
  tm.tm_mday = ADia;
  tm.tm_hour = AHora;
  tm.tm_min = AMin;
  tm.tm_sec = ASeg;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST(SeparadorDoFormato, TakesTheTextBetweenTheFirstTwoFields) {
  struct TCaso {
    const char* Formato;
    const char* Esperado;
  } casos[] = {
      {"%d.%m.%Y", "."},   {"%d/%m/%Y", "/"},    {"%m/%d/%y", "/"},    {"%D", "/"},
      {"%F", "-"},         {"%Y-%m-%d", "-"},    {"%Y. %m. %d.", "."}, {"%e.%m.%Y", "."},
      {"%-d.%-m.%Y", "."}, {"%Od/%Om/%EY", "/"}, {"%T", ":"},          {"%H:%M:%S", ":"},
      {"%H.%M.%S", "."},   {"%R", ":"},          {"%r", ":"},          {"%H%M%S", "#"},
      {"", "#"},           {"%x", "#"},          {"%d  %m", "#"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(SeparadorDoFormato(caso.Formato, "#"), caso.Esperado) << caso.Formato;
  }
}

// Windows pictures as the regional settings of Windows give them.
TEST(SeparadorDoFormatoWindows, TakesTheLiteralTextAfterTheFirstField) {
  struct TCaso {
    const char* Formato;
    const char* Campos;
    const char* Esperado;
  } casos[] = {
      {"dd/MM/yyyy", "dMy", "/"},
      {"d.M.yyyy", "dMy", "."},
      {"yyyy-MM-dd", "dMy", "-"},
      {"yyyy. MM. dd.", "dMy", "."},
      {"yyyy'-'MM'-'dd", "dMy", "-"},
      {"dd' de 'MM", "dMy", "de"},
      {"g yyyy/M/d", "dMy", "/"},
      {"ddMMyyyy", "dMy", "#"},
      {"HH:mm:ss", "hHms", ":"},
      {"H.mm.ss", "hHms", "."},
      {"h:mm:ss tt", "hHms", ":"},
      {"tt hh:mm:ss", "hHms", ":"},
      {"HH' h 'mm", "hHms", "h"},
      {"HH''mm", "hHms", "'"},
      {"HHmmss", "hHms", "#"},
      {"", "hHms", "#"},
      {"HH", "hHms", "#"},
      {"HH  mm", "hHms", "#"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(SeparadorDoFormatoWindows(caso.Formato, caso.Campos, "#"), caso.Esperado)
        << caso.Formato;
  }
}

TEST(FormatarDataHora, PadsEveryFieldAndUsesTheSeparators) {
  const TFormatSettings barra{"/", ":"};
  const TFormatSettings ponto{".", ":"};
  EXPECT_EQ(FormatarDataHora(Local(2025, 3, 5, 14, 7, 9), barra), "05/03/2025 14:07:09");
  EXPECT_EQ(FormatarDataHora(Local(2025, 3, 5, 14, 7, 9), ponto), "05.03.2025 14:07:09");
  EXPECT_EQ(FormatarDataHora(Local(2024, 12, 31, 0, 0, 0), barra), "31/12/2024 00:00:00");
  EXPECT_EQ(FormatarDataHora(Local(2025, 1, 1, 23, 59, 59), TFormatSettings{"-", "."}),
            "01-01-2025 23.59.59");
}

#ifndef _WIN32
// The locales come from localedef at build time (SPOOLHUB_TEST_LOCPATH), so
// this reads a real locale's formats without touching the system's.
class LocaleDoUsuario : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* antigo = std::getenv("LC_ALL");
    FAntigo = antigo ? antigo : "";
    FHavia = antigo != nullptr;
    setenv("LOCPATH", SPOOLHUB_TEST_LOCPATH, 1);
  }
  void TearDown() override {
    unsetenv("LOCPATH");
    if (FHavia) {
      setenv("LC_ALL", FAntigo.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  std::string FAntigo;
  bool FHavia = false;
};

TEST_F(LocaleDoUsuario, ReadsTheSeparatorsOfTheLocale) {
  struct TCaso {
    const char* Locale;
    const char* Data;
    const char* Hora;
  } casos[] = {
      {"de_DE.UTF-8", ".", ":"},
      {"pt_BR.UTF-8", "/", ":"},
      {"C", "/", ":"},
      {"xx_NONE.UTF-8", "/", ":"},  // missing locale: the defaults
  };
  for (const auto& caso : casos) {
    setenv("LC_ALL", caso.Locale, 1);
    const TFormatSettings settings = TFormatSettings::DoLocale();
    EXPECT_EQ(settings.DateSeparator, caso.Data) << caso.Locale;
    EXPECT_EQ(settings.TimeSeparator, caso.Hora) << caso.Locale;
  }
}

TEST_F(LocaleDoUsuario, LogLineUnderAGermanLocale) {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(LinhaLog(Local(2025, 3, 5, 14, 7, 9), TFormatSettings::DoLocale(),
                     "[Porta 9100] Cliente conectado"),
            "05.03.2025 14:07:09 - [Porta 9100] Cliente conectado");
}

#endif  // the user's locale through the environment: POSIX only

}  // namespace
}  // namespace spoolhub
