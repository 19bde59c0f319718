#include "base/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace spoolhub {

namespace {

[[noreturn]] void Falhar(int AErro, const std::string& ACaminho) {
  throw std::system_error(AErro, std::generic_category(),
                          "Não foi possível gravar o arquivo " + ACaminho);
}

// Closes a descriptor once, on every path.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int AFd) : FFd(AFd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return FFd; }
  // Closes now and reports whether the kernel accepted the data.
  bool Close() {
    const int fd = FFd;
    FFd = -1;
    return ::close(fd) == 0;
  }

 private:
  int FFd;
};

// Removes the temporary file unless it has been renamed into place.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string APath) : FPath(std::move(APath)) {}
  ~TTemporaryFile() {
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  const std::string& Path() const { return FPath; }
  void Keep() { FPath.clear(); }

 private:
  std::string FPath;
};

bool WriteAll(int AFd, std::string_view AData) {
  while (!AData.empty()) {
    const ssize_t written = ::write(AFd, AData.data(), AData.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    AData.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The file that a write to APath must replace: APath itself, or where its chain
// of symbolic links ends, whether or not that file exists yet. Replacing the
// link instead would cut it from the file it leads to. nullopt for a chain that
// loops or cannot be read.
std::optional<std::filesystem::path> FinalTarget(std::filesystem::path APath) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit when it follows links
  for (int link = 0; link <= kMaxLinks; ++link) {
    struct stat info;
    if (::lstat(APath.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return APath;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(APath, error);
    if (error) return std::nullopt;
    APath = target.is_absolute() ? target : APath.parent_path() / target;
  }
  return std::nullopt;
}

}  // namespace

void SubstituirArquivoDuravel(const std::string& APath, std::string_view ABytes) {
  namespace fs = std::filesystem;
  static std::atomic<unsigned> counter{0};

  const std::optional<fs::path> resolved = FinalTarget(APath);
  if (!resolved) Falhar(ELOOP, APath);
  const fs::path& target = *resolved;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temporary_path;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
    // a literal + std::string&& here.
    std::string nome(".");
    nome.append(target.filename().string())
        .append(".tmp")
        .append(std::to_string(::getpid()))
        .append("-")
        .append(std::to_string(counter++));
    temporary_path = (folder / nome).string();
    fd = ::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) Falhar(errno, APath);
  TFileDescriptor descriptor(fd);
  TTemporaryFile temporary(temporary_path);

  // A file the user made private stays private.
  struct stat old_file;
  if (::stat(target.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    (void)::fchmod(fd, old_file.st_mode & 07777);
  }

  if (!WriteAll(fd, ABytes) || ::fsync(fd) != 0 || !descriptor.Close() ||
      ::rename(temporary.Path().c_str(), target.c_str()) != 0) {
    Falhar(errno, APath);
  }
  temporary.Keep();

  // Make the rename itself durable; the new file is in place either way.
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    (void)::fsync(folder_fd);
    ::close(folder_fd);
  }
}

}  // namespace spoolhub
