#pragma once

// The program's one reader of 32-bit integers in text: the configuration
// file's values and the window's fields read numbers the same way, save for
// one prefix.

#include <cstdint>
#include <optional>
#include <string_view>

namespace spoolhub {

/// Which prefixes open a hexadecimal number: "$", "0x" and "0X" always; a
/// bare "x" or "X" only where the window's fields read the number.
enum class TPrefixoHex { SemXSozinho, ComXSozinho };

/// Reads ATexto as an integer: leading spaces only, an optional sign, then
/// decimal digits or a hexadecimal number after one of the prefixes of
/// APrefixos, and nothing after the digits. Decimal values must fit in
/// int32_t; hexadecimal ones are 32-bit patterns ("$FFFFFFFF" is -1, and a
/// sign negates the pattern). Anything else gives no value.
std::optional<int32_t> LerInteiro(std::string_view ATexto, TPrefixoHex APrefixos);

}  // namespace spoolhub
