#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "base/durable_file.h"
#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Only as root is AAcao run as another user (nobody): callers skip what needs
// that otherwise.
bool ComoOutroUsuario(const std::function<bool()>& AAcao) {
  return teste::ComoUsuarioSemPrivilegios([&] { return std::string(AAcao() ? "1" : "0"); }) == "1";
}

bool Link(const std::string& ATexto, const std::string& ACaminho) {
  return ::symlink(ATexto.c_str(), ACaminho.c_str()) == 0;
}

// Every entry under AFolder with what it is: a link's text, a file's mode and
// contents, or "pasta"; to see that nothing was added, removed or changed.
std::map<std::string, std::string> Retrato(const std::string& AFolder) {
  std::map<std::string, std::string> retrato;
  for (const auto& entrada : fs::recursive_directory_iterator(AFolder)) {
    const std::string caminho = entrada.path().string();
    struct stat info;
    if (::lstat(caminho.c_str(), &info) != 0) continue;
    std::string& descricao = retrato[caminho];
    if (S_ISLNK(info.st_mode)) {
      descricao = "link -> " + fs::read_symlink(caminho).string();
    } else if (S_ISDIR(info.st_mode)) {
      descricao = "pasta";
    } else {
      descricao = std::to_string(info.st_mode & 07777) + " " + teste::LerArquivo(caminho);
    }
  }
  return retrato;
}

// The installed layout and its attacks, in one folder F:
//   F/vitima      another user's private file, never to be written;
//   F/pasta/      the folder of the link that the program saves through
//                 (F/pasta/spoolhub.ini), its owner and mode set by each case;
//   F/dados/      the configuration's folder, writable by a group (as
//                 /var/lib/spoolhub is), holding spoolhub.ini.
struct TCasoLink {
  const char* FNome;
  bool FSoRoot;  // needs another user, so only root can set it up
  // Sets up F (given) and returns the path of the link that should be refused,
  // or "" when the save should go through; "?" when a step failed.
  std::function<std::string(const std::string&)> FMontar;
  std::string FAlvoSalvo;  // relative to F: the file a save that goes through replaces
};

