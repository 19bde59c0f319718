#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace spoolhub {

/// Turns the bytes of a configuration file into UTF-8, whichever of the forms
/// our own or a Windows installation wrote: UTF-16 with a byte-order mark (little
/// or big endian), UTF-8 with or without a byte-order mark, or the single-byte
/// code page that the profile functions read (AnsiToUtf8). Without a UTF-16 mark
/// the choice is made per line ('\n'): a line whose bytes are valid UTF-8 is
/// taken as UTF-8, any other as that code page, so a hand-edited file mixing
/// both keeps every line readable. Never fails: broken UTF-16 (lone
/// surrogates, an odd last byte) gives U+FFFD or is dropped.
std::string DecodeIniBytes(std::string_view ABytes);

/// Why the decoded text AText cannot be a configuration file, in Portuguese;
/// empty when it can. A file that holds NUL or other control characters
/// (tabs, line and page breaks and the old end-of-file mark aside) is binary
/// or in an encoding that cannot be told, such as UTF-16 without its
/// byte-order mark: reading it as text would find no mapping.
std::string ProblemaTexto(std::string_view AText);

/// A line in the code page that the Windows profile functions read files
/// without a byte-order mark in, to UTF-8: the system's ANSI code page
/// (GetACP) on Windows, Windows-1252 elsewhere.
std::string AnsiToUtf8(std::string_view ABytes);

/// The bytes of a configuration file as this platform saves it, from AText
/// (UTF-8 with '\n' line ends, as TIniWriter::Text() gives it). Linux: AText
/// unchanged. Windows: CR LF line ends, in the ANSI code page when every
/// character has a place there and the bytes read back as the same text
/// (DecodeIniBytes), so the profile functions (GetPrivateProfileStringW) and
/// any tool that reads the file that way see the same names; otherwise UTF-16LE
/// with a byte-order mark, which those functions read losslessly as well.
std::string EncodeIniFile(std::string_view AText);

/// Windows-1252 to UTF-8. The five bytes that code page leaves undefined map to
/// the C1 controls of the same value, as Windows' own conversion does.
std::string Windows1252ToUtf8(std::string_view ABytes);

/// UTF-16 (without its byte-order mark) to UTF-8.
std::string Utf16ToUtf8(std::string_view ABytes, bool ABigEndian);

/// The longest prefix of the valid UTF-8 text AText that takes at most AMaxUnits
/// UTF-16 code units, never splitting a character. Windows counts text lengths in
/// UTF-16 units, so this is how a Windows buffer of AMaxUnits + 1 cuts a value.
std::string_view CutToUtf16Units(std::string_view AText, std::size_t AMaxUnits);

}  // namespace spoolhub
