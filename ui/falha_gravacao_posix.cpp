#include "ui/falha_gravacao.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "base/erro_sistema.h"
#include "base/main_thread.h"
#include "shell/child_process.h"

namespace spoolhub {
namespace {

// pkexec's own exit statuses (pkexec(1), RETURN VALUE).
constexpr int kPkexecDispensado = 126;
constexpr int kPkexecNaoAutorizado = 127;

// A name that no program can take for an option or a path.
bool NomeSimples(const std::string& ANome) {
  if (ANome.empty() || ANome.size() > 64 || ANome.front() == '-') return false;
  for (const char c : ANome) {
    const bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digito = c >= '0' && c <= '9';
    if (!letra && !digito && c != '_' && c != '.' && c != '-') return false;
  }
  return true;
}

// The last line a program wrote, without control characters.
std::string UltimaLinha(const std::string& ASaida) {
  std::string linha;
  for (const char c : ASaida) {
    if (c == '\n') {
      if (!linha.empty()) linha.push_back('\n');
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      linha.push_back(c);
    }
  }
  while (!linha.empty() && linha.back() == '\n') linha.pop_back();
  const size_t quebra = linha.rfind('\n');
  if (quebra != std::string::npos) linha.erase(0, quebra + 1);
  return linha.size() > 200 ? linha.substr(0, 200) + "..." : linha;
}

std::pair<bool, std::string> Incluir(const std::string& AUsuario, const std::string& AGrupo,
                                     const std::string& APastas) {
  const std::string falhou =
      "O usuário " + AUsuario + " não foi incluído no grupo \"" + AGrupo + "\": ";
  if (!NomeSimples(AUsuario) || !NomeSimples(AGrupo)) return {false, falhou + "nome inválido"};
  const std::string pkexec = ProcurarPrograma("pkexec", APastas);
  if (pkexec.empty()) return {false, falhou + "pkexec não está instalado"};
  const std::string gpasswd = ProcurarPrograma("gpasswd", APastas);
  if (gpasswd.empty()) return {false, falhou + "gpasswd não está instalado"};
  const TResultadoProcesso r = ExecutarPrograma({pkexec, gpasswd, "-a", AUsuario, AGrupo});
  if (!r.Iniciado) {
    return {false, falhou + "não foi possível executar o pkexec: " + DescreverErroSistema(r.Erro)};
  }
  if (r.Terminou && r.Codigo == 0) {
    return {true, "Usuário " + AUsuario + " incluído no grupo \"" + AGrupo +
                      "\". Saia da sessão e entre novamente (ou reinicie o computador) e abra o "
                      "Spoolhub outra vez para poder alterar as impressões cadastradas."};
  }
  if (!r.Terminou) return {false, falhou + "gpasswd interrompido"};
  if (r.Codigo == kPkexecDispensado) return {false, falhou + "autorização cancelada"};
  if (r.Codigo == kPkexecNaoAutorizado) {
    return {false, falhou + "autorização negada ou não obtida"};
  }
  std::string motivo = "gpasswd terminou com o código " + std::to_string(r.Codigo);
  const std::string linha = UltimaLinha(r.Saida);
  if (!linha.empty()) motivo += " (" + linha + ")";
  return {false, falhou + motivo};
}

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

void PedirInclusaoNoGrupo(const std::string& AUsuario, const std::string& AGrupo,
                          const std::string& APastas, TAoIncluirNoGrupo AoConcluir) {
  auto informar = [](const TAoIncluirNoGrupo& AAviso, bool AIncluido, const std::string& AMsg) {
    TMainThread::Synchronize([&] {
      if (AAviso) AAviso(AIncluido, AMsg);
    });
  };
  try {
    // Detached: the consent dialog may still be open when the program ends.
    std::thread([AUsuario, AGrupo, APastas, AoConcluir, informar] {
      const auto [incluido, msg] = Incluir(AUsuario, AGrupo, APastas);
      informar(AoConcluir, incluido, msg);
    }).detach();
  } catch (const std::exception&) {
    informar(AoConcluir, false,
             "O usuário " + AUsuario + " não foi incluído no grupo \"" + AGrupo +
                 "\": não foi possível iniciar o pedido");
  }
}

}  // namespace spoolhub
