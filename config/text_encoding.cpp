/*
 * Converts configuration bytes to UTF-8. DecodeIniBytes picks UTF-16 by its byte order mark;
 * otherwise it strips a UTF-8 mark and keeps each line as UTF-8 or converts it from ANSI.
 * ProblemaTexto finds the first control byte that shows the input is not text. CutToUtf16Units
 * keeps the longest whole-character prefix that fits a count of UTF-16 units.
 */
#include "config/text_encoding.h"

#include <cstdint>

#include "base/utf8.h"

namespace spoolhub {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 positions 0x80..0x9F; the undefined ones keep their C1 value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string Windows1252ToUtf8(std::string_view ABytes) {
  std::string out;
  // The reserve allows a quarter more bytes for multi-byte characters; exceeding it only costs a
  // reallocation.
  out.reserve(ABytes.size() + ABytes.size() / 4);
  for (const char c : ABytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0x9F) {
      AcrescentarUtf8(out, kWindows1252High[b - 0x80]);
    } else {
      // Bytes outside 0x80..0x9F map to the code point of the same value.
      AcrescentarUtf8(out, b);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::string_view ABytes, bool ABigEndian) {
  std::string out;
  out.reserve(ABytes.size());
  const std::size_t units = ABytes.size() / 2;  // an odd last byte is dropped
  auto unit_at = [&](std::size_t AIndex) -> char16_t {
    const auto first = static_cast<unsigned char>(ABytes[2 * AIndex]);
    const auto second = static_cast<unsigned char>(ABytes[2 * AIndex + 1]);
    return ABigEndian ? static_cast<char16_t>((first << 8) | second)
                      : static_cast<char16_t>((second << 8) | first);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = unit_at(i);
    // A high surrogate joins the next unit only if that unit is a low surrogate. For example,
    // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char16_t low = unit_at(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AcrescentarUtf8(out,
                        0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone surrogate of either kind, including a high one in the last unit, becomes U+FFFD.
    AcrescentarUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : char32_t(unit));
  }
  return out;
}

std::string DecodeIniBytes(std::string_view ABytes) {
  // A UTF-16 mark sends the rest of the file through Utf16ToUtf8 as a whole, without line checks.
  if (ABytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(ABytes.substr(2), false);
  if (ABytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(ABytes.substr(2), true);
  if (ABytes.starts_with("\xEF\xBB\xBF")) ABytes.remove_prefix(3);

  std::string out;
  out.reserve(ABytes.size());
  // Lines are split after each '\n', so each keeps its ending. A line is converted only if it is
  // not valid UTF-8, so a file mixing both encodings still reads.
  while (!ABytes.empty()) {
    const std::size_t end = ABytes.find('\n');
    const std::size_t length = end == std::string_view::npos ? ABytes.size() : end + 1;
    const std::string_view line = ABytes.substr(0, length);
    if (Utf8Valido(line)) {
      out += line;
    } else {
      out += AnsiToUtf8(line);
    }
    ABytes.remove_prefix(length);
  }
  return out;
}

std::string ProblemaTexto(std::string_view AText) {
  std::size_t linha = 1;
  for (const char c : AText) {
    const auto b = static_cast<unsigned char>(c);
    // The line is counted before the check, so a bad byte right after a '\n' is reported on the
    // new line.
    if (c == '\n') ++linha;
    // Tab, the line breaks, vertical tab, form feed and 0x1A pass; any other byte below 0x20 fails
    // with its hex value and line.
    if (b >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\x1A')
      continue;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string codigo = {kHex[b >> 4], kHex[b & 0xF]};
    return "o arquivo não é texto (byte de controle 0x" + codigo + " na linha " +
           std::to_string(linha) +
           "): salve-o como texto UTF-8 ou ANSI, ou UTF-16 com marca de ordem de bytes (BOM)";
  }
  return {};
}

std::string_view CutToUtf16Units(std::string_view AText, std::size_t AMaxUnits) {
  std::size_t bytes = 0;
  std::size_t units = 0;
  while (bytes < AText.size()) {
    char32_t code;
    std::size_t length = SequenciaUtf8(AText.substr(bytes), code);
    std::size_t needed = 1;
    // A stray byte counts as one unit, like a BMP character, while a code point from 0x10000 up
    // needs two.
    if (length == 0) {
      length = 1;  // not UTF-8: count the stray byte as one unit
    } else if (code >= 0x10000) {
      needed = 2;
    }
    // The cut never splits a character: with AMaxUnits 3, "ab" followed by a four-byte character
    // keeps only "ab", since 2 + 2 > 3.
    if (units + needed > AMaxUnits) break;
    units += needed;
    bytes += length;
  }
  return AText.substr(0, bytes);
}

}  // namespace spoolhub
