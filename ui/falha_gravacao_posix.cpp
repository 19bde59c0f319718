#include "ui/falha_gravacao.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace spoolhub {
namespace {

// ACaminho is APasta itself or lies below it (whole components compared).
bool Dentro(const std::filesystem::path& ACaminho, const std::filesystem::path& APasta) {
  auto c = ACaminho.begin();
  for (auto p = APasta.begin(); p != APasta.end(); ++p, ++c) {
    if (c == ACaminho.end() || *c != *p) return false;
  }
  return true;
}

}  // namespace

TSituacaoGravacao SituacaoGravacao(const std::string& AArquivo, const TLayoutPacote& APacote) {
  TSituacaoGravacao s;
  const uid_t uid = ::geteuid();
  const passwd* conta = ::getpwuid(uid);
  s.Usuario = conta != nullptr ? conta->pw_name : std::to_string(uid);
  const gid_t grupoPrincipal = conta != nullptr ? conta->pw_gid : ::getegid();

  std::error_code erro;
  const std::filesystem::path arquivo =
      std::filesystem::absolute(AArquivo, erro).lexically_normal();
  std::filesystem::path real = std::filesystem::weakly_canonical(arquivo, erro);
  if (erro) real = arquivo;
  s.Pasta = real.parent_path().string();
  // The save makes a new file in that folder and renames it over the old one.
  s.PastaGravavel = ::faccessat(AT_FDCWD, s.Pasta.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ||
                    (errno != EACCES && errno != EPERM);

  for (const std::string& pasta : APacote.Pastas) {
    if (Dentro(arquivo, pasta) || Dentro(real, pasta)) s.Empacotado = true;
  }
  if (!s.Empacotado) return s;
  s.Grupo = APacote.Grupo;
  const group* grupo = ::getgrnam(APacote.Grupo.c_str());
  if (grupo == nullptr) return s;
  s.GrupoExiste = true;
  const gid_t gid = grupo->gr_gid;
  s.MembroNoSistema = grupoPrincipal == gid;
  for (char** membro = grupo->gr_mem; membro != nullptr && *membro != nullptr; ++membro) {
    if (s.Usuario == *membro) s.MembroNoSistema = true;
  }
  std::vector<gid_t> grupos(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int total = ::getgroups(static_cast<int>(grupos.size()), grupos.data());
  grupos.resize(static_cast<size_t>(std::max(total, 0)));
  s.MembroNaSessao =
      ::getegid() == gid || std::find(grupos.begin(), grupos.end(), gid) != grupos.end();
  return s;
}

}  // namespace spoolhub
