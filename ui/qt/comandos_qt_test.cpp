// The window's commands, start-up and end on the real Qt window (offscreen),
// with real listeners on 127.0.0.1 printing to the fake spooler and a
// configuration file in a private folder.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "config/config_manager.h"
#include "config/test_folder.h"
#include "engine/engine_test_support.h"
#include "engine/fake_spooler.h"
#include "engine/main_thread.h"
#include "engine/spoolhub_manager.h"
#include "shell/autostart.h"
#include "ui/principal.h"
#include "ui/qt/fim_sessao.h"
#include "ui/qt/ponte_main_thread.h"
#include "ui/qt/principal_qt.h"

namespace spoolhub {
namespace {

using teste::PortaLivre;

const std::string PortaInvalida = "Porta inválida! Informe um valor entre 1 e 65535.";
const std::string Duplicada = "Já existe uma configuração para esta porta!";
const std::string SemImpressora = "Selecione uma impressora!";

std::string Ler(const std::string& ACaminho) {
  std::ifstream f(ACaminho);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct TVinculo {
  TVinculo() { TMainThread::Bind(); }
  ~TVinculo() { TMainThread::Close(); }
};

class Comandos : public ::testing::Test {
 protected:
  Comandos() {
    FSpooler->ListaImpressoras = {"Cozinha", "Bar"};
    std::filesystem::create_directory(FPasta.Path("vazia"));
    setenv("XDG_CONFIG_HOME", FPasta.Path("xdg").c_str(), 1);
  }
  ~Comandos() override {
    FForm.reset();
    TSpoolhubManager::AguardarClientes(std::chrono::seconds(5));
  }

  // Writes the file, creates the form on it and runs its start-up.
  void Iniciar(const std::string& AIni) {
    std::ofstream(Ini()) << AIni;
    FConfig = std::make_unique<TConfigManager>(Ini());
    TAmbientePrincipal ambiente;
    ambiente.Spooler = FSpooler;
    ambiente.PastasFirewall = FPasta.Path("vazia");  // no firewall installed
    ambiente.Executavel = "/opt/spoolhub/spoolhub";
    FForm = std::make_unique<TfrmPrincipal>(FView, *FConfig, ambiente);
    FForm->FormCreate();
    // Without a notification area (offscreen) start-up shows the window.
    FView.show();
    W<QTabWidget>("PageControl1")->setCurrentIndex(1);
    FView.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&FView));
  }
  std::string Ini() const { return FPasta.Path("spoolhub.ini"); }
  static std::string Mapa(int ANumero, int32_t APorta, const std::string& AImpressora,
                          bool AAtivo = true) {
    return "[Impressora_" + std::to_string(ANumero) + "]\nPorta=" + std::to_string(APorta) +
           "\nNomeImpressora=" + AImpressora + "\nDescricao=D" + std::to_string(ANumero) +
           "\nAtivo=" + (AAtivo ? "1" : "0") + "\n";
  }

