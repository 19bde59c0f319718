#include "config/ini_file.h"

#include <optional>
#include <stdexcept>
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

// ---------------------------------------------------------------- lines

namespace {

// Lines end at '\n'; only where no '\n' follows does '\r' end them (old Mac
// files). A '\r' before '\n' stays on the line, where trimming removes it.
// The reader and the writer split alike, so both number sections the same.
std::vector<std::string_view> SplitLines(std::string_view AText) {
  std::vector<std::string_view> lines;
  std::size_t position = 0;
  while (position < AText.size()) {
    std::size_t end = AText.find('\n', position);
    if (end == std::string_view::npos) end = AText.find('\r', position);
    if (end == std::string_view::npos) end = AText.size();
    lines.push_back(AText.substr(position, end - position));
    position = end + 1;
  }
  return lines;
}

// What one line is to the profile functions.
struct TLine {
  enum class TKind { Blank, Header, Key };
  TKind FKind = TKind::Blank;
  std::string_view FName;                  // section or key name, trimmed
  std::optional<std::string_view> FValue;  // a key's raw value; none without '='
};

TLine Classify(std::string_view ARaw) {
  const std::string_view line = Trim(ARaw);
  if (line.empty()) return {};
  if (line.front() == '[') {
    const std::size_t close = line.rfind(']');
    // Without ']' the line is an ordinary key line, as for the profile functions.
    if (close != std::string_view::npos)
      return {TLine::TKind::Header, Trim(line.substr(1, close - 1)), std::nullopt};
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {TLine::TKind::Key, line, std::nullopt};
  return {TLine::TKind::Key, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

// A value as a notice shows it: short, whole characters.
std::string Shown(std::string_view AValue) {
  constexpr std::size_t kShown = 60;
  const std::string_view cut = CutToUtf16Units(AValue, kShown);
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // a literal + std::string&& here.
  std::string shown = "\"";
  shown.append(cut).append(cut.size() < AValue.size() ? "…\"" : "\"");
  return shown;
}

// Decimal only, as GetPrivateProfileIntW reads numbers, but the whole value.
std::optional<int32_t> Decimal(std::string_view AText) {
  std::string_view digits = AText;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return LerInteiro(AText, TPrefixoHex::SemXSozinho);
}

bool SameWord(std::string_view AText, std::string_view AWord) { return Fold(AText) == AWord; }

}  // namespace

// ---------------------------------------------------------------- reading

TIniReader::TIniReader(std::string_view ABytes) {
  const std::string text = DecodeIniBytes(ABytes);
  TSection* current = nullptr;
  for (const std::string_view raw : SplitLines(text)) {
    const TLine line = Classify(raw);
    switch (line.FKind) {
      case TLine::TKind::Blank:
        break;
      case TLine::TKind::Header:
        FSections.push_back(TSection{std::string(line.FName), {}});
        current = &FSections.back();
        FFirstSection.emplace(Fold(current->FName), FSections.size() - 1);
        break;
      case TLine::TKind::Key:
        if (current == nullptr) break;  // lines before the first section belong to none
        if (line.FValue) {
          current->FKeys.emplace(Fold(line.FName), std::string(*line.FValue));
        } else {
          current->FKeys.emplace(Fold(line.FName), std::nullopt);
        }
        break;
    }
  }
}

std::vector<std::string> TIniReader::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(FSections.size());
  for (const TSection& section : FSections) names.push_back(section.FName);
  return names;
}

std::optional<std::size_t> TIniReader::FindSection(std::string_view ASection) const {
  const auto section = FFirstSection.find(Fold(ASection));
  if (section == FFirstSection.end()) return std::nullopt;
  return section->second;
}

const std::optional<std::string>* TIniReader::FindValue(std::size_t AIndex,
                                                        std::string_view AKey) const {
  if (AIndex >= FSections.size()) return nullptr;
  const auto& keys = FSections[AIndex].FKeys;
  const auto key = keys.find(Fold(AKey));
  return key == keys.end() ? nullptr : &key->second;
}

TIniReader::TValor TIniReader::Value(const std::optional<std::string>* AFound) const {
  if (AFound == nullptr || !AFound->has_value()) return {};
  std::string_view value = **AFound;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  // A cut value can mean something else (a list of networks that ends early):
  // too long is unreadable, never shortened.
  if (CutToUtf16Units(value, kMaxValueUnits).size() < value.size())
    return {TValor::TEstado::Longo, {}};
  return {TValor::TEstado::Lido, std::string(value)};
}

TIniReader::TValor TIniReader::Read(std::string_view ASection, std::string_view AKey) const {
  const auto index = FindSection(ASection);
  return index ? Read(*index, AKey) : TValor{};
}

TIniReader::TValor TIniReader::Read(std::size_t AIndex, std::string_view AKey) const {
  return Value(FindValue(AIndex, AKey));
}

void TIniReader::Avisar(std::size_t AIndex, std::string_view AKey,
                        const std::string& AProblema) const {
  if (!FAvisados.insert(std::to_string(AIndex) + '\n' + Fold(AKey)).second) return;
  FAvisos.push_back("Configuração, seção [" + FSections[AIndex].FName + "]: " + AProblema);
}

std::string TIniReader::StringAt(std::optional<std::size_t> AIndex, std::string_view AKey,
                                 std::string_view ADefault) const {
  if (!AIndex) return std::string(ADefault);
  TValor value = Read(*AIndex, AKey);
  if (value.Estado == TValor::TEstado::Lido) return std::move(value.Texto);
  if (value.Estado == TValor::TEstado::Longo) {
    Avisar(*AIndex, AKey,
           std::string(AKey) + " tem mais de " + std::to_string(kMaxValueUnits) +
               " caracteres e não foi lido - usado o valor padrão " +
               (ADefault.empty() ? std::string("(vazio)") : Shown(ADefault)));
  }
  return std::string(ADefault);
}

int32_t TIniReader::IntegerAt(std::optional<std::size_t> AIndex, std::string_view AKey,
                              int32_t ADefault) const {
  if (!AIndex) return ADefault;
  const TValor value = Read(*AIndex, AKey);
  if (value.Estado == TValor::TEstado::Ausente) return ADefault;
  if (value.Estado == TValor::TEstado::Lido) {
    if (const auto number = Decimal(value.Texto)) return *number;
  }
  Avisar(*AIndex, AKey,
         std::string(AKey) + "=" + Shown(value.Texto) +
             " não é um número inteiro em decimal - usado o valor padrão " +
             std::to_string(ADefault));
  return ADefault;
}

bool TIniReader::BoolAt(std::optional<std::size_t> AIndex, std::string_view AKey,
                        bool ADefault) const {
  if (!AIndex) return ADefault;
  const TValor value = Read(*AIndex, AKey);
  if (value.Estado == TValor::TEstado::Ausente) return ADefault;
  if (value.Estado == TValor::TEstado::Lido) {
    if (const auto number = Decimal(value.Texto)) return *number != 0;
    if (SameWord(value.Texto, "true")) return true;
    if (SameWord(value.Texto, "false")) return false;
  }
  Avisar(*AIndex, AKey,
         std::string(AKey) + "=" + Shown(value.Texto) +
             " não é 0, 1, true nem false - usado o valor padrão " + (ADefault ? "1" : "0"));
  return ADefault;
}

std::string TIniReader::ReadString(std::string_view ASection, std::string_view AKey,
                                   std::string_view ADefault) const {
  return StringAt(FindSection(ASection), AKey, ADefault);
}

int32_t TIniReader::ReadInteger(std::string_view ASection, std::string_view AKey,
                                int32_t ADefault) const {
  return IntegerAt(FindSection(ASection), AKey, ADefault);
}

bool TIniReader::ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const {
  return BoolAt(FindSection(ASection), AKey, ADefault);
}

std::string TIniReader::ReadString(std::size_t AIndex, std::string_view AKey,
                                   std::string_view ADefault) const {
  return StringAt(AIndex < FSections.size() ? std::optional(AIndex) : std::nullopt, AKey, ADefault);
}

int32_t TIniReader::ReadInteger(std::size_t AIndex, std::string_view AKey, int32_t ADefault) const {
  return IntegerAt(AIndex < FSections.size() ? std::optional(AIndex) : std::nullopt, AKey,
                   ADefault);
}

bool TIniReader::ReadBool(std::size_t AIndex, std::string_view AKey, bool ADefault) const {
  return BoolAt(AIndex < FSections.size() ? std::optional(AIndex) : std::nullopt, AKey, ADefault);
}

// ---------------------------------------------------------------- writing

TIniWriter::TIniWriter(std::string_view AText) {
  for (std::string_view raw : SplitLines(AText)) {
    // CR LF files: the '\r' is a blank to readers, and the platform's own line
    // end is put back when the file is written.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const TLine line = Classify(raw);
    if (line.FKind == TLine::TKind::Header) {
      FSections.push_back(TSection{std::string(line.FName), std::string(raw), {}, false, false});
    } else if (FSections.empty()) {
      FPrologue.emplace_back(raw);
    } else {
      FSections.back().FLines.emplace_back(raw);
    }
  }
}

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

TIniWriter::TSection& TIniWriter::At(std::size_t AIndex) {
  if (AIndex >= FSections.size() || FSections[AIndex].FRemoved)
    throw std::out_of_range("INI section index out of range");
  return FSections[AIndex];
}

std::size_t TIniWriter::AddSection(std::string_view AName) {
  CheckName(AName, std::string_view("]\r\n\0", 4), false);
  FSections.push_back(
      TSection{std::string(AName), '[' + std::string(AName) + ']', {}, true, false});
  return FSections.size() - 1;
}

void TIniWriter::RenameSection(std::size_t AIndex, std::string_view AName) {
  CheckName(AName, std::string_view("]\r\n\0", 4), false);
  TSection& section = At(AIndex);
  if (section.FName == AName) return;  // the header keeps its spelling
  section.FName = AName;
  section.FHeader = '[' + std::string(AName) + ']';
}

void TIniWriter::RemoveSection(std::size_t AIndex) { At(AIndex).FRemoved = true; }

void TIniWriter::WriteString(std::string_view ASection, std::string_view AKey,
                             std::string_view AValue) {
  CheckName(ASection, std::string_view("]\r\n\0", 4), false);
  CheckName(AKey, std::string_view("=\r\n\0", 4), true);  // before a section is made for it
  const std::string section_key = Fold(ASection);
  for (std::size_t i = 0; i < FSections.size(); ++i) {
    if (!FSections[i].FRemoved && Fold(FSections[i].FName) == section_key) {
      WriteString(i, AKey, AValue);
      return;
    }
  }
  WriteString(AddSection(ASection), AKey, AValue);
}

void TIniWriter::WriteString(std::size_t AIndex, std::string_view AKey, std::string_view AValue) {
  CheckName(AKey, std::string_view("=\r\n\0", 4), true);
  TSection& section = At(AIndex);
  const std::string value = EncodeValue(AValue);
  const std::string key = Fold(AKey);
  std::size_t after = 0;  // where a new key goes: after the last key line
  for (std::size_t i = 0; i < section.FLines.size(); ++i) {
    const TLine found = Classify(section.FLines[i]);
    if (found.FKind != TLine::TKind::Key) continue;
    if (Fold(found.FName) == key) {
      section.FLines[i] = std::string(found.FName) + '=' + value;  // the name as the file spells it
      return;
    }
    // Comment lines are keys to readers, but a new key does not belong
    // below a comment that introduces what follows.
    if (found.FName.front() != ';' && found.FName.front() != '#') after = i + 1;
  }
  section.FLines.insert(section.FLines.begin() + static_cast<std::ptrdiff_t>(after),
                        std::string(AKey) + '=' + value);
}

void TIniWriter::WriteInteger(std::string_view ASection, std::string_view AKey, int32_t AValue) {
  WriteString(ASection, AKey, std::to_string(AValue));
}

void TIniWriter::WriteBool(std::string_view ASection, std::string_view AKey, bool AValue) {
  WriteString(ASection, AKey, AValue ? "1" : "0");
}

std::string TIniWriter::Text() const {
  std::string text;
  // A file whose text begins with U+FEFF (read from one that had two
  // byte-order marks): a reader takes one such mark for the encoding's, so
  // one more keeps the text as it was.
  // (A line that begins with it is no header: it can only be the prologue's.)
  if (!FPrologue.empty() && FPrologue.front().starts_with("\xEF\xBB\xBF")) text = "\xEF\xBB\xBF";
  for (const std::string& line : FPrologue) text.append(line).append("\n");
  for (const TSection& section : FSections) {
    if (section.FRemoved) continue;
    if (section.FNew && !text.empty() && !text.ends_with("\n\n")) text += '\n';
    text.append(section.FHeader).append("\n");
    for (const std::string& line : section.FLines) text.append(line).append("\n");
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
