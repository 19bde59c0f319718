#include "config/ini_file.h"

#include <system_error>

#include "base/durable_file.h"
#include "base/inteiro.h"
#include "config/text_encoding.h"

namespace spoolhub {

namespace {

// What the profile functions strip around names and values (0x1A is the old
// end-of-file mark that DOS editors left behind).
bool IsBlank(char AChar) {
  return AChar == ' ' || AChar == '\t' || AChar == '\r' || AChar == '\n' || AChar == '\v' ||
         AChar == '\f' || AChar == '\x1A';
}

std::string_view Trim(std::string_view AText) {
  while (!AText.empty() && IsBlank(AText.front())) AText.remove_prefix(1);
  while (!AText.empty() && IsBlank(AText.back())) AText.remove_suffix(1);
  return AText;
}

std::string Fold(std::string_view AName) {
  std::string folded(AName);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Our names are constants of the program; one that could break a line or a
// section header is a programming error, not something to repair.
void CheckName(std::string_view AName, std::string_view AForbidden, bool AIsKey) {
  if (AName.empty() || Trim(AName).size() != AName.size() ||
      AName.find_first_of(AForbidden) != std::string_view::npos ||
      (AIsKey && AName.front() == '[')) {
    throw std::invalid_argument("INI name unfit for the file: " + std::string(AName));
  }
}

// Unicode blanks that some readers also strip; quoting them costs nothing.
bool IsWideBlankAt(std::string_view AText, bool AAtEnd) {
  static constexpr std::string_view kWideBlanks[] = {
      "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
      "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
      "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\uFEFF"};
  for (const std::string_view blank : kWideBlanks) {
    if (AAtEnd ? AText.ends_with(blank) : AText.starts_with(blank)) return true;
  }
  return false;
}

bool StartsOrEndsWithBlankOrQuote(std::string_view AValue) {
  auto special = [](char AChar) {
    return static_cast<unsigned char>(AChar) < 0x20 || AChar == ' ' || AChar == '"' ||
           AChar == '\'' || AChar == '\x7F';
  };
  return special(AValue.front()) || special(AValue.back()) || IsWideBlankAt(AValue, false) ||
         IsWideBlankAt(AValue, true);
}

}  // namespace

EIniFileException::EIniFileException(const std::string& APath)
    : std::runtime_error("Unable to write to " + APath) {}

EIniFileException::EIniFileException(const std::string& APath, const std::string& AMotivo)
    : std::runtime_error("Unable to write to " + APath + ": " + AMotivo) {}

// ---------------------------------------------------------------- reading

TIniReader::TIniReader(std::string_view ABytes) {
  const std::string text = DecodeIniBytes(ABytes);
  const std::string_view all(text);
  TSection* current = nullptr;
  std::size_t position = 0;
  while (position < all.size()) {
    // Lines end at '\n'; only where no '\n' follows does '\r' end them (old Mac
    // files), and a '\r' before '\n' is trimmed as a blank.
    std::size_t end = all.find('\n', position);
    if (end == std::string_view::npos) end = all.find('\r', position);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = Trim(all.substr(position, end - position));
    position = end + 1;
    if (line.empty()) continue;

    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      if (close != std::string_view::npos) {
        FSections.push_back(TSection{std::string(Trim(line.substr(1, close - 1))), {}});
        current = &FSections.back();
        FFirstSection.emplace(Fold(current->FName), FSections.size() - 1);
        continue;
      }
      // Without ']' the line is an ordinary key line, as for the profile functions.
    }
    if (current == nullptr) continue;  // lines before the first section belong to none

    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      current->FKeys.emplace(Fold(line), std::nullopt);
    } else {
      current->FKeys.emplace(Fold(Trim(line.substr(0, equals))),
                             std::string(Trim(line.substr(equals + 1))));
    }
  }
}

std::vector<std::string> TIniReader::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(FSections.size());
  for (const TSection& section : FSections) names.push_back(section.FName);
  return names;
}

const std::optional<std::string>* TIniReader::FindValue(std::string_view ASection,
                                                        std::string_view AKey) const {
  const auto section = FFirstSection.find(Fold(ASection));
  if (section == FFirstSection.end()) return nullptr;
  return FindValue(section->second, AKey);
}

