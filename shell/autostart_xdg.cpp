#include "shell/autostart.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/durable_file.h"
#include "base/erro_sistema.h"
#include "shell/desktop_entry.h"

namespace spoolhub {
namespace {

[[noreturn]] void Falhar(int AErro, const std::string& AQue) { LancarErroSistema(AErro, AQue); }

std::string PastaPessoal() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entrada{};
  passwd* achada = nullptr;
  if (::getpwuid_r(::getuid(), &entrada, buffer.data(), buffer.size(), &achada) == 0 &&
      achada != nullptr && achada->pw_dir != nullptr && achada->pw_dir[0] == '/') {
    return achada->pw_dir;
  }
  throw std::runtime_error("pasta pessoal do usuário desconhecida");
}

// Creates APasta and its missing parents with mode 0700, as the XDG base
// directory rules ask for folders made on the user's behalf.
void CriarPastas(const std::string& APasta) {
  for (std::size_t fim = 1; fim <= APasta.size(); ++fim) {
    if (fim < APasta.size() && APasta[fim] != '/') continue;
    const std::string parte = APasta.substr(0, fim);
    if (::mkdir(parte.c_str(), 0700) == 0 || errno == EEXIST) continue;
    Falhar(errno, "Não foi possível criar a pasta " + parte);
  }
  struct stat info {};
  if (::stat(APasta.c_str(), &info) != 0) Falhar(errno, "Não foi possível criar a pasta " + APasta);
  if (!S_ISDIR(info.st_mode)) Falhar(ENOTDIR, "Não foi possível criar a pasta " + APasta);
}

void ValidarNome(const std::string& ANome) {
  if (ANome.empty() || ANome.find('/') != std::string::npos || ANome == "." || ANome == "..") {
    throw std::invalid_argument("nome de atalho inválido: " + ANome);
  }
}

}  // namespace

std::string PastaInicializacao() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base = config != nullptr && config[0] == '/' ? config : PastaPessoal() + "/.config";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/autostart";
}

std::string ArquivoAtalhoInicializacao(const std::string& ANome) {
  ValidarNome(ANome);
  return PastaInicializacao() + "/" + ANome + ".desktop";
}

void CriarAtalhoInicializacao(const std::string& ANome, const std::string& AAlvo) {
  if (AAlvo.empty() || AAlvo[0] != '/') {
    throw std::invalid_argument("o programa do atalho precisa de caminho absoluto: " + AAlvo);
  }
  const std::string arquivo = ArquivoAtalhoInicializacao(ANome);
  const std::string conteudo =
      "[Desktop Entry]\nType=Application\nName=" + EscaparValorDesktop(ANome) +
      "\nExec=" + CitarArgumentoExec(AAlvo) + "\n";
  const std::string pasta = PastaInicializacao();
  CriarPastas(pasta);
  // The new entry is made under a hidden name without the .desktop ending,
  // which the desktop ignores until the rename puts the whole file in place.
  SubstituirArquivoDuravel(arquivo, conteudo);
}

void RemoverAtalhoInicializacao(const std::string& ANome) {
  const std::string arquivo = ArquivoAtalhoInicializacao(ANome);
  if (::unlink(arquivo.c_str()) != 0 && errno != ENOENT) {
    Falhar(errno, "Não foi possível apagar o arquivo " + arquivo);
  }
}

}  // namespace spoolhub
