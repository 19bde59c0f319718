#pragma once

// Test support: a private temporary folder and whole-file helpers.

#ifdef _WIN32
#include <random>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace spoolhub {

/// A fresh folder under the system's temporary folder, removed with everything
/// in it when the test ends (even after a test made it read-only).
class TTestFolder {
 public:
  TTestFolder() {
#ifdef _WIN32
    // No mkdtemp in msvcrt: a random name, made only if it was not there.
    std::random_device aleatorio;
    for (int tentativa = 0; FPath.empty(); ++tentativa) {
      if (tentativa == 100) throw std::runtime_error("no free temporary folder name");
      const std::filesystem::path pasta = std::filesystem::temp_directory_path() /
                                          ("spoolhub-test-" + std::to_string(aleatorio()));
      if (std::filesystem::create_directory(pasta)) FPath = Utf8Path(pasta);
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "spoolhub-test-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
#endif
  }
  ~TTestFolder() {
    std::error_code erro;
    std::filesystem::permissions(Native(FPath), std::filesystem::perms::owner_all, erro);
    std::filesystem::remove_all(Native(FPath), erro);
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  const std::string& Path() const { return FPath; }
  std::string Path(const std::string& AName) const { return FPath + "/" + AName; }

  /// Names in the folder, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Native(FPath))) {
      names.push_back(Utf8Path(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // UTF-8 whatever the system's narrow code page (the ANSI one on Windows).
  static std::filesystem::path Native(const std::string& AUtf8) {
    return std::u8string(AUtf8.begin(), AUtf8.end());
  }
  static std::string Utf8Path(const std::filesystem::path& APath) {
    const std::u8string texto = APath.u8string();
    return {texto.begin(), texto.end()};
  }

  std::string FPath;
};

inline std::string ReadWholeFile(const std::string& APath) {
  std::ifstream file(APath, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::string& APath, const std::string& ABytes) {
  std::ofstream(APath, std::ios::binary | std::ios::trunc) << ABytes;
}

}  // namespace spoolhub