const std::optional<std::string>* TIniReader::FindValue(std::size_t AIndex,
                                                        std::string_view AKey) const {
  if (AIndex >= FSections.size()) return nullptr;
  const auto& keys = FSections[AIndex].FKeys;
  const auto key = keys.find(Fold(AKey));
  return key == keys.end() ? nullptr : &key->second;
}

std::string TIniReader::Value(const std::optional<std::string>* AFound,
                              std::string_view ADefault) const {
  if (AFound == nullptr || !AFound->has_value()) return std::string(ADefault);
  std::string_view value = **AFound;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(CutToUtf16Units(value, kMaxValueUnits));
}

std::string TIniReader::ReadString(std::string_view ASection, std::string_view AKey,
                                   std::string_view ADefault) const {
  return Value(FindValue(ASection, AKey), ADefault);
}

int32_t TIniReader::ReadInteger(std::string_view ASection, std::string_view AKey,
                                int32_t ADefault) const {
  return LerInteiro(ReadString(ASection, AKey, {}), TPrefixoHex::SemXSozinho).value_or(ADefault);
}

bool TIniReader::ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const {
  return ReadInteger(ASection, AKey, ADefault ? 1 : 0) != 0;
}

std::string TIniReader::ReadString(std::size_t AIndex, std::string_view AKey,
                                   std::string_view ADefault) const {
  return Value(FindValue(AIndex, AKey), ADefault);
}

int32_t TIniReader::ReadInteger(std::size_t AIndex, std::string_view AKey, int32_t ADefault) const {
  return LerInteiro(ReadString(AIndex, AKey, {}), TPrefixoHex::SemXSozinho).value_or(ADefault);
}

bool TIniReader::ReadBool(std::size_t AIndex, std::string_view AKey, bool ADefault) const {
  return ReadInteger(AIndex, AKey, ADefault ? 1 : 0) != 0;
}

// ---------------------------------------------------------------- writing

std::string TIniWriter::EncodeValue(std::string_view AValue) {
  std::string value;
  value.reserve(AValue.size() + 2);
  for (std::size_t i = 0; i < AValue.size(); ++i) {
    const char c = AValue[i];
    if (c == '\r') {
      if (i + 1 < AValue.size() && AValue[i + 1] == '\n') ++i;
      value += ' ';
    } else if (c == '\n') {
      value += ' ';
    } else if (c != '\0') {
      value += c;
    }
  }
  if (!value.empty() && StartsOrEndsWithBlankOrQuote(value)) value = '"' + value + '"';
  return value;
}

void TIniWriter::WriteString(std::string_view ASection, std::string_view AKey,
                             std::string_view AValue) {
  CheckName(ASection, std::string_view("]\r\n\0", 4), false);
  CheckName(AKey, std::string_view("=\r\n\0", 4), true);

  const std::string section_key = Fold(ASection);
  TSection* section = nullptr;
  for (TSection& candidate : FSections) {
    if (Fold(candidate.FName) == section_key) section = &candidate;
  }
  if (section == nullptr) section = &FSections.emplace_back(TSection{std::string(ASection), {}});

  const std::string key = Fold(AKey);
  for (auto& [name, value] : section->FKeys) {
    if (Fold(name) == key) {
      value = EncodeValue(AValue);
      return;
    }
  }
  section->FKeys.emplace_back(std::string(AKey), EncodeValue(AValue));
}

void TIniWriter::WriteInteger(std::string_view ASection, std::string_view AKey, int32_t AValue) {
  WriteString(ASection, AKey, std::to_string(AValue));
}

void TIniWriter::WriteBool(std::string_view ASection, std::string_view AKey, bool AValue) {
  WriteString(ASection, AKey, AValue ? "1" : "0");
}

std::string TIniWriter::Text() const {
  std::string text;
  for (const TSection& section : FSections) {
    if (!text.empty()) text += '\n';
    text += '[' + section.FName + "]\n";
    for (const auto& [name, value] : section.FKeys) text += name + '=' + value + '\n';
  }
  return text;
}

void TIniWriter::SaveToFile(const std::string& APath) const {
  try {
    SubstituirArquivoDuravel(APath, EncodeIniFile(Text()));
  } catch (const EGravacaoRecusada& e) {
    throw EIniFileException(APath, e.Motivo());
  } catch (const std::system_error&) {
    throw EIniFileException(APath);
  }
}

}  // namespace spoolhub