  template <class T = QWidget>
  T* W(const char* ANome) {
    T* w = FView.findChild<T*>(QString::fromLatin1(ANome));
    EXPECT_NE(w, nullptr) << ANome;
    return w;
  }
  QTableWidget* Lista() { return W<QTableWidget>("lvImpressoras"); }
  bool Habilitado(const char* ANome) { return W(ANome)->isEnabled(); }
  std::vector<TLinhaLista> Linhas() {
    std::vector<TLinhaLista> linhas;
    auto texto = [&](int ALinha, int AColuna) {
      return Lista()->item(ALinha, AColuna)->text().toStdString();
    };
    for (int i = 0; i < Lista()->rowCount(); ++i)
      linhas.push_back({texto(i, 0), texto(i, 1), texto(i, 2), texto(i, 3)});
    return linhas;
  }
  // The control the window gives the focus to (it is inactive while a box is open).
  bool TemFoco(const char* ANome) {
    return FView.focusWidget() == W(ANome);
  }
  void Clicar(const char* ANome) { W<QPushButton>(ANome)->click(); }
  std::string Status(int ALinha) { return Lista()->item(ALinha, 3)->text().toStdString(); }
  // The log's messages, without their timestamps.
  std::vector<std::string> Log() {
    std::vector<std::string> msgs;
    const QString texto = W<QPlainTextEdit>("mmoLog")->toPlainText();
    if (texto.isEmpty()) return msgs;
    for (const QString& l : texto.split(QLatin1Char('\n'))) {
      msgs.push_back(l.mid(l.indexOf(QStringLiteral(" - ")) + 3).toStdString());
    }
    return msgs;
  }
  bool EsperarLog(const std::string& AMsg) {
    return QTest::qWaitFor([&] {
      for (const auto& m : Log()) if (m == AMsg) return true;
      return false;
    });
  }
  bool EsperarStatus(int ALinha, const char* AStatus) {
    return QTest::qWaitFor([&] { return Lista()->rowCount() > ALinha && Status(ALinha) == AStatus; });
  }
  // Answers the next modal box with AResposta and keeps its text.
  void AoAbrirCaixa(QMessageBox::StandardButton AResposta) {
    QTimer::singleShot(0, &FView, [this, AResposta] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(caixa, nullptr);
      FCaixas.push_back({caixa->text().toStdString(), caixa->windowTitle().toStdString()});
      if (FAntesDeResponder) FAntesDeResponder();
      caixa->button(AResposta)->click();
    });
  }
  // Clicks "Adicionar" with APorta typed and returns the message shown, if any.
  std::string Adicionar(const std::string& APorta) {
    W<QLineEdit>("edtPorta")->setText(QString::fromStdString(APorta));
    const size_t antes = FCaixas.size();
    bool aberta = false;
    QTimer::singleShot(0, &FView, [&] {
      if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        aberta = true;
        FCaixas.push_back({caixa->text().toStdString(), caixa->windowTitle().toStdString()});
        caixa->button(QMessageBox::Ok)->click();
      }
    });
    Clicar("btnAdicionarImp");
    QApplication::processEvents();  // the timer, when no box opened
    return aberta && FCaixas.size() > antes ? FCaixas.back().first : std::string();
  }

  TTestFolder FPasta;
  TVinculo FVinculo;
  TPonteMainThread FPonte;
  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  std::unique_ptr<TConfigManager> FConfig;
  TfrmPrincipalQt FView;
  std::unique_ptr<TfrmPrincipal> FForm;
  std::vector<std::pair<std::string, std::string>> FCaixas;
  std::function<void()> FAntesDeResponder;
};

TEST_F(Comandos, PortFieldTexts) {
  Iniciar("[Geral]\nIniciarWindows=0\nIniciarServicos=0\n");
  struct TCaso {
    const char* Texto;
    std::string Mensagem;  // empty: added
    int32_t Porta;
  } casos[] = {
      {"0", PortaInvalida, 0},        {"65536", PortaInvalida, 0},   {"-1", PortaInvalida, 0},
      {"abc", PortaInvalida, 0},      {"", PortaInvalida, 0},        {"9100 ", PortaInvalida, 0},
      {"$", PortaInvalida, 0},        {"0x", PortaInvalida, 0},      {"4294967297", PortaInvalida, 0},
      {" 9100", "", 9100},            {"$2390", "", 9104},           {"0x2390", Duplicada, 0},
      {"+9100", Duplicada, 0},        {"X2391", "", 9105},
  };
  std::vector<int32_t> esperadas;
  for (const auto& c : casos) {
    W<QLineEdit>("edtDescricao")->setText(QStringLiteral("Caixa"));
    W("btnAdicionarImp")->setFocus();
    EXPECT_EQ(Adicionar(c.Texto), c.Mensagem) << c.Texto;
    if (c.Mensagem.empty()) {
      esperadas.push_back(c.Porta);
      EXPECT_EQ(W<QLineEdit>("edtPorta")->text().toStdString(), std::to_string(c.Porta + 1));
    } else {
      EXPECT_TRUE(TemFoco("edtPorta")) << c.Texto;
      EXPECT_EQ(W<QLineEdit>("edtPorta")->text().toStdString(), c.Texto);  // kept as typed
      EXPECT_EQ(W<QLineEdit>("edtDescricao")->text(), QStringLiteral("Caixa"));
    }
  }
  EXPECT_EQ(FCaixas.front().second, TituloAplicacao);
  TConfigManager salvo(Ini());
  salvo.Carregar();
  std::vector<int32_t> portas;
  for (const auto& m : salvo.ListaImpressoras()) portas.push_back(m->Porta());
  EXPECT_EQ(portas, esperadas);
}

