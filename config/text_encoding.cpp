#include "config/text_encoding.h"

#include <cstdint>

namespace spoolhub {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& AOut, char32_t ACode) {
  if (ACode < 0x80) {
    AOut += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AOut += static_cast<char>(0xC0 | (ACode >> 6));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AOut += static_cast<char>(0xE0 | (ACode >> 12));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AOut += static_cast<char>(0xF0 | (ACode >> 18));
    AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

// Length in bytes of the well-formed UTF-8 sequence at the start of AText, or 0
// if it is not one. Stores the code point in ACode.
std::size_t Utf8SequenceAt(std::string_view AText, char32_t& ACode) {
  if (AText.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(AText[0]);
  if (b0 < 0x80) {
    ACode = b0;
    return 1;
  }
  std::size_t length;
  char32_t code;
  char32_t minimum;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, code = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, code = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, code = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (AText.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(AText[i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  ACode = code;
  return length;
}

// Windows-1252 positions 0x80..0x9F; the undefined ones keep their C1 value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

bool IsValidUtf8(std::string_view ABytes) {
  while (!ABytes.empty()) {
    char32_t code;
    const std::size_t length = Utf8SequenceAt(ABytes, code);
    if (length == 0) return false;
    ABytes.remove_prefix(length);
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view ABytes) {
  std::string out;
  out.reserve(ABytes.size() + ABytes.size() / 4);
  for (const char c : ABytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0x9F) {
      AppendUtf8(out, kWindows1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);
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
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char16_t low = unit_at(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : char32_t(unit));
  }
  return out;
}

std::string DecodeIniBytes(std::string_view ABytes) {
  if (ABytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(ABytes.substr(2), false);
  if (ABytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(ABytes.substr(2), true);
  if (ABytes.starts_with("\xEF\xBB\xBF")) ABytes.remove_prefix(3);

  std::string out;
  out.reserve(ABytes.size());
  while (!ABytes.empty()) {
    const std::size_t end = ABytes.find('\n');
    const std::size_t length = end == std::string_view::npos ? ABytes.size() : end + 1;
    const std::string_view line = ABytes.substr(0, length);
    if (IsValidUtf8(line)) {
      out += line;
    } else {
      out += Windows1252ToUtf8(line);
    }
    ABytes.remove_prefix(length);
  }
  return out;
}

std::string_view CutToUtf16Units(std::string_view AText, std::size_t AMaxUnits) {
  std::size_t bytes = 0;
  std::size_t units = 0;
  while (bytes < AText.size()) {
    char32_t code;
    std::size_t length = Utf8SequenceAt(AText.substr(bytes), code);
    std::size_t needed = 1;
    if (length == 0) {
      length = 1;  // not UTF-8: count the stray byte as one unit
    } else if (code >= 0x10000) {
      needed = 2;
    }
    if (units + needed > AMaxUnits) break;
    units += needed;
    bytes += length;
  }
  return AText.substr(0, bytes);
}

}  // namespace spoolhub
