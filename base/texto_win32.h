#pragma once

// UTF-8 inside the program, UTF-16 at every Win32 call: the narrow ("A") calls
// and paths go through the ANSI code page, which cannot hold every name.

#include <string>
#include <string_view>

namespace spoolhub {

/// AUtf8 in UTF-16; invalid bytes become U+FFFD.
std::wstring Utf16(std::string_view AUtf8);

/// AUtf16 in UTF-8; lone surrogates become U+FFFD.
std::string Utf8(std::wstring_view AUtf16);

/// The system's own words for a Win32 error code (FormatMessageW), without
/// the trailing line break; empty when it has none. For a message to the user,
/// DescreverErroSistema (base/erro_sistema.h).
std::string DescricaoErroWindows(unsigned long ACodigo);

}  // namespace spoolhub
