// libFuzzer target for the INI reader and, through it, the writer: any bytes
// must parse; every value read must be valid UTF-8 within the 2047-unit limit;
// every value read must survive a write and a second read unchanged (apart from
// the line breaks and NULs that the writer replaces); a file edited in place
// keeps its sections and every key not written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "config/ini_file.h"
#include "config/text_encoding.h"

namespace {

using spoolhub::TIniReader;
using spoolhub::TIniWriter;

void Check(bool ACondition) {
  if (!ACondition) std::abort();
}

void CheckText(const std::string& AText) {
  Check(spoolhub::Utf8Valido(AText));
  Check(spoolhub::CutToUtf16Units(AText, TIniReader::kMaxValueUnits).size() == AText.size());
}

bool HasLineBreakOrNul(std::string_view AText) {
  return AText.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const TIniReader ini(std::string_view(reinterpret_cast<const char*>(AData), ASize));

  const char* const keys[] = {
      "Porta", "NomeImpressora", "Descricao", "Ativo", "IniciarWindows", "K", ""};
  TIniWriter writer;
  struct TExpected {
    std::string FSection;
    std::string FKey;
    std::string FValue;
  };
  std::vector<TExpected> expected;

  const std::vector<std::string> sections = ini.ReadSections();
  for (std::size_t i = 0; i < sections.size() && i < 64; ++i) {
    Check(spoolhub::Utf8Valido(sections[i]));
    // Appended, not "S" + temporary, which GCC 12 at -O3 flags falsely.
    std::string target = "S";
    target += std::to_string(i);
    for (const char* key : keys) {
      const std::string value = ini.ReadString(sections[i], key, "");
      CheckText(value);
      (void)ini.ReadInteger(sections[i], key, 9100);
      (void)ini.ReadBool(sections[i], key, true);
      if (*key == '\0') continue;
      writer.WriteString(target, key, value);
      if (!HasLineBreakOrNul(value)) expected.push_back({target, key, value});
    }
    // Section names are arbitrary text here: a value can hold anything.
    writer.WriteString(target, "Nome", sections[i]);
    if (!HasLineBreakOrNul(sections[i])) expected.push_back({target, "Nome", sections[i]});
  }

  const TIniReader again(writer.Text());
  Check(again.ReadSections().size() == std::min<std::size_t>(sections.size(), 64));
  for (const TExpected& e : expected) {
    Check(again.ReadString(e.FSection, e.FKey, "<missing>") == e.FValue);
  }

  // The file edited in place: the same sections, the key written, the others
  // as they were.
  TIniWriter edited(
      spoolhub::DecodeIniBytes(std::string_view(reinterpret_cast<const char*>(AData), ASize)));
  Check(edited.SectionCount() == sections.size());
  for (std::size_t i = 0; i < sections.size() && i < 64; ++i) edited.WriteString(i, "Porta", "1");
  const TIniReader reread(edited.Text());
  Check(reread.ReadSections() == sections);
  for (std::size_t i = 0; i < sections.size() && i < 64; ++i) {
    Check(reread.ReadString(i, "porta", "") == "1");
    for (const char* key : {"NomeImpressora", "Descricao", "K"})
      Check(reread.ReadString(i, key, "<missing>") == ini.ReadString(i, key, "<missing>"));
  }
  return 0;
}
