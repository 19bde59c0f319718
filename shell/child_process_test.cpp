/*
 * Tests ExecutarPrograma and ProcurarPrograma with small /bin/sh scripts that the fixture writes
 * into a temporary folder. Most scripts record what they received (the argument vector, open
 * descriptors, pids), either NUL-separated in a file that the test reads back and splits, or on
 * their output. The cases check exact argument passing without a shell, exit code, death by
 * signal, a failed start, the output tail kept, what the child inherits, and that the call does
 * not wait for grandchildren. ProcurarPrograma is checked folder by folder.
 */
#include "shell/child_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "shell/shell_test_support.h"

namespace spoolhub {
namespace {

using teste::GravarArquivo;
using teste::LerArquivo;
using teste::SepararNul;

class ExecutarProgramaTeste : public ::testing::Test {
 protected:
  // Writes a shebang script with mode 0755 and returns its absolute path, so it runs directly as
  // argv[0] with no PATH lookup.
  std::string Script(const std::string& ANome, const std::string& ACorpo) {
    const std::string caminho = FTmp.Caminho() + "/" + ANome;
    GravarArquivo(caminho, "#!/bin/sh\n" + ACorpo, 0755);
    return caminho;
  }
  // Holds every script and record file of one test.
  teste::TPastaTemporaria FTmp;
};

TEST_F(ExecutarProgramaTeste, PassaOVetorDeArgumentosSemShell) {
  const std::string registro = FTmp.Caminho() + "/argv";
  // $0 and each argument are written followed by a NUL, so empty arguments and ones holding
  // newlines survive the round trip.
  const std::string programa =
      Script("eco", "printf '%s\\0' \"$0\" \"$@\" > '" + registro + "'\n");
  // An empty string, blanks, $, backquotes, separators, quotes, a newline and a glob: a shell
  // parsing the vector would change or expand any of them, so equality shows the vector reaches
  // the program untouched.
  const std::vector<std::string> args{programa, "", "a b", "$HOME", "`id`", "x;y|z", "'\"",
                                      "linha\nnova", "*"};

  const TResultadoProcesso r = ExecutarPrograma(args);

  ASSERT_TRUE(r.Iniciado);
  EXPECT_TRUE(r.Terminou);
  EXPECT_EQ(r.Codigo, 0);
  // $0 is the script path, equal to args[0], so the whole vector compares equal.
  EXPECT_EQ(SepararNul(LerArquivo(registro)), args);
}

TEST_F(ExecutarProgramaTeste, RelataCodigoSinalSaidaEFalhaAoIniciar) {
  const TResultadoProcesso codigo =
      ExecutarPrograma({Script("falha", "echo primeira; echo 'ERROR: porta ruim' >&2; exit 3\n")});
  EXPECT_TRUE(codigo.Terminou);
  EXPECT_EQ(codigo.Codigo, 3);
  EXPECT_EQ(codigo.Saida, "primeira\nERROR: porta ruim\n");

  // The script sends itself SIGKILL: Iniciado holds, Terminou is false and Sinal carries the
  // signal.
  const TResultadoProcesso sinal = ExecutarPrograma({Script("morre", "kill -9 $$\n")});
  EXPECT_TRUE(sinal.Iniciado);
  EXPECT_FALSE(sinal.Terminou);
  EXPECT_EQ(sinal.Sinal, SIGKILL);

  const TResultadoProcesso muito =
      ExecutarPrograma({Script("tagarela", "i=0; while [ $i -lt 3000 ]; do echo linha $i; "
                                           "i=$((i+1)); done; echo fim\n")});
  EXPECT_EQ(muito.Codigo, 0);
  EXPECT_LE(muito.Saida.size(), 4096u);
  EXPECT_TRUE(muito.Saida.ends_with("linha 2999\nfim\n"));

  // A missing path: the start fails and Erro carries ENOENT.
  const TResultadoProcesso ausente = ExecutarPrograma({FTmp.Caminho() + "/nao-existe"});
  EXPECT_FALSE(ausente.Iniciado);
  EXPECT_EQ(ausente.Erro, ENOENT);

  EXPECT_FALSE(ExecutarPrograma({"sh", "-c", "true"}).Iniciado) << "PATH must not be searched";
}

// The program runs elevated: it must not get the process's sockets, must not
// read the caller's stdin, and must see SIGPIPE at its default action even
// though the engine ignores it.
TEST_F(ExecutarProgramaTeste, FilhoNaoHerdaDescritoresNemSigpipeIgnorado) {
  const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);  // no close-on-exec on purpose
  ASSERT_GE(escuta, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  ASSERT_EQ(::listen(escuta, 5), 0);
  // F_DUPFD copies the socket to the lowest free descriptor at or above 60, so the check also
  // covers descriptors far from 0 to 2.
  const int alto = ::fcntl(escuta, F_DUPFD, 60);  // also without close-on-exec
  ASSERT_GE(alto, 60);
  struct sigaction antes {};
  struct sigaction ignorar {};
  // The test process ignores SIGPIPE; the old action is saved in antes and put back after the run.
  ignorar.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignorar, &antes);

