#include "ui/qt/instancia_unica.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>

#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

using TResultado = TInstanciaUnica::TResultado;

class InstanciaUnica : public ::testing::Test {
 protected:
  InstanciaUnica() {
    std::filesystem::create_directory(FRaiz.Caminho("run"));
    ::chmod(FRaiz.Caminho("run").c_str(), 0700);
    std::filesystem::create_directory(FRaiz.Caminho("bin"));
    teste::GravarArquivo(Ini(), "[Geral]\n");
  }
  std::string Ini() const { return FRaiz.Caminho("bin/spoolhub.ini"); }
  QString Pasta() const { return QString::fromStdString(FRaiz.Caminho("run")); }

  // A later start of AArquivo, on a thread of its own, while this thread runs
  // the event loop that the first copy answers from.
  TResultado SegundaPartida(const std::string& AArquivo, const QString& APasta, int ATempoMs) {
    std::atomic<bool> pronto{false};
    TResultado resultado = TResultado::SemControle;
    std::thread outra([&] {
      TInstanciaUnica segunda(AArquivo, APasta);
      resultado = segunda.Assumir(ATempoMs);
      pronto = true;
    });
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pronto && std::chrono::steady_clock::now() < limite)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    outra.join();
    return resultado;
  }

  teste::TPastaTemporaria FRaiz;
};

// Whatever path reaches the same file, a second start finds the first, which
// is asked for its window; another file runs a copy of its own.
TEST_F(InstanciaUnica, ASecondStartOfTheSameFileAsksTheFirstAndEnds) {
  std::filesystem::create_directory_symlink(FRaiz.Caminho("bin"), FRaiz.Caminho("link"));
  TInstanciaUnica primeira(Ini(), Pasta());
  int pedidos = 0;
  QObject::connect(&primeira, &TInstanciaUnica::MostrarJanelaPedida, [&] { ++pedidos; });
  ASSERT_EQ(primeira.Assumir(), TResultado::Primeira) << primeira.Problema().toStdString();
  EXPECT_TRUE(primeira.Problema().isEmpty());
  EXPECT_TRUE(primeira.CaminhoSocket().startsWith(Pasta() + QStringLiteral("/spoolhub-")));

  const std::string caminhos[] = {
      Ini(),
      FRaiz.Caminho("link/spoolhub.ini"),
      FRaiz.Caminho("bin/../bin/spoolhub.ini"),
  };
  for (const std::string& caminho : caminhos) {
    SCOPED_TRACE(caminho);
    const int antes = pedidos;
    EXPECT_EQ(SegundaPartida(caminho, Pasta(), 5000), TResultado::Avisada);
    EXPECT_EQ(pedidos, antes + 1);
  }

  // Another configuration file is another program.
  teste::GravarArquivo(FRaiz.Caminho("bin/outro.ini"), "");
  TInstanciaUnica outra(FRaiz.Caminho("bin/outro.ini"), Pasta());
  EXPECT_EQ(outra.Assumir(), TResultado::Primeira);
  EXPECT_NE(outra.CaminhoSocket(), primeira.CaminhoSocket());

  // Once the first lets go, the next start is the one copy again.
  primeira.Liberar();
  EXPECT_FALSE(QFileInfo::exists(primeira.CaminhoSocket()));
  TInstanciaUnica seguinte(Ini(), Pasta());
  EXPECT_EQ(seguinte.Assumir(), TResultado::Primeira);
}

// A socket file left by a copy that crashed answers nothing: it is replaced,
// and the new copy answers on it.
TEST_F(InstanciaUnica, ASocketLeftBehindIsReplaced) {
  const std::string socket =
      FRaiz.Caminho("run/") + TInstanciaUnica::NomeSocket(Ini()).toStdString() + ".sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  ASSERT_LT(socket.size(), sizeof endereco.sun_path);
  std::copy(socket.begin(), socket.end(), endereco.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  ::close(fd);  // the file stays; nothing listens on it
  ASSERT_TRUE(std::filesystem::is_socket(socket));

  TInstanciaUnica primeira(Ini(), Pasta());
  int pedidos = 0;
  QObject::connect(&primeira, &TInstanciaUnica::MostrarJanelaPedida, [&] { ++pedidos; });
  ASSERT_EQ(primeira.Assumir(1000), TResultado::Primeira);
  EXPECT_TRUE(primeira.Problema().isEmpty()) << primeira.Problema().toStdString();
  EXPECT_EQ(primeira.CaminhoSocket().toStdString(), socket);
  EXPECT_EQ(SegundaPartida(Ini(), Pasta(), 5000), TResultado::Avisada);
  EXPECT_EQ(pedidos, 1);
  // The socket itself is for this user alone.
  struct stat info {};
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);
}

// A copy that holds the lock but never answers is not doubled: the later
// start gives up after its time.
TEST_F(InstanciaUnica, ACopyThatDoesNotAnswerIsNotDoubled) {
  TInstanciaUnica primeira(Ini(), Pasta());
  ASSERT_EQ(primeira.Assumir(), TResultado::Primeira);
  // This thread runs no event loop meanwhile, so the first cannot answer.
  TInstanciaUnica segunda(Ini(), Pasta());
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(segunda.Assumir(700), TResultado::SemResposta);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
  EXPECT_FALSE(segunda.Problema().isEmpty());
}

// A runtime folder that someone else could have made or could enter is not
// used at all: nothing is created in it, and the program runs on its own.
TEST_F(InstanciaUnica, AFolderThatIsNotPrivateIsNotUsed) {
  std::filesystem::create_directory(FRaiz.Caminho("aberta"));
  ::chmod(FRaiz.Caminho("aberta").c_str(), 0755);
  std::filesystem::create_directory_symlink(FRaiz.Caminho("run"), FRaiz.Caminho("atalho"));
  std::filesystem::create_directory(FRaiz.Caminho("alheia"));
  ::chmod(FRaiz.Caminho("alheia").c_str(), 0700);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(FRaiz.Caminho("alheia").c_str(), 65534, 65534), 0);
  }
  struct TCaso {
    const char* Pasta;
    bool Aplicavel;
  } casos[] = {
      {"aberta", true},
      {"atalho", true},  // a link, even to a good folder
      {"nao-existe", true},
      {"alheia", root},  // another user's, only root can make one here
  };
  for (const auto& c : casos) {
    if (!c.Aplicavel) continue;
    SCOPED_TRACE(c.Pasta);
    const QString pasta = QString::fromStdString(FRaiz.Caminho(c.Pasta));
    TInstanciaUnica instancia(Ini(), pasta);
    EXPECT_EQ(instancia.Assumir(), TResultado::SemControle);
    EXPECT_FALSE(instancia.Problema().isEmpty());
  }
  EXPECT_TRUE(std::filesystem::is_empty(FRaiz.Caminho("aberta")));
  EXPECT_TRUE(std::filesystem::is_empty(FRaiz.Caminho("run")));
  EXPECT_TRUE(std::filesystem::is_empty(FRaiz.Caminho("alheia")));
}

}  // namespace
}  // namespace spoolhub
