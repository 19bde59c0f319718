/*
 * Tests how configuration bytes are decoded to UTF-8, how malformed UTF-8 is rejected, and how
 * text is cut by its UTF-16 length. Utf16Bytes builds UTF-16 input, and a table of named cases
 * runs through DecodeIniBytes. Each case checks the expected text and that the output is valid
 * UTF-8, with the case name tagging any failure.
 */
#include "base/utf8.h"
#include "config/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace spoolhub {
namespace {

// Writes each code unit as two bytes, high byte first when ABigEndian, so the mark 0xFEFF gives FE
// FF big-endian and FF FE little-endian.
std::string Utf16Bytes(std::u16string_view AText, bool ABigEndian, bool AWithMark = true) {
  std::string bytes;
  auto add = [&](char16_t AUnit) {
    const char high = static_cast<char>(AUnit >> 8);
    const char low = static_cast<char>(AUnit & 0xFF);
    bytes += ABigEndian ? high : low;
    bytes += ABigEndian ? low : high;
  };
  if (AWithMark) add(0xFEFF);
  for (const char16_t unit : AText) add(unit);
  return bytes;
}

struct TDecodeCase {
  const char* FName;
  std::string FBytes;
  std::string FExpected;
};

TEST(DecodeIniBytes, GivesUtf8ForEveryFormAWindowsInstallationWrites) {
  const TDecodeCase cases[] = {
      {"plain ascii", "[Geral]\r\nA=1\r\n", "[Geral]\r\nA=1\r\n"},
      {"utf-8 kept", "Descricao=Descrição\n", "Descricao=Descrição\n"},
      {"utf-8 mark dropped", "\xEF\xBB\xBF[Geral]\n", "[Geral]\n"},
      {"windows-1252", "Descricao=Descri\xE7\xE3o \x80\x96\x93\n", "Descricao=Descrição €–“\n"},
      {"windows-1252 undefined byte", "A=\x81\n", "A=\u0081\n"},
      {"per line: utf-8 line then 1252 line", "A=ção\nB=\xE7\xE3o\n", "A=ção\nB=ção\n"},
      {"overlong utf-8 is 1252", "A=\xC0\xAF\n", "A=À¯\n"},
      {"utf-16 le", Utf16Bytes(u"[Geral]\r\nD=Cozinha ção\r\n", false),
       "[Geral]\r\nD=Cozinha ção\r\n"},
      {"utf-16 be", Utf16Bytes(u"D=Descrição", true), "D=Descrição"},
      {"utf-16 surrogate pair", Utf16Bytes(u"D=\U0001F5A8", false), "D=\U0001F5A8"},
      {"utf-16 lone surrogate", Utf16Bytes(std::u16string(u"D=") + char16_t(0xD800), false),
       "D=\uFFFD"},
      {"utf-16 odd last byte dropped", Utf16Bytes(u"A", false) + "x", "A"},
  };
  for (const TDecodeCase& c : cases) {
    EXPECT_EQ(DecodeIniBytes(c.FBytes), c.FExpected) << c.FName;
    // Checked on every output, including the Windows-1252 and U+FFFD cases, since decoding never
    // fails and must still yield valid UTF-8.
    EXPECT_TRUE(Utf8Valido(DecodeIniBytes(c.FBytes))) << c.FName;
  }
}

TEST(IsValidUtf8, RejectsMalformedSequences) {
  EXPECT_TRUE(Utf8Valido("ção \U0001F5A8"));
  // Covers a lone continuation byte, a truncated lead byte, an overlong form, an encoded
  // surrogate, a value past U+10FFFF, a byte UTF-8 never uses, and a lead byte followed by a
  // non-continuation byte.
  for (const std::string_view bad :
       {"\x80", "\xC3", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xC3\x28"}) {
    EXPECT_FALSE(Utf8Valido(bad)) << testing::PrintToString(std::string(bad));
  }
}

TEST(CutToUtf16Units, CountsUtf16UnitsAndNeverSplitsACharacter) {
  EXPECT_EQ(CutToUtf16Units("abcdef", 4), "abcd");
  EXPECT_EQ(CutToUtf16Units("çãoç", 3), "ção");
  // U+1F5A8 takes two UTF-16 units, so "a" plus it fills exactly 3; with a limit of 2 the
  // character cannot fit whole and only "a" remains.
  EXPECT_EQ(CutToUtf16Units("a\U0001F5A8b", 3), "a\U0001F5A8");
  EXPECT_EQ(CutToUtf16Units("a\U0001F5A8b", 2), "a");
  EXPECT_EQ(CutToUtf16Units("short", 2047), "short");
}

}  // namespace
}  // namespace spoolhub
