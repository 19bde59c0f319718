#include "base/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/durable_file.h"
#include "base/erro_sistema.h"

namespace spoolhub {

struct TArquivoLogRotativo::TSistema {
  int Pasta = -1;
  int Arquivo = -1;
  std::string Nome;  // the log's name inside Pasta
  bool PastaDeOutros = false;
  bool Alheio = false;  // the last failure: something not ours in the log's place

  ~TSistema() {
    FecharArquivo();
    if (Pasta >= 0) ::close(Pasta);
  }
  void FecharArquivo() {
    if (Arquivo >= 0) ::close(Arquivo);
    Arquivo = -1;
  }
};

namespace {

// Read by the group: with the package, the group that may change the mappings.
constexpr mode_t kModo = 0640;

// A plain file of this user with no other name: the only kind the log writes
// to or reads.
bool Nosso(const struct stat& AInfo) {
  return S_ISREG(AInfo.st_mode) && AInfo.st_nlink == 1 && AInfo.st_uid == ::geteuid();
}

// Whether someone else than this user (or root) may put names into the
// folder, as logrotate judges it.
bool OutrosEscrevem(const struct stat& APasta) {
  return (APasta.st_mode & S_IWOTH) != 0 ||
         ((APasta.st_mode & S_IWGRP) != 0 && APasta.st_gid != 0) ||
         (APasta.st_uid != ::geteuid() && APasta.st_uid != 0);
}

std::string Numerado(const std::string& ANome, int ANumero) {
  return ANome + "." + std::to_string(ANumero);
}

// O_NONBLOCK: a pipe put in the log's place must not hang the program; it is
// refused as not a plain file. It changes nothing for a plain file.
constexpr int kAbertura = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

TArquivoLogRotativo::TArquivoLogRotativo(std::string AArquivo, uint64_t ALimite, int AGuardados)
    : FArquivo(std::move(AArquivo)),
      FLimite(ALimite),
      FGuardados(AGuardados < 1 ? 1 : AGuardados),
      FSistema(std::make_unique<TSistema>()) {}

TArquivoLogRotativo::~TArquivoLogRotativo() = default;

std::string TArquivoLogRotativo::Problema() const {
  if (FSistema->Alheio) {
    return "no lugar do arquivo há um link ou algo que não é um arquivo comum deste usuário, "
           "que foi deixado como está";
  }
  return DescreverErroSistema(static_cast<int>(FErro));
}

bool TArquivoLogRotativo::Abrir() {
  TSistema& s = *FSistema;
  s.Alheio = false;
  if (s.Pasta < 0) {
    const size_t barra = FArquivo.rfind('/');
    const std::string pasta =
        barra == std::string::npos ? "." : (barra == 0 ? "/" : FArquivo.substr(0, barra));
    s.Nome = barra == std::string::npos ? FArquivo : FArquivo.substr(barra + 1);
    if (s.Nome.empty() || s.Nome == "." || s.Nome == "..") {
      FErro = EISDIR;
      return false;
    }
    // Every later step works inside this folder, whatever becomes of its path.
    s.Pasta = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.Pasta < 0) {
      FErro = static_cast<unsigned long>(errno);
      return false;
    }
    struct stat info;
    if (::fstat(s.Pasta, &info) != 0) {
      FErro = static_cast<unsigned long>(errno);
      ::close(s.Pasta);
      s.Pasta = -1;
      return false;
    }
    s.PastaDeOutros = OutrosEscrevem(info);
  }
  return AbrirUmaVez();
}

bool TArquivoLogRotativo::AbrirUmaVez() {
  TSistema& s = *FSistema;
  s.FecharArquivo();
  const int fd =
      ::openat(s.Pasta, s.Nome.c_str(), O_WRONLY | O_APPEND | O_CREAT | kAbertura, kModo);
  if (fd < 0) {
    FErro = static_cast<unsigned long>(errno);
    // A link (ELOOP), a pipe without reader (ENXIO) or a folder in its place.
    s.Alheio = FErro == ELOOP || FErro == ENXIO || FErro == EISDIR;
    return false;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !Nosso(info)) {
    FErro = EPERM;
    s.Alheio = true;
    ::close(fd);
    return false;
  }
  FTamanho = static_cast<uint64_t>(info.st_size);
  s.Arquivo = fd;
  return true;
}

void TArquivoLogRotativo::Rotacionar() {
  TSistema& s = *FSistema;
  if (s.PastaDeOutros) {
    // Others may have put their own files or links among ours: the files
    // move only while each is still a plain file of ours, the log itself the
    // one we write to. A rename never follows a link and never leaves the
    // folder; this keeps it from moving or deleting what is not ours.
    struct stat atual, nome;
    bool nossos = ::fstat(s.Arquivo, &atual) == 0 &&
                  ::fstatat(s.Pasta, s.Nome.c_str(), &nome, AT_SYMLINK_NOFOLLOW) == 0 &&
                  nome.st_dev == atual.st_dev && nome.st_ino == atual.st_ino;
    for (int numero = 1; nossos && numero <= FGuardados; ++numero) {
      struct stat antigo;
      if (::fstatat(s.Pasta, Numerado(s.Nome, numero).c_str(), &antigo, AT_SYMLINK_NOFOLLOW) == 0)
        nossos = Nosso(antigo);
      else
        nossos = errno == ENOENT;
    }
    if (!nossos) {
      FTamanho = 0;
      RotacaoImpedida("entre ele e os antigos (" + Numerado(s.Nome, 1) + " a " +
                      Numerado(s.Nome, FGuardados) +
                      ") há um link ou algo que não é um arquivo comum deste usuário, numa pasta "
                      "em que outros podem gravar; remova-o");
      return;
    }
  }
  s.FecharArquivo();
  ::unlinkat(s.Pasta, Numerado(s.Nome, FGuardados).c_str(), 0);
  for (int numero = FGuardados - 1; numero >= 1; --numero) {
    ::renameat(s.Pasta, Numerado(s.Nome, numero).c_str(), s.Pasta,
               Numerado(s.Nome, numero + 1).c_str());
  }
  const bool movido =
      ::renameat(s.Pasta, s.Nome.c_str(), s.Pasta, Numerado(s.Nome, 1).c_str()) == 0 ||
      errno == ENOENT;
  const int erro = errno;
  if (!AbrirUmaVez()) {
    RotacaoImpedida(Problema(), true);
    return;
  }
  // Not moved (refused by the folder): appending goes on, and the next try
  // waits for another limit's worth.
  if (!movido) {
    FTamanho = 0;
    FErro = static_cast<unsigned long>(erro);
    s.Alheio = false;
    RotacaoImpedida(Problema());
  } else {
    FRotacaoImpedida = false;
  }
}

void TArquivoLogRotativo::Escrever(const std::string& ALinha) {
  TSistema& s = *FSistema;
  if (s.Pasta < 0) return;
  if (s.Arquivo < 0 && !AbrirUmaVez()) return;
  if (FTamanho > 0 && FTamanho + ALinha.size() > FLimite) {
    Rotacionar();
    if (s.Arquivo < 0) return;
  }
  // One write per line where the system allows it: O_APPEND keeps lines of
  // two writers whole.
  size_t escritos = 0;
  while (escritos < ALinha.size()) {
    const ssize_t agora = ::write(s.Arquivo, ALinha.data() + escritos, ALinha.size() - escritos);
    if (agora < 0) {
      if (errno == EINTR) continue;
      break;  // a full disk costs the line, not the program
    }
    escritos += static_cast<size_t>(agora);
  }
  FTamanho += escritos;
}

std::string CaminhoAoLado(const std::string& AArquivo, const std::string& ANome) {
  const std::filesystem::path caminho(SeguirLinksConfiaveis(AArquivo));
  return (caminho.parent_path() / ANome).string();
}

std::string LerFinalLog(const std::string& AArquivo, size_t AMaximo, bool& AInicio) {
  AInicio = false;
  const int fd = ::open(AArquivo.c_str(), O_RDONLY | kAbertura);
  if (fd < 0) return {};
  std::string bytes;
  struct stat info;
  if (::fstat(fd, &info) == 0 && Nosso(info)) {
    const auto tamanho = static_cast<uint64_t>(info.st_size);
    const uint64_t inicio = tamanho > AMaximo ? tamanho - AMaximo : 0;
    bytes.resize(static_cast<size_t>(tamanho - inicio));
    size_t lidos = 0;
    while (lidos < bytes.size()) {
      const ssize_t agora = ::pread(fd, bytes.data() + lidos, bytes.size() - lidos,
                                    static_cast<off_t>(inicio + lidos));
      if (agora < 0 && errno == EINTR) continue;
      if (agora <= 0) break;
      lidos += static_cast<size_t>(agora);
    }
    bytes.resize(lidos);
    AInicio = inicio == 0;
  }
  ::close(fd);
  return bytes;
}

}  // namespace spoolhub
