#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/temp_file.h"

namespace spoolhub {
namespace {

/// A write past the file-size limit (ulimit -f, systemd's LimitFSIZE=) raises
/// SIGXFSZ, whose default action ends the whole program. Ignored, the write
/// fails with EFBIG and only the job that outgrew the limit is dropped. Set
/// here, before the first write to a job's file, unless someone handles it.
void IgnorarLimiteTamanho() {
  struct sigaction atual {};
  if (::sigaction(SIGXFSZ, nullptr, &atual) != 0 || atual.sa_handler != SIG_DFL) return;
  struct sigaction ignorar {};
  ignorar.sa_handler = SIG_IGN;
  sigemptyset(&ignorar.sa_mask);
  (void)::sigaction(SIGXFSZ, &ignorar, nullptr);
}

/// The login name of AUid, or its number where it has none.
std::string NomeUsuario(uid_t AUid) {
  std::vector<char> buffer(16384);
  passwd registro{};
  passwd* achado = nullptr;
  if (::getpwuid_r(AUid, &registro, buffer.data(), buffer.size(), &achado) == 0 && achado &&
      achado->pw_name)
    return achado->pw_name;
  return "uid " + std::to_string(AUid);
}

/// Records in AResultado, for the log, what is wrong with the folder and what
/// to do about it.
void Recusar(TCriacaoArquivo& AResultado, int AErro, std::string ATexto) {
  AResultado = {AErro, std::move(ATexto)};
}

/// Something that is not our folder stands at APasta (a link, a file, a
/// folder of another user): says what it is, whose it is and who can remove it.
void RecusarIntruso(TCriacaoArquivo& AResultado, const std::string& APasta,
                    const struct stat& AInfo, int AErro) {
  const uid_t eu = ::geteuid();
  const std::string dono = NomeUsuario(AInfo.st_uid);
  std::string oque;
  if (S_ISLNK(AInfo.st_mode)) {
    std::string destino(4096, '\0');
    const ssize_t n = ::readlink(APasta.c_str(), destino.data(), destino.size());
    destino.resize(n > 0 ? static_cast<size_t>(n) : 0);
    oque = APasta + " é um link simbólico" + (destino.empty() ? "" : " para " + destino) +
           ", não uma pasta (por segurança, não é seguido), e pertence ao usuário " + dono;
  } else if (!S_ISDIR(AInfo.st_mode)) {
    oque = APasta + " não é uma pasta, e pertence ao usuário " + dono;
  } else {
    oque = "a pasta " + APasta + " pertence ao usuário " + dono + ", não a " + NomeUsuario(eu) +
           " (que roda o Spoolhub): outro usuário pode tê-la criado antes, e nela os trabalhos "
           "não ficariam protegidos";
  }
  const bool pasta = S_ISDIR(AInfo.st_mode);
  const std::string remover = (pasta ? "rm -r " : "rm ") + APasta;
  const std::string fazer = AInfo.st_uid == eu
                                ? std::string(pasta ? "apague-a" : "apague-o") + " (" + remover +
                                      "); a pasta será criada de novo"
                                : std::string("peça ao administrador do computador que ") +
                                      (pasta ? "a apague" : "o apague") + " (sudo " + remover +
                                      "); a pasta será criada de novo, só para este usuário";
  Recusar(AResultado, AErro,
          oque + " - os trabalhos que precisarem desta pasta serão descartados; " + fazer);
}

/// Opens APasta, creating it with owner-only access when missing. The
/// descriptor, or -1 with the code (and the reason) in AResultado.
/// The checks run on the opened folder itself, so a folder swapped after the
/// check is never the one used.
int AbrirPasta(const std::string& APasta, TCriacaoArquivo& AResultado) {
  if (::mkdir(APasta.c_str(), 0700) != 0 && errno != EEXIST) {
    const int erro = errno;
    Recusar(AResultado, erro,
            "não foi possível criar a pasta " + APasta +
                " - os trabalhos que precisarem desta pasta serão descartados; confira se "
                "a pasta acima "
                "dela existe e aceita gravação por este usuário");
    return -1;
  }
  // O_NOFOLLOW: a symbolic link planted in the folder's place is refused
  // (ELOOP) instead of followed to somewhere its maker chose.
  const int fd = ::open(APasta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int erro = errno;
    struct stat info;
    if (::lstat(APasta.c_str(), &info) == 0 && (erro == ELOOP || erro == ENOTDIR)) {
      RecusarIntruso(AResultado, APasta, info, erro);
    } else {
      Recusar(AResultado, erro,
              "não foi possível abrir a pasta " + APasta +
                  " - os trabalhos que precisarem desta pasta serão descartados");
    }
    return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    AResultado.Erro = errno;
    ::close(fd);
    return -1;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    const int erro = EPERM;
    RecusarIntruso(AResultado, APasta, info, erro);
    ::close(fd);
    return -1;
  }
  // Ours, so ours to tighten (a folder made by hand, or under a loose umask).
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    const int erro = errno;
    Recusar(AResultado, erro,
            "a pasta " + APasta +
                " deixa outros usuários entrar e não pôde ser fechada a eles"
                " - os trabalhos que precisarem desta pasta serão descartados; "
                "ajuste-a com chmod 700 " +
                APasta + " ou apague-a");
    ::close(fd);
    return -1;
  }
  return fd;
}

/// Where O_TMPFILE is not supported: a fresh name, removed as soon as it is
/// open, so the file is unnamed from then on.
int CriarComNome(int APasta, int& AErro) {
  thread_local std::mt19937_64 aleatorio{std::random_device{}()};
  for (int tentativa = 0; tentativa < 100; ++tentativa) {
    const std::string nome = "trabalho-" + std::to_string(aleatorio());
    const int fd =
        ::openat(APasta, nome.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      (void)::unlinkat(APasta, nome.c_str(), 0);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  AErro = errno;
  return -1;
}

}  // namespace

std::string PastaTrabalhosPadrao() { return "/var/tmp/spoolhub-" + std::to_string(::geteuid()); }

std::string PastaTrabalhosDoUsuario() {
  // XDG's rule: a relative $XDG_CACHE_HOME is invalid and ignored.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + "/spoolhub";
  const char* casa = std::getenv("HOME");
  if (casa && casa[0] == '/') return std::string(casa) + "/.cache/spoolhub";
  return {};
}

std::string PrepararPastaTrabalhosDoUsuario() {
  const std::string pasta = PastaTrabalhosDoUsuario();
  if (pasta.empty()) return {};
  // Only a cache folder of the user's own: a program started with another
  // user's home (sudo -E) must not make folders there that its owner then
  // could not use. The cache folder may be missing in a fresh account; made
  // inside a home of the user's own, it is the user's. Ours inside it is
  // checked as always when a job's file is made.
  const auto deste_usuario = [](const std::string& APasta) {
    struct stat info;
    return ::stat(APasta.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid();
  };
  const std::string cache = pasta.substr(0, pasta.rfind('/'));
  if (!deste_usuario(cache)) {
    const std::string acima = cache.substr(0, std::max<size_t>(cache.rfind('/'), 1));
    if (!deste_usuario(acima) || (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) ||
        !deste_usuario(cache))
      return {};
  }
  return pasta;
}

bool ErroDiscoCheio(int AErro) { return AErro == ENOSPC || AErro == EDQUOT || AErro == EFBIG; }

bool ErroSemDescritores(int AErro) { return AErro == EMFILE || AErro == ENFILE; }

bool EspacoLivre(const std::string& APasta, uint64_t& ALivre) {
  struct statvfs fs {};
  if (::statvfs(APasta.c_str(), &fs) != 0) return false;
  ALivre = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  return true;
}

TCriacaoArquivo TArquivoTemporario::Criar(const std::string& APasta) {
  Fechar();
  IgnorarLimiteTamanho();
  TCriacaoArquivo resultado;
  const int pasta = AbrirPasta(APasta, resultado);
  if (pasta < 0) return resultado;
  FFd = ::openat(pasta, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (FFd < 0) FFd = CriarComNome(pasta, resultado.Erro);
  ::close(pasta);
  // Out of descriptors is the process's shortage, not the folder's.
  if (FFd < 0 && !ErroSemDescritores(resultado.Erro))
    Recusar(resultado, resultado.Erro,
            "não foi possível criar arquivo na pasta " + APasta +
                " - os trabalhos que precisarem desta pasta serão descartados; confira "
                "se ela aceita gravação por este usuário e se há espaço no disco");
  return resultado;
}

bool TArquivoTemporario::Gravar(const void* ADados, size_t ATamanho, int& AErro) {
  const auto* p = static_cast<const unsigned char*>(ADados);
  while (ATamanho > 0) {
    const ssize_t r = ::write(FFd, p, ATamanho);
    if (r < 0) {
      if (errno == EINTR) continue;
      AErro = errno;
      return false;
    }
    if (r == 0) {  // no progress: nothing more fits
      AErro = ENOSPC;
      return false;
    }
    p += r;
    ATamanho -= static_cast<size_t>(r);
  }
  return true;
}

long TArquivoTemporario::Ler(uint64_t AInicio, void* ABuffer, size_t ATamanho, int& AErro) const {
  // A read from the start begins a walk over the whole job, in order: pages
  // the system wrote out meanwhile are read ahead further. A hint only.
  if (AInicio == 0) (void)::posix_fadvise(static_cast<int>(FFd), 0, 0, POSIX_FADV_SEQUENTIAL);
  for (;;) {
    const ssize_t r = ::pread(FFd, ABuffer, ATamanho, static_cast<off_t>(AInicio));
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) {
      AErro = errno;
      return -1;
    }
  }
}

void TArquivoTemporario::Fechar() {
  if (FFd < 0) return;
  ::close(FFd);
  FFd = -1;
}

}  // namespace spoolhub