TEST_F(Comandos, SuccessfulAddThenTheFirewallOutcome) {
  Iniciar("[Geral]\nIniciarServicos=0\n" + Mapa(0, 9000, "Cozinha"));
  Lista()->selectRow(0);
  ASSERT_TRUE(Habilitado("cxRemover"));
  W<QComboBox>("cmbImpressora")->setCurrentIndex(1);
  W<QLineEdit>("edtDescricao")->setText(QStringLiteral(" Bar "));
  EXPECT_EQ(Adicionar("9100"), "");
  EXPECT_EQ(W<QLineEdit>("edtPorta")->text(), QStringLiteral("9101"));
  EXPECT_EQ(W<QLineEdit>("edtDescricao")->text(), QString());
  EXPECT_EQ(W<QComboBox>("cmbImpressora")->currentText(), QStringLiteral("Bar"));
  ASSERT_EQ(Lista()->rowCount(), 2);
  EXPECT_EQ(Linhas()[1], (TLinhaLista{"9100", "Bar", " Bar ", "○ Parado"}));
  EXPECT_EQ(FView.LinhaSelecionada(), -1);
  EXPECT_TRUE(Habilitado("cxRemover"));  // the buttons are not refreshed
  EXPECT_FALSE(FForm->ServerManager()->ServidorAtivo(9100));
  // The firewall's outcome follows as a line of its own, in place of a
  // success line written whatever happened.
  const std::string semFirewall =
      "Porta 9100 não liberada: nenhum firewall (ufw ou firewall-cmd) instalado";
  ASSERT_TRUE(EsperarLog(semFirewall));
  EXPECT_EQ(Log(), (std::vector<std::string>{"Impressora adicionada: Porta 9100 -> Bar", semFirewall}));
  TConfigManager salvo(Ini());
  salvo.Carregar();
  ASSERT_EQ(salvo.ListaImpressoras().size(), 2u);
  EXPECT_EQ(salvo.ListaImpressoras()[1]->NomeImpressora(), "Bar");

  EXPECT_EQ(Adicionar("65535"), "");
  EXPECT_EQ(W<QLineEdit>("edtPorta")->text(), QStringLiteral("65536"));
  EXPECT_EQ(Adicionar(W<QLineEdit>("edtPorta")->text().toStdString()), PortaInvalida);
}

TEST_F(Comandos, NoPrinterInstalled) {
  FSpooler->ListaImpressoras.clear();
  Iniciar("");
  EXPECT_EQ(W<QComboBox>("cmbImpressora")->count(), 0);
  EXPECT_EQ(Adicionar("9100"), SemImpressora);
  EXPECT_TRUE(TemFoco("cmbImpressora"));
  EXPECT_EQ(Adicionar("0"), PortaInvalida);  // only the port's message
  EXPECT_EQ(FCaixas.size(), 2u);
  EXPECT_EQ(Lista()->rowCount(), 0);
}

