#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace spoolhub {

/// Raised when an INI file cannot be written; what() is "Unable to write to "
/// followed by the file's full path, ready to be shown to the user.
class EIniFileException : public std::runtime_error {
 public:
  explicit EIniFileException(const std::string& APath);
  /// The same message followed by ": " and AMotivo, for a write refused on purpose.
  EIniFileException(const std::string& APath, const std::string& AMotivo);
};

/// The contents of an INI file, looked up by the reading rules of the Windows
/// profile functions, so that a file written on Windows reads back the same:
/// section and key names compared without regard to ASCII letter case, the first
/// of repeated names wins, blanks around names and values ignored, one pair of
/// matching quotes (double or single) around a value removed, text values cut at
/// 2047 UTF-16 units. There are no comments: a line such as ";x=1" is a key named
/// ";x", which no caller asks for. Accepts any bytes (see DecodeIniBytes).
class TIniReader {
 public:
  /// Longest text value returned, in UTF-16 units (a Windows buffer of 2048).
  static constexpr std::size_t kMaxValueUnits = 2047;

  TIniReader() = default;
  explicit TIniReader(std::string_view ABytes);

  /// Section names in file order, repeated names included.
  std::vector<std::string> ReadSections() const;

  /// The key's value, or ADefault when the section or key is missing (or the
  /// key's line has no '=').
  std::string ReadString(std::string_view ASection, std::string_view AKey,
                         std::string_view ADefault) const;

  /// Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$"
  /// (up to 32 bits, also after a sign); anything else gives ADefault.
  int32_t ReadInteger(std::string_view ASection, std::string_view AKey, int32_t ADefault) const;

  /// An integer, non-zero meaning true; words such as "true" give ADefault.
  bool ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const;

  /// The same reads in one section of the file, by its place in ReadSections:
  /// that section's own keys, also when an earlier section has the same name
  /// (a by-name read finds only the first). ADefault when AIndex is past the end.
  std::string ReadString(std::size_t AIndex, std::string_view AKey,
                         std::string_view ADefault) const;
  int32_t ReadInteger(std::size_t AIndex, std::string_view AKey, int32_t ADefault) const;
  bool ReadBool(std::size_t AIndex, std::string_view AKey, bool ADefault) const;

 private:
  struct TSection {
    std::string FName;
    // Folded key name -> raw value of its first line; nullopt for a line without '='.
    std::unordered_map<std::string, std::optional<std::string>> FKeys;
  };

  const std::optional<std::string>* FindValue(std::string_view ASection,
                                              std::string_view AKey) const;
  const std::optional<std::string>* FindValue(std::size_t AIndex, std::string_view AKey) const;
  std::string Value(const std::optional<std::string>* AFound, std::string_view ADefault) const;

  std::vector<TSection> FSections;
  std::unordered_map<std::string, std::size_t> FFirstSection;  // folded name -> index
};

/// Builds a new INI file and puts it in place atomically. Values are written so
/// that both TIniReader and the Windows profile functions read them back
/// unchanged (see EncodeValue).
class TIniWriter {
 public:
  /// Sets the key in the section, creating either at the end when new. Section
  /// and key names are the program's own: a name that could change the file's
  /// structure (line break, ']' in a section, '=' in a key, outer blanks, empty)
  /// throws std::invalid_argument.
  void WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue);
  void WriteInteger(std::string_view ASection, std::string_view AKey, int32_t AValue);
  /// Written as "1" or "0".
  void WriteBool(std::string_view ASection, std::string_view AKey, bool AValue);

  /// The file's text: UTF-8, '\n' line ends, a blank line between sections.
  /// SaveToFile writes it in the platform's form (EncodeIniFile): as it is on
  /// Linux; on Windows with CR LF, in the ANSI code page or, when a name does
  /// not fit there, as UTF-16LE with a byte-order mark, so that the Windows
  /// profile functions read every value as TIniReader does.
  std::string Text() const;

  /// Writes EncodeIniFile(Text()) to a new file beside APath, flushes it to disk
  /// and renames it over APath, so that APath holds either the old or the new
  /// file, never a part.
  /// When APath is a symbolic link (even one whose target does not exist yet) the
  /// file it leads to is replaced instead, with the new file made beside that
  /// target, so the link stays a link; a link that someone other than root or
  /// the saving user could have made is refused, with the reason after the
  /// path. Throws EIniFileException (naming APath) on any failure, leaving
  /// APath and its target as they were.
  void SaveToFile(const std::string& APath) const;

  /// The form in which AValue is written after "key=". A line break (CR LF, CR
  /// or LF) becomes one space and a NUL is dropped, since the profile functions
  /// have no way to read either back. A value that starts or ends with a blank or
  /// a quote is then wrapped in double quotes, which both readers remove.
  static std::string EncodeValue(std::string_view AValue);

 private:
  struct TSection {
    std::string FName;
    std::vector<std::pair<std::string, std::string>> FKeys;  // name, encoded value
  };

  std::vector<TSection> FSections;
};

}  // namespace spoolhub
