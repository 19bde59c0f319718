#pragma once

#include <string>

namespace spoolhub {

/// One argument of a desktop entry's Exec= key, written so that a desktop
/// environment passes exactly AArg to the program: always double-quoted, with
/// `"`, `` ` ``, `$` and `\` backslash-escaped inside the quotes, `%` doubled,
/// and then the string-value escapes (`\\`, `\n`, `\t`, `\r`) applied to the
/// whole. Throws std::invalid_argument when AArg is not valid UTF-8 or holds a
/// control character other than tab, newline and carriage return: a desktop
/// entry cannot carry those.
std::string CitarArgumentoExec(const std::string& AArg);

/// A string value of a desktop entry key (Name=, ...): the string-value
/// escapes applied. Same refusals as CitarArgumentoExec.
std::string EscaparValorDesktop(const std::string& AValor);

}  // namespace spoolhub
