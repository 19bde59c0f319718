#include "config/text_encoding.h"

namespace spoolhub {

// Linux tools read UTF-8 with '\n' line ends.
std::string EncodeIniFile(std::string_view AText) { return std::string(AText); }

}  // namespace spoolhub
