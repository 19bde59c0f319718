#include "base/executable_path.h"

#include <filesystem>
#include <system_error>

namespace spoolhub {

std::string CaminhoExecutavel() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string PastaExecutavel() {
  return std::filesystem::path(CaminhoExecutavel()).parent_path().string();
}

}  // namespace spoolhub
