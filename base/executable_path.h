#pragma once

#include <string>

namespace spoolhub {

/// Full path of the running executable, resolved from /proc/self/exe, so that
/// files kept beside it are found whatever the working folder is. Returns an
/// empty string if the path cannot be read.
std::string CaminhoExecutavel();

/// Folder of the running executable, without a trailing slash.
std::string PastaExecutavel();

}  // namespace spoolhub
