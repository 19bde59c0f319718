#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/base_test_support.h"

namespace spoolhub::teste {

/// True when something (a link too, even a dangling one) is at ACaminho.
bool Existe(const std::string& ACaminho);

/// Splits the NUL-terminated fields that `printf '%s\0'` wrote.
std::vector<std::string> SepararNul(const std::string& ATexto);

/// Waits, a bounded time, for a file to appear.
bool EsperarArquivo(const std::string& ACaminho,
                    std::chrono::milliseconds ALimite = std::chrono::seconds(20));

/// The keys of the [Desktop Entry] group of a .desktop file, values unescaped
/// by the string rules of the Desktop Entry format. Fails the test on any
/// malformed line or escape.
std::map<std::string, std::string> LerEntradaDesktop(const std::string& AArquivo);

/// The argument vector a desktop environment builds from an Exec= value that
/// the string rules have already unescaped: quoting rules of the Desktop Entry
/// format, reserved characters only inside quotes, %% for a literal percent and
/// no field codes. Throws std::runtime_error where the value breaks the rules.
std::vector<std::string> SepararExec(const std::string& AExec);

}  // namespace spoolhub::teste