  const std::string registro = FTmp.Caminho() + "/fds";
  // For each entry of its /proc fd folder the script writes the number and link target,
  // NUL-separated, then prints its SigIgn line, which lands in r.Saida.
  const TResultadoProcesso r = ExecutarPrograma(
      {Script("fds", "for f in /proc/$$/fd/*; do printf '%s\\0' \"${f##*/}\" \"$(readlink $f)\"; "
                     "done > '" + registro + "'\n"
                     "grep '^SigIgn:' /proc/$$/status\n")});

  ::sigaction(SIGPIPE, &antes, nullptr);
  ::close(alto);
  ::close(escuta);
  // The handler and descriptors were restored above, before any ASSERT could leave the test early.
  ASSERT_EQ(r.Codigo, 0) << r.Saida;
  const auto campos = SepararNul(LerArquivo(registro));
  // Entries come in number/target pairs, so an odd count means a broken record.
  ASSERT_EQ(campos.size() % 2, 0u);
  for (std::size_t i = 0; i < campos.size(); i += 2) {
    const int fd = std::stoi(campos[i]);
    // Descriptor 0 must be /dev/null so the program never reads the caller's stdin.
    if (fd == 0) {
      EXPECT_EQ(campos[i + 1], "/dev/null");
    }
    EXPECT_NE(fd, alto);
    // No descriptor may point at any socket, whatever its number.
    EXPECT_EQ(campos[i + 1].rfind("socket:", 0), std::string::npos) << "fd " << fd;
  }
  const auto inicio = r.Saida.find("SigIgn:");
  ASSERT_NE(inicio, std::string::npos) << r.Saida;
  // SigIgn is a hex mask; substr skips the seven characters of "SigIgn:" and stoull skips the
  // blank before the digits.
  const unsigned long long ignorados = std::stoull(r.Saida.substr(inicio + 7), nullptr, 16);
  // Bit n-1 stands for signal n; with SIGPIPE 13 this is 1<<12, which must be clear.
  EXPECT_EQ(ignorados & (1ull << (SIGPIPE - 1)), 0u);
}

// The script backgrounds a 30-second sleep that inherits the output pipe, records its pid and
// exits.
TEST_F(ExecutarProgramaTeste, NaoEsperaPeloNetoQueSeguraASaida) {
  const std::string pidNeto = FTmp.Caminho() + "/neto";
  const TResultadoProcesso r =
      ExecutarPrograma({Script("pai", "sleep 30 &\necho $! > '" + pidNeto + "'\nexit 0\n")});
  ASSERT_EQ(r.Codigo, 0);
  const pid_t neto = std::stoi(LerArquivo(pidNeto));
  // Returned while the grandchild still holds the output pipe open.
  EXPECT_EQ(::kill(neto, 0), 0);
  ::kill(neto, SIGKILL);
}

// In the folders a, b and c, ufw is in turn a non-executable file, a folder and an executable;
// only c's qualifies.
TEST(ProcurarPrograma, PrimeiraPastaAbsolutaComExecutavel) {
  teste::TPastaTemporaria tmp;
  const std::string a = tmp.Caminho() + "/a", b = tmp.Caminho() + "/b", c = tmp.Caminho() + "/c";
  for (const auto& p : {a, b, c}) ASSERT_EQ(::mkdir(p.c_str(), 0755), 0);
  GravarArquivo(a + "/ufw", "#!/bin/sh\n", 0644);     // not executable
  ASSERT_EQ(::mkdir((b + "/ufw").c_str(), 0755), 0);  // a folder
  GravarArquivo(c + "/ufw", "#!/bin/sh\n", 0755);
  GravarArquivo(tmp.Caminho() + "/ufw", "#!/bin/sh\n", 0755);

  // The empty entry between b and c is skipped, and c comes before the temporary folder, so the
  // first match wins.
  EXPECT_EQ(ProcurarPrograma("ufw", a + ":" + b + "::" + c + ":" + tmp.Caminho()), c + "/ufw");
  // A trailing slash still yields one slash in the result.
  EXPECT_EQ(ProcurarPrograma("ufw", c + "/"), c + "/ufw");
  EXPECT_EQ(ProcurarPrograma("ufw", a + ":" + b), "");
  char antes[4096];
  ASSERT_NE(::getcwd(antes, sizeof antes), nullptr);
  ASSERT_EQ(::chdir(tmp.Caminho().c_str()), 0);
  // The working directory holds ufw and c/ufw, yet ".", "c" and the empty entry find nothing.
  EXPECT_EQ(ProcurarPrograma("ufw", ".:c:"), "") << "relative folders must be skipped";
  ASSERT_EQ(::chdir(antes), 0);
  // A name in no folder also gives the empty string.
  EXPECT_EQ(ProcurarPrograma("firewall-cmd", c), "");
}

}  // namespace
}  // namespace spoolhub
