#pragma once

#include <string>
#include <system_error>

namespace spoolhub {

/// A system error code (errno on POSIX, GetLastError on Windows) in the
/// program's words, the same wherever it is told: "Não é uma pasta (20)".
/// Portuguese whatever language the system's own texts are in; a code without
/// words of ours gets the system's (Windows) or "Erro do sistema" (POSIX),
/// always followed by the code.
std::string DescreverErroSistema(int ACodigo);

/// The category of system error codes whose message() is
/// DescreverErroSistema, so that std::system_error's what() is worded as the
/// rest of the program words the code. Its codes compare equal to the
/// std::errc conditions as std::system_category's do.
const std::error_category& CategoriaErroSistema();

/// A std::system_error for ACodigo: what() is "AContexto: " and the code in
/// words.
[[noreturn]] void LancarErroSistema(int ACodigo, const std::string& AContexto);

}  // namespace spoolhub