TEST(SubstituirArquivoDuravel, FollowsALinkOnlyWhenNobodyButRootOrTheUserCouldHaveMadeIt) {
  const std::string conteudo = "[Geral]\nIniciarServicos=1\n";
  auto pasta_do_link = [](const std::string& F, mode_t AModo) {
    return ::mkdir((F + "/pasta").c_str(), 0700) == 0 &&
           ::chmod((F + "/pasta").c_str(), AModo) == 0;
  };
  const TCasoLink cases[] = {
      {"packaged layout: link in a folder only its owner may write, to a group's folder", false,
       [&](const std::string& F) {
         return pasta_do_link(F, 0755) && Link(F + "/dados/spoolhub.ini", F + "/pasta/spoolhub.ini")
                    ? ""
                    : "?";
       },
       "dados/spoolhub.ini"},
      {"relative link", false,
       [&](const std::string& F) {
         return pasta_do_link(F, 0755) && Link("../dados/spoolhub.ini", F + "/pasta/spoolhub.ini")
                    ? ""
                    : "?";
       },
       "dados/spoolhub.ini"},
      {"dangling link that the owner made creates its target", false,
       [&](const std::string& F) {
         return pasta_do_link(F, 0755) && Link(F + "/dados/novo.ini", F + "/pasta/spoolhub.ini")
                    ? ""
                    : "?";
       },
       "dados/novo.ini"},
      {"chain of links, each in a folder only its owner may write", false,
       [&](const std::string& F) {
         return pasta_do_link(F, 0755) && ::mkdir((F + "/meio").c_str(), 0755) == 0 &&
                        Link(F + "/meio/elo.ini", F + "/pasta/spoolhub.ini") &&
                        Link("../dados/spoolhub.ini", F + "/meio/elo.ini")
                    ? ""
                    : "?";
       },
       "dados/spoolhub.ini"},
      {"link in a world-writable sticky folder", false,
       [&](const std::string& F) {
         const std::string link = F + "/pasta/spoolhub.ini";
         if (!pasta_do_link(F, 01777)) return std::string("?");
         // As root the link is planted by another user, as an attacker would.
         return ComoOutroUsuario([&] { return Link(F + "/vitima", link); }) ? link : "?";
       },
       ""},
      {"link in a group-writable folder", false,
       [&](const std::string& F) {
         const std::string link = F + "/pasta/spoolhub.ini";
         return pasta_do_link(F, 02775) && Link(F + "/vitima", link) ? link : "?";
       },
       ""},
      {"dangling link in a shared folder creates nothing", false,
       [&](const std::string& F) {
         const std::string link = F + "/pasta/spoolhub.ini";
         return pasta_do_link(F, 01777) && Link(F + "/criado.ini", link) ? link : "?";
       },
       ""},
      {"chain whose second link lies in a shared folder", false,
       [&](const std::string& F) {
         const std::string elo = F + "/meio/elo.ini";
         return pasta_do_link(F, 0755) && ::mkdir((F + "/meio").c_str(), 0700) == 0 &&
                        ::chmod((F + "/meio").c_str(), 01777) == 0 &&
                        Link(elo, F + "/pasta/spoolhub.ini") && Link(F + "/vitima", elo)
                    ? elo
                    : "?";
       },
       ""},
      {"link owned by another user in a folder only root may write now", true,
       [&](const std::string& F) {
         const std::string link = F + "/pasta/spoolhub.ini";
         return pasta_do_link(F, 0777) &&
                        ComoOutroUsuario([&] { return Link(F + "/vitima", link); }) &&
                        ::chmod((F + "/pasta").c_str(), 0755) == 0
                    ? link
                    : "?";
       },
       ""},
      {"link that root made in a folder owned by another user", true,
       [&](const std::string& F) {
         const std::string link = F + "/pasta/spoolhub.ini";
         return pasta_do_link(F, 0755) && ::chown((F + "/pasta").c_str(), kNobody, kNobody) == 0 &&
                        Link(F + "/vitima", link)
                    ? link
                    : "?";
       },
       ""},
  };
  for (const auto& c : cases) {
    if (c.FSoRoot && ::geteuid() != 0) {
      std::printf("skipped without root: %s\n", c.FNome);
      continue;
    }
    teste::TPastaTemporaria pasta;
    const std::string F = pasta.Caminho();
    ASSERT_EQ(::chmod(F.c_str(), 0755), 0);  // another user may reach what is inside
    teste::GravarArquivo(F + "/vitima", "segredo\n");
    ASSERT_EQ(::chmod((F + "/vitima").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((F + "/dados").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((F + "/dados").c_str(), 02777), 0);
    teste::GravarArquivo(F + "/dados/spoolhub.ini", "[Geral]\n");
    ASSERT_EQ(::chmod((F + "/dados/spoolhub.ini").c_str(), 0664), 0);

    const std::string recusado = c.FMontar(F);
    ASSERT_NE(recusado, "?") << c.FNome;
    const std::map<std::string, std::string> antes = Retrato(F);

    std::string erro;
    try {
      SubstituirArquivoDuravel(F + "/pasta/spoolhub.ini", conteudo);
    } catch (const EGravacaoRecusada& e) {
      erro = e.what();
    } catch (const std::system_error& e) {
      erro = std::string("system_error: ") + e.what();
    }

    std::map<std::string, std::string> esperado = antes;
    if (recusado.empty()) {
      EXPECT_EQ(erro, "") << c.FNome;
      const std::string alvo = F + "/" + c.FAlvoSalvo;
      // A target that existed keeps its mode; a new one gets 0666 less the umask.
      const mode_t umask_atual = ::umask(0);
      ::umask(umask_atual);
      const std::string modo = antes.contains(alvo)
                                   ? antes.at(alvo).substr(0, antes.at(alvo).find(' '))
                                   : std::to_string(0666 & ~umask_atual);
      esperado[alvo] = modo + " " + conteudo;
      EXPECT_EQ(teste::LerArquivo(F + "/pasta/spoolhub.ini"), conteudo) << c.FNome;
    } else {
      EXPECT_EQ(erro, "Não foi possível gravar o arquivo " + F +
                          "/pasta/spoolhub.ini: gravação recusada: o link simbólico " + recusado +
                          " pode ter sido criado ou trocado por outro usuário, e segui-lo poderia "
                          "substituir um arquivo que não é da configuração; nada foi gravado. O "
                          "link e a pasta onde ele está devem pertencer a root ou a você, sem "
                          "permissão de escrita para outros; ou troque o link pelo próprio arquivo")
          << c.FNome;
    }
    // Links kept as they were, the victim untouched, no temporary file left.
    EXPECT_EQ(Retrato(F), esperado) << c.FNome;
    ::chmod((F + "/pasta").c_str(), 0755);  // so that the folder can be removed
  }
}

// The temporary name is predictable (process and counter): whoever can write
// the folder may plant links under it ahead of the save.
TEST(SubstituirArquivoDuravel, NeverWritesThroughALinkPlantedAtTheTemporaryName) {
  teste::TPastaTemporaria pasta;
  const std::string vitima = pasta.Caminho("vitima");
  teste::GravarArquivo(vitima, "segredo\n");
  ASSERT_EQ(::mkdir(pasta.Caminho("dados").c_str(), 0777), 0);
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(Link(vitima, pasta.Caminho("dados/.spoolhub.ini.tmp" + std::to_string(::getpid()) +
                                           "-" + std::to_string(i))));
  }
  try {
    SubstituirArquivoDuravel(pasta.Caminho("dados/spoolhub.ini"), "[Geral]\n");
    EXPECT_EQ(teste::LerArquivo(pasta.Caminho("dados/spoolhub.ini")), "[Geral]\n");
  } catch (const std::system_error& e) {
    // Every name it tried was taken: failing is right, writing through one is not.
    EXPECT_EQ(e.code().value(), EEXIST) << e.what();
  }
  EXPECT_EQ(teste::LerArquivo(vitima), "segredo\n");
  int links = 0;
  for (const auto& entrada : fs::directory_iterator(pasta.Caminho("dados"))) {
    if (fs::is_symlink(entrada.symlink_status())) ++links;
  }
  EXPECT_EQ(links, 300);
}

TEST(SubstituirArquivoDuravel, KeepsTheModeOfTheFileItReplacesButNeverItsSetIdBits) {
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  const struct {
    mode_t FAntes, FDepois;
  } cases[] = {{0600, 0600}, {0664, 0664}, {06755, 0755}, {01640, 0640}};
  for (const auto& c : cases) {
    teste::GravarArquivo(arquivo, "antigo");
    ASSERT_EQ(::chmod(arquivo.c_str(), c.FAntes), 0);
    SubstituirArquivoDuravel(arquivo, "novo");
    struct stat info;
    ASSERT_EQ(::stat(arquivo.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.FDepois) << std::oct << c.FAntes;
    EXPECT_EQ(teste::LerArquivo(arquivo), "novo");
    EXPECT_EQ(pasta.Nomes(), std::vector<std::string>{"spoolhub.ini"});
  }
}

}  // namespace
}  // namespace spoolhub
