#pragma once

// The program's one UTF-8 codec. Its text is UTF-8 everywhere; these read and
// write it one code point at a time.

#include <cstddef>
#include <string>
#include <string_view>

namespace spoolhub {

/// Length in bytes of the well-formed UTF-8 sequence at the start of ATexto,
/// with its code point in ACodigo; 0 when there is none (empty, truncated,
/// overlong, a surrogate, beyond U+10FFFF, a stray byte).
std::size_t SequenciaUtf8(std::string_view ATexto, char32_t& ACodigo);

/// Appends ACodigo (at most U+10FFFF) to ASaida in UTF-8.
void AcrescentarUtf8(std::string& ASaida, char32_t ACodigo);

/// True when all of ATexto is well-formed UTF-8.
bool Utf8Valido(std::string_view ATexto);

}  // namespace spoolhub