TEST_F(Comandos, StartAndStopCommands) {
  const std::vector<int32_t> portas = teste::PortasLivres(2);
  const int32_t p1 = portas[0], p2 = portas[1];
  Iniciar("[Geral]\nIniciarServicos=0\n" + Mapa(0, p1, "Cozinha") + Mapa(1, p2, "Cozinha", false));
  const std::string s1 = std::to_string(p1), s2 = std::to_string(p2);
  for (const char* b : {"cxRemover", "cxIniciar", "cxParar"}) EXPECT_FALSE(Habilitado(b)) << b;

  Lista()->selectRow(0);
  EXPECT_TRUE(Habilitado("cxRemover") && Habilitado("cxIniciar") && !Habilitado("cxParar"));
  Clicar("cxIniciar");
  ASSERT_TRUE(EsperarStatus(0, "● Ativo"));
  EXPECT_EQ(Status(1), "○ Parado");
  Lista()->selectRow(0);
  EXPECT_TRUE(!Habilitado("cxIniciar") && Habilitado("cxParar"));
  FForm->cxIniciarClick();  // "Iniciar" on a running mapping
  EXPECT_EQ(Log().back(), "Servidor na porta " + s1 + " já está ativo");

  // The inactive mapping is skipped by "Iniciar Todos" but starts with "Iniciar".
  Clicar("cxInicarTodos");
  EXPECT_EQ(Log().back(), "Todos os servidores iniciados");
  QTest::qWait(100);
  EXPECT_FALSE(FForm->ServerManager()->ServidorAtivo(p2));
  Lista()->selectRow(1);
  Clicar("cxIniciar");
  ASSERT_TRUE(EsperarStatus(1, "● Ativo"));

  // A job through the running server reaches the spooler.
  const int fd = teste::Conectar(p2);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(teste::EnviarTudo(fd, "dados"));
  ::close(fd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return FSpooler->TotalTrabalhos() == 1; }));

  // "Parar Todos" with a running row selected.
  Lista()->selectRow(0);
  ASSERT_TRUE(Habilitado("cxParar"));
  Clicar("cxPararTodos");
  EXPECT_EQ(Status(0), "○ Parado");
  EXPECT_EQ(Status(1), "○ Parado");
  EXPECT_EQ(FView.LinhaSelecionada(), -1);
  EXPECT_TRUE(Habilitado("cxParar") && Habilitado("cxRemover"));
  EXPECT_EQ(Log().back(), "Todos os servidores parados");
  const size_t linhas = Log().size();
  Clicar("cxParar");
  Clicar("cxRemover");  // no selection: no question, nothing done
  EXPECT_EQ(Log().size(), linhas);
  EXPECT_TRUE(FCaixas.empty());
  EXPECT_LT(teste::Conectar(p1), 0);

  // "Parar" on a stopped mapping still reports (its button is disabled then,
  // so the handler is called as the stale-enabled button would).
  Lista()->selectRow(1);
  EXPECT_FALSE(Habilitado("cxParar"));
  FForm->cxPararClick();
  EXPECT_EQ(Log().back(), "Servidor na porta " + s2 + " parado");
  for (const char* b : {"cxRemover", "cxIniciar", "cxParar"}) EXPECT_FALSE(Habilitado(b)) << b;
  EXPECT_TRUE(Habilitado("cxInicarTodos") && Habilitado("cxPararTodos"));
}

TEST_F(Comandos, RemoveAnsweredNoThenYesOnARunningMapping) {
  const int32_t p1 = PortaLivre();
  Iniciar("[Geral]\nIniciarServicos=1\n" + Mapa(0, 9000, "Bar", false) + Mapa(1, p1, "Cozinha"));
  ASSERT_TRUE(EsperarStatus(1, "● Ativo"));
  const size_t linhas = Log().size();

  Lista()->selectRow(1);
  AoAbrirCaixa(QMessageBox::No);
  Clicar("cxRemover");
  ASSERT_EQ(FCaixas.size(), 1u);
  EXPECT_EQ(FCaixas[0].first, "Deseja remover a configuração da porta " + std::to_string(p1) + "?");
  EXPECT_EQ(Lista()->rowCount(), 2);
  EXPECT_EQ(Log().size(), linhas);
  EXPECT_TRUE(FForm->ServerManager()->ServidorAtivo(p1));

  Lista()->selectRow(1);
  AoAbrirCaixa(QMessageBox::Yes);
  Clicar("cxRemover");
  EXPECT_FALSE(FForm->ServerManager()->ServidorAtivo(p1));
  EXPECT_LT(teste::Conectar(p1), 0);
  ASSERT_EQ(Lista()->rowCount(), 1);
  EXPECT_EQ(Linhas()[0].Porta, "9000");
  EXPECT_EQ(Ler(Ini()).find("Porta=" + std::to_string(p1)), std::string::npos);
  EXPECT_EQ(Log().back(), "Impressora removida: Porta " + std::to_string(p1));
  for (const char* b : {"cxRemover", "cxIniciar", "cxParar"}) EXPECT_FALSE(Habilitado(b)) << b;
}

TEST_F(Comandos, RemoveAfterAStatusChangeClearedTheSelection) {
  Iniciar("[Geral]\n" + Mapa(0, 9000, "Bar") + Mapa(1, 9001, "Cozinha") + Mapa(2, 9002, "Bar"));
  Lista()->selectRow(1);
  // A listener reports while the question is open: the list is rebuilt.
  FAntesDeResponder = [this] { FForm->AoAlterarStatus(9000, true); };
  AoAbrirCaixa(QMessageBox::Yes);
  Clicar("cxRemover");
  ASSERT_EQ(Lista()->rowCount(), 2);
  EXPECT_EQ(Linhas()[0].Porta, "9000");
  EXPECT_EQ(Linhas()[1].Porta, "9002");
  EXPECT_EQ(Log().back(), "Impressora removida: Porta 9001");
}

