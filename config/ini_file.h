#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
/// matching quotes (double or single) around a value removed. There are no
/// comments: a line such as ";x=1" is a key named ";x", which no caller asks
/// for. Accepts any bytes (see DecodeIniBytes).
///
/// Nothing falls back in silence: a value that is there but cannot be read
/// (longer than kMaxValueUnits, or not a number where one is asked for) gives
/// the caller's default and leaves one line in Avisos, once per section and key.
class TIniReader {
 public:
  /// Longest text value read, in UTF-16 units (a Windows buffer of 2048); a
  /// longer one is not cut but unreadable.
  static constexpr std::size_t kMaxValueUnits = 2047;

  /// What one key of one section holds.
  struct TValor {
    enum class TEstado {
      Ausente,  ///< no such section or key, or the key's line has no '='
      Lido,     ///< Texto holds the value
      Longo,    ///< longer than kMaxValueUnits: unreadable, Texto empty
    };
    TEstado Estado = TEstado::Ausente;
    std::string Texto;
  };

  TIniReader() = default;
  explicit TIniReader(std::string_view ABytes);

  /// Section names in file order, repeated names included.
  std::vector<std::string> ReadSections() const;

  /// The key's value with no default and no notice.
  TValor Read(std::string_view ASection, std::string_view AKey) const;
  TValor Read(std::size_t AIndex, std::string_view AKey) const;

  /// The key's value, or ADefault when the section or key is missing or the
  /// value is too long (noted in Avisos).
  std::string ReadString(std::string_view ASection, std::string_view AKey,
                         std::string_view ADefault) const;

  /// Decimal with an optional sign that fits in 32 bits, as the profile
  /// functions read numbers, but never a part of a value: "0x10", "12abc",
  /// "1.5", an empty value or an overflow give ADefault and a notice.
  int32_t ReadInteger(std::string_view ASection, std::string_view AKey, int32_t ADefault) const;

  /// An integer as ReadInteger reads it, non-zero meaning true, or the words
  /// "true" and "false" in any letter case; anything else gives ADefault and
  /// a notice.
  bool ReadBool(std::string_view ASection, std::string_view AKey, bool ADefault) const;

  /// The same reads in one section of the file, by its place in ReadSections:
  /// that section's own keys, also when an earlier section has the same name
  /// (a by-name read finds only the first). ADefault when AIndex is past the end.
  std::string ReadString(std::size_t AIndex, std::string_view AKey,
                         std::string_view ADefault) const;
  int32_t ReadInteger(std::size_t AIndex, std::string_view AKey, int32_t ADefault) const;
  bool ReadBool(std::size_t AIndex, std::string_view AKey, bool ADefault) const;

  /// One line per value that gave its default although the file holds
  /// something, in Portuguese, in the order the values were read.
  const std::vector<std::string>& Avisos() const { return FAvisos; }

 private:
  struct TSection {
    std::string FName;
    // Folded key name -> raw value of its first line; nullopt for a line without '='.
    std::unordered_map<std::string, std::optional<std::string>> FKeys;
  };

  const std::optional<std::string>* FindValue(std::size_t AIndex, std::string_view AKey) const;
  std::optional<std::size_t> FindSection(std::string_view ASection) const;
  TValor Value(const std::optional<std::string>* AFound) const;
  std::string StringAt(std::optional<std::size_t> AIndex, std::string_view AKey,
                       std::string_view ADefault) const;
  int32_t IntegerAt(std::optional<std::size_t> AIndex, std::string_view AKey,
                    int32_t ADefault) const;
  bool BoolAt(std::optional<std::size_t> AIndex, std::string_view AKey, bool ADefault) const;
  void Avisar(std::size_t AIndex, std::string_view AKey, const std::string& AProblema) const;

  std::vector<TSection> FSections;
  std::unordered_map<std::string, std::size_t> FFirstSection;  // folded name -> index
  // Reads are const; what they noticed is not part of the file's contents.
  mutable std::vector<std::string> FAvisos;
  mutable std::unordered_set<std::string> FAvisados;  // "index\nfolded key"
};

/// An INI file being written: a new one, or an existing one edited in place, so
/// that what the program does not write (comments, blank lines, other
/// sections and keys, the spelling of values it leaves alone) stays where it
/// stands. Values are written so that both TIniReader and the Windows profile
/// functions read them back unchanged (see EncodeValue).
class TIniWriter {
 public:
  TIniWriter() = default;
  /// Starts from an existing file's text (UTF-8, as DecodeIniBytes gives it),
  /// its sections numbered as TIniReader::ReadSections numbers them.
  explicit TIniWriter(std::string_view AText);

  /// Sets the key in the first section of that name, creating either at the
  /// end when new: a key is replaced on the line where it stands (the first
  /// line of that name, as readers find it), a new key goes after the last
  /// line of its section that is neither blank nor a comment. Section and key
  /// names are the program's own: a name that could change the file's
  /// structure (line break, ']' in a section, '=' in a key, outer blanks,
  /// empty) throws std::invalid_argument.
  void WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue);
  void WriteInteger(std::string_view ASection, std::string_view AKey, int32_t AValue);
  /// Written as "1" or "0".
  void WriteBool(std::string_view ASection, std::string_view AKey, bool AValue);

  /// The same in the section at AIndex (file order, repeats included).
  void WriteString(std::size_t AIndex, std::string_view AKey, std::string_view AValue);

  /// How many sections there are, removed ones included: indexes never move.
  std::size_t SectionCount() const { return FSections.size(); }
  /// Appends a new section and gives its index.
  std::size_t AddSection(std::string_view AName);
  /// Gives the section at AIndex a new name; its lines stay.
  void RenameSection(std::size_t AIndex, std::string_view AName);
  /// Drops the section at AIndex with every line under it.
  void RemoveSection(std::size_t AIndex);

  /// The file's text: UTF-8, '\n' line ends, a blank line before each new
  /// section. SaveToFile writes it in the platform's form (EncodeIniFile): as
  /// it is on Linux; on Windows with CR LF, in the ANSI code page or, when a
  /// name does not fit there, as UTF-16LE with a byte-order mark, so that the
  /// Windows profile functions read every value as TIniReader does.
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
    std::string FHeader;              // the header line as written
    std::vector<std::string> FLines;  // the lines under it, as written
    bool FNew = false;
    bool FRemoved = false;
  };

  TSection& At(std::size_t AIndex);

  std::vector<std::string> FPrologue;  // lines before the first section
  std::vector<TSection> FSections;
};

}  // namespace spoolhub
