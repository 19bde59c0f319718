#include "base/durable_file.h"
#include "base/erro_sistema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace spoolhub {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // the kernel's own limit when it follows links

// Folders are opened only to name things inside them; O_PATH needs no read
// permission on the folder.
#ifdef O_PATH
constexpr int kAberturaPasta = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kAberturaPasta = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

[[noreturn]] void Falhar(int AErro, const std::string& ACaminho) {
  LancarErroSistema(AErro, "Não foi possível gravar o arquivo " + ACaminho);
}

// Closes a descriptor once, on every path.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int AFd = -1) : FFd(AFd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(TFileDescriptor&& AOutro) noexcept {
    std::swap(FFd, AOutro.FFd);
    return *this;
  }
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

// Removes the temporary file unless it has been renamed into place. The
// folder's descriptor must outlive it.
class TTemporaryFile {
 public:
  TTemporaryFile(int APasta, std::string ANome) : FPasta(APasta), FNome(std::move(ANome)) {}
  ~TTemporaryFile() {
    if (!FNome.empty()) ::unlinkat(FPasta, FNome.c_str(), 0);
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  const std::string& Nome() const { return FNome; }
  void Keep() { FNome.clear(); }

 private:
  int FPasta;
  std::string FNome;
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

bool DonoConfiavel(uid_t ADono) { return ADono == 0 || ADono == ::geteuid(); }

// Only root or the running user could have made, or could swap, a link with
// this owner in a folder with this owner and mode.
bool LinkConfiavel(const struct stat& APasta, const struct stat& ALink) {
  return DonoConfiavel(APasta.st_uid) && DonoConfiavel(ALink.st_uid) &&
         (APasta.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string LerLink(int APasta, const std::string& ANome, const std::string& ACaminho) {
  std::string texto(256, '\0');
  for (;;) {
    const ssize_t lidos = ::readlinkat(APasta, ANome.c_str(), texto.data(), texto.size());
    if (lidos < 0) Falhar(errno, ACaminho);
    if (static_cast<std::size_t>(lidos) < texto.size()) {
      texto.resize(static_cast<std::size_t>(lidos));
      return texto;
    }
    texto.resize(texto.size() * 2);
  }
}

// The last name of APath, which must name an entry of a folder.
std::string NomeFinal(const fs::path& APath, const std::string& ACaminho) {
  const std::string nome = APath.filename().string();
  if (nome.empty() || nome == "." || nome == "..") Falhar(EISDIR, ACaminho);
  return nome;
}

}  // namespace

std::string SeguirLinksConfiaveis(const std::string& ACaminho) {
  fs::path caminho(ACaminho);
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat link;
    struct stat pasta;
    const fs::path onde = caminho.has_parent_path() ? caminho.parent_path() : fs::path(".");
    if (::lstat(caminho.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
        ::stat(onde.c_str(), &pasta) != 0 || !LinkConfiavel(pasta, link))
      break;
    std::error_code erro;
    const fs::path alvo = fs::read_symlink(caminho, erro);
    if (erro) break;
    caminho = alvo.is_absolute() ? alvo : onde / alvo;
  }
  return caminho.string();
}

void SubstituirArquivoDuravel(const std::string& ACaminho, std::string_view ABytes) {
  static std::atomic<unsigned> counter{0};

  // Every step below names things relative to an open folder, so that what was
  // checked is what is used, whatever happens to the path's text meanwhile.
  const fs::path inicial(ACaminho);
  TFileDescriptor pasta(::openat(
      AT_FDCWD, inicial.has_parent_path() ? inicial.parent_path().c_str() : ".", kAberturaPasta));
  if (pasta.Get() < 0) Falhar(errno, ACaminho);
  std::string nome = NomeFinal(inicial, ACaminho);
  fs::path onde = inicial;  // the link being looked at, as readers of messages know it

  // Follows the chain of links to the file that a write must replace (replacing
  // a link instead would cut it from the file it leads to), trusting each link
  // only when nobody but root or this user could have made it.
  struct stat alvo {};
  bool existe = true;
  for (int links = 0;; ++links) {
    if (::fstatat(pasta.Get(), nome.c_str(), &alvo, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) Falhar(errno, ACaminho);
      existe = false;
      break;
    }
    if (!S_ISLNK(alvo.st_mode)) break;
    if (links == kMaxLinks) Falhar(ELOOP, ACaminho);
    struct stat info_pasta;
    if (::fstat(pasta.Get(), &info_pasta) != 0) Falhar(errno, ACaminho);
    if (!LinkConfiavel(info_pasta, alvo)) {
      throw EGravacaoRecusada(
          ACaminho,
          "gravação recusada: o link simbólico " + onde.string() +
              " pode ter sido criado ou trocado por outro usuário, e segui-lo poderia "
              "substituir um arquivo que não é da configuração; nada foi gravado. O link e a "
              "pasta onde ele está devem pertencer a root ou a você, sem permissão de escrita "
              "para outros; ou troque o link pelo próprio arquivo");
    }
    const fs::path texto = LerLink(pasta.Get(), nome, ACaminho);
    TFileDescriptor seguinte(::openat(texto.is_absolute() ? AT_FDCWD : pasta.Get(),
                                      texto.has_parent_path() ? texto.parent_path().c_str() : ".",
                                      kAberturaPasta));
    if (seguinte.Get() < 0) Falhar(errno, ACaminho);
    nome = NomeFinal(texto, ACaminho);
    onde = texto.is_absolute() ? texto : onde.parent_path() / texto;
    pasta = std::move(seguinte);
  }

  // The new file goes beside the target, in the same folder, so that the
  // rename is atomic; O_EXCL with O_NOFOLLOW never opens what someone else put
  // under that name, link or file.
  std::string nome_temporario;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
    // a literal + std::string&& here.
    nome_temporario = ".";
    nome_temporario.append(nome)
        .append(".tmp")
        .append(std::to_string(::getpid()))
        .append("-")
        .append(std::to_string(counter++));
    fd = ::openat(pasta.Get(), nome_temporario.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) Falhar(errno, ACaminho);
  TFileDescriptor descriptor(fd);
  TTemporaryFile temporary(pasta.Get(), nome_temporario);

  // A file the user made private stays private; set-id bits are never copied
  // onto a file that this user now owns.
  if (existe && S_ISREG(alvo.st_mode)) (void)::fchmod(fd, alvo.st_mode & 0777);

  if (!WriteAll(fd, ABytes) || ::fsync(fd) != 0 || !descriptor.Close() ||
      ::renameat(pasta.Get(), temporary.Nome().c_str(), pasta.Get(), nome.c_str()) != 0) {
    Falhar(errno, ACaminho);
  }
  temporary.Keep();

  // Make the rename itself durable; the new file is in place either way.
  const int folder_fd = ::openat(pasta.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    (void)::fsync(folder_fd);
    ::close(folder_fd);
  }
}

}  // namespace spoolhub
