#include "config/text_encoding.h"

namespace spoolhub {

// Linux tools read UTF-8 with '\n' line ends.
std::string EncodeIniFile(std::string_view AText) { return std::string(AText); }

// What a Windows installation in the languages of our users writes.
std::string AnsiToUtf8(std::string_view ABytes) { return Windows1252ToUtf8(ABytes); }

}  // namespace spoolhub