TEST_F(Comandos, StartUpWithBothFlagsOnAndNoTray) {
  const int32_t p1 = PortaLivre();
  Iniciar("[Geral]\nIniciarWindows=1\nIniciarServicos=1\n" + Mapa(0, p1, "Cozinha"));
  const std::string entrada = FPasta.Path("xdg/autostart/Spoolhub.desktop");
  EXPECT_NE(Ler(entrada).find("Exec=\"/opt/spoolhub/spoolhub\""), std::string::npos);
  EXPECT_TRUE(W<QCheckBox>("chkIniciarWindows")->isChecked());
  EXPECT_TRUE(W<QCheckBox>("chkIniciarServicos")->isChecked());
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().front(), "Todos os servidores iniciados");  // before the listener's lines
  EXPECT_EQ(FView.windowTitle(), QStringLiteral("Spoolhub"));
  EXPECT_EQ(W<QComboBox>("cmbImpressora")->currentText(), QStringLiteral("Cozinha"));
  ASSERT_TRUE(EsperarStatus(0, "● Ativo"));
  EXPECT_EQ(Log().back(),
            "[Porta " + std::to_string(p1) + "] Servidor iniciado - Redirecionando para: Cozinha");
  // The offscreen platform has no notification area: the window shows at
  // start-up and closing it minimises it.
  ASSERT_FALSE(FView.BandejaDisponivel());
  EXPECT_TRUE(FView.isVisible());
  FView.close();
  EXPECT_TRUE(FView.isVisible());
  EXPECT_TRUE(FView.isMinimized());

  // "Fechar" answered Yes stops every server before the loop is asked to end.
  AoAbrirCaixa(QMessageBox::Yes);
  FForm->Action1Execute();
  EXPECT_FALSE(FForm->ServerManager()->ServidorAtivo(p1));
  EXPECT_LT(teste::Conectar(p1), 0);
}

TEST_F(Comandos, StartWithTheSystemBox) {
  Iniciar("[Geral]\nIniciarWindows=0\n");
  const std::string entrada = FPasta.Path("xdg/autostart/Spoolhub.desktop");
  auto* caixa = W<QCheckBox>("chkIniciarWindows");
  auto flag = [&] {
    TConfigManager salvo(Ini());
    salvo.Carregar();
    return salvo.IniciarWindows();
  };
  EXPECT_FALSE(std::filesystem::exists(entrada));  // start-up leaves it alone
  caixa->click();
  EXPECT_TRUE(std::filesystem::exists(entrada));
  EXPECT_TRUE(flag());
  caixa->click();
  EXPECT_FALSE(std::filesystem::exists(entrada));
  EXPECT_FALSE(flag());
  // Clearing with no entry left changes only the flag.
  caixa->click();
  std::filesystem::remove(entrada);
  caixa->click();
  EXPECT_FALSE(std::filesystem::exists(entrada));
  EXPECT_FALSE(flag());
  EXPECT_TRUE(FCaixas.empty());
}

// Each way the session can end reaches the event loop and ends it.
TEST(FimSessao, SignalsAndTheSessionManagersQuitEndTheLoop) {
  TfrmPrincipalQt janela;
  janela.showMinimized();  // a visible window would make a plain quit fail
  for (int sinal : {SIGTERM, SIGHUP, SIGINT, 0}) {
    TFimSessao fim;
    QTimer::singleShot(0, [sinal] {
      if (sinal != 0) {
        std::raise(sinal);
      } else {
        QEvent sair(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &sair);
      }
    });
    QTimer guarda;
    guarda.setSingleShot(true);
    QObject::connect(&guarda, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guarda.start(5000);
    EXPECT_EQ(QApplication::exec(), 0) << sinal;
    EXPECT_TRUE(fim.Encerrou()) << sinal;
    EXPECT_EQ(fim.Sinal(), sinal);
  }
}

}  // namespace
}  // namespace spoolhub
