// What the Qt window adds to the window's commands: each control reaches its
// handler, the real message boxes and the focus after them, the window's own
// start-up and close, and the end of the session. The commands' behaviour is
// tested toolkit-free in ui/comandos_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "engine/fake_spooler.h"
#include "engine/spoolhub_manager.h"
#include "tests/support/engine_test_support.h"
#include "ui/principal.h"
#include "ui/qt/fim_sessao.h"
#include "ui/qt/ponte_main_thread.h"
#include "ui/qt/principal_qt.h"
#include "ui/ui_test_support.h"

namespace spoolhub {
namespace {

const std::string PortaInvalida = "Porta inválida! Informe um valor entre 1 e 65535.";
const std::string Duplicada = "Já existe uma configuração para esta porta!";
const std::string SemImpressora = "Selecione uma impressora!";

/// What a modal box showed.
struct TCaixa {
  std::string Texto;
  std::string Titulo;
  std::vector<std::string> Botoes;  // the captions, in the box's order
  std::string Padrao;               // the default button's caption
};

class ComandosQt : public ::testing::Test, protected teste::TFormTeste {
 protected:
  ~ComandosQt() override { FecharForm(); }

  // Writes the file, creates the form on it, runs its start-up and shows the
  // settings page.
  void Iniciar(const std::string& AIni) {
    CriarForm(FView, AIni);
    FView.show();
    W<QTabWidget>("PageControl1")->setCurrentIndex(1);
    FView.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&FView));
  }
  template <class T = QWidget>
  T* W(const char* ANome) {
    T* w = FView.findChild<T*>(QString::fromLatin1(ANome));
    EXPECT_NE(w, nullptr) << ANome;
    return w;
  }
  QTableWidget* Lista() { return W<QTableWidget>("lvImpressoras"); }
  // The control the window gave the focus to (it is inactive while a box is open).
  bool TemFoco(const char* ANome) { return FView.focusWidget() == W(ANome); }
  // The log's messages, without their timestamps.
  std::vector<std::string> Log() {
    std::vector<std::string> msgs;
    const QString texto = W<QPlainTextEdit>("mmoLog")->toPlainText();
    if (texto.isEmpty()) return msgs;
    for (const QString& l : texto.split(QLatin1Char('\n')))
      msgs.push_back(l.mid(l.indexOf(QStringLiteral(" - ")) + 3).toStdString());
    return msgs;
  }
  // Runs AAcao, which may open a modal box; the box, if one opened, is read
  // and closed with AResposta (a button, or a key when AResposta is a key).
  // Returns what the box showed, or nothing.
  std::optional<TCaixa> ComCaixa(const std::function<void()>& AAcao,
                                 const std::function<void(QMessageBox*)>& AResposta) {
    std::optional<TCaixa> lida;
    QTimer::singleShot(0, &FView, [&] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!caixa) return;
      TCaixa c{caixa->text().toStdString(), caixa->windowTitle().toStdString(), {}, {}};
      for (QAbstractButton* b : caixa->buttons()) c.Botoes.push_back(b->text().toStdString());
      if (caixa->defaultButton()) c.Padrao = caixa->defaultButton()->text().toStdString();
      lida = c;
      AResposta(caixa);
    });
    AAcao();
    QApplication::processEvents();  // the timer, when no box opened
    return lida;
  }
  static void Ok(QMessageBox* ACaixa) { ACaixa->button(QMessageBox::Ok)->click(); }
  static void Nao(QMessageBox* ACaixa) { ACaixa->button(QMessageBox::No)->click(); }

  TPonteMainThread FPonte;
  TfrmPrincipalQt FView;
};

// Each control of the settings page reaches its own handler: the table gives
// what only that handler does.
TEST_F(ComandosQt, EachControlReachesItsHandler) {
  teste::TPortaOcupada ocupada;
  ASSERT_GT(ocupada.Porta(), 0);
  const std::string porta = std::to_string(ocupada.Porta());
  Iniciar("[Geral]\nIniciarWindows=0\nIniciarServicos=0\n" +
          Mapa(0, ocupada.Porta(), "Cozinha", false));
  // Listeners' lines may follow, so the line is looked for, not taken as last.
  auto noLog = [this](const std::string& AMsg) {
    return [this, AMsg] {
      const auto log = Log();
      return std::find(log.begin(), log.end(), AMsg) != log.end();
    };
  };
  auto caixa = [](std::optional<TCaixa>& ACaixa, const std::string& ATexto) {
    return [&ACaixa, ATexto] { return ACaixa && ACaixa->Texto == ATexto; };
  };
  std::optional<TCaixa> aberta;
  struct TCaso {
    const char* Controle;
    std::function<bool()> Efeito;
  } casos[] = {
      {"lvImpressoras", [&] { return W("cxRemover")->isEnabled(); }},
      {"cxIniciar", noLog("Iniciando servidor na porta " + porta + "...")},
      {"cxParar", noLog("Servidor na porta " + porta + " parado")},
      {"cxInicarTodos", noLog("Todos os servidores iniciados")},
      {"cxPararTodos", noLog("Todos os servidores parados")},
      {"cxRemover", caixa(aberta, "Deseja remover a configuração da porta " + porta + "?")},
      {"btnAdicionarImp", caixa(aberta, PortaInvalida)},
      {"chkIniciarServicos", [&] { return FConfig->IniciarServicos(); }},
      {"chkIniciarWindows", [&] { return FConfig->IniciarWindows(); }},
  };
  W<QLineEdit>("edtPorta")->setText(QStringLiteral("0"));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Controle);
    // The commands on a row need one selected; selecting it is the first case.
    if (std::string(c.Controle) != "lvImpressoras" && Lista()->selectedItems().isEmpty())
      Lista()->selectRow(0);
    // A button is clicked once enabled, as a user would ("Parar" once the
    // started listener has reported).
    ASSERT_TRUE(QTest::qWaitFor([&] { return W(c.Controle)->isEnabled(); }));
    ASSERT_FALSE(c.Efeito());
    aberta = ComCaixa(
        [&] {
          if (std::string(c.Controle) == "lvImpressoras") {
            Lista()->selectRow(0);
          } else {
            W<QAbstractButton>(c.Controle)->click();
          }
        },
        [](QMessageBox* ACaixa) {
          QAbstractButton* nao = ACaixa->button(QMessageBox::No);
          (nao ? nao : ACaixa->button(QMessageBox::Ok))->click();
        });
    EXPECT_TRUE(c.Efeito());
  }
}

// The messages of "Adicionar" are plain boxes with the application's title
// and "OK"; once closed, the focus is on the control to correct.
TEST_F(ComandosQt, AddMessagesAndTheFocusAfterThem) {
  Iniciar("[Geral]\nIniciarServicos=0\n" + Mapa(0, 9100, "Cozinha", false));
  struct TCaso {
    const char* Porta;
    int Impressora;
    std::string Mensagem;
    const char* Foco;
  } casos[] = {
      {"0", 0, PortaInvalida, "edtPorta"},
      {"9200", -1, SemImpressora, "cmbImpressora"},
      {"9100", 0, Duplicada, "edtPorta"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Porta);
    W<QLineEdit>("edtPorta")->setText(QString::fromLatin1(c.Porta));
    W<QComboBox>("cmbImpressora")->setCurrentIndex(c.Impressora);
    W("btnAdicionarImp")->setFocus();
    const auto caixa = ComCaixa([&] { W<QPushButton>("btnAdicionarImp")->click(); }, Ok);
    ASSERT_TRUE(caixa.has_value());
    EXPECT_EQ(caixa->Texto, c.Mensagem);
    EXPECT_EQ(caixa->Titulo, TituloAplicacao);
    EXPECT_EQ(caixa->Botoes, std::vector<std::string>{"OK"});
    EXPECT_TRUE(TemFoco(c.Foco));
    EXPECT_EQ(W<QLineEdit>("edtPorta")->text().toStdString(), c.Porta);
  }
  EXPECT_EQ(Lista()->rowCount(), 1);
}

// The question of "Remover": "Sim" and "Não", "Sim" the default, so Enter
// removes and Escape does not.
TEST_F(ComandosQt, RemoveQuestionBox) {
  Iniciar("[Geral]\nIniciarServicos=0\n" + Mapa(0, 9100, "Cozinha", false));
  struct TCaso {
    Qt::Key Tecla;
    int Linhas;
  } casos[] = {{Qt::Key_Escape, 1}, {Qt::Key_Return, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.Tecla));
    Lista()->selectRow(0);
    const auto caixa = ComCaixa([&] { W<QPushButton>("cxRemover")->click(); },
                                [&](QMessageBox* ACaixa) { QTest::keyClick(ACaixa, c.Tecla); });
    ASSERT_TRUE(caixa.has_value());
    EXPECT_EQ(caixa->Texto, "Deseja remover a configuração da porta 9100?");
    EXPECT_EQ(caixa->Titulo, "Confirmação");
    std::vector<std::string> botoes = caixa->Botoes;
    std::sort(botoes.begin(), botoes.end());
    EXPECT_EQ(botoes, (std::vector<std::string>{"Não", "Sim"}));
    EXPECT_EQ(caixa->Padrao, "Sim");
    EXPECT_EQ(Lista()->rowCount(), c.Linhas);
  }
}

// The offscreen platform has no notification area: start-up shows the window,
// and closing it minimises it instead of hiding the only way in.
TEST_F(ComandosQt, WithoutATrayTheWindowShowsAndCloseMinimises) {
  ASSERT_FALSE(FView.BandejaDisponivel());
  teste::GravarArquivo(Ini(), "");
  FConfig = std::make_unique<TConfigManager>(Ini());
  TAmbientePrincipal ambiente;
  ambiente.Spooler = FSpooler;
  FForm = std::make_unique<TfrmPrincipal>(FView, *FConfig, ambiente);
  EXPECT_FALSE(FView.isVisible());
  FForm->FormCreate();
  EXPECT_TRUE(FView.isVisible());
  EXPECT_EQ(FView.windowTitle(), QStringLiteral("Spoolhub"));
  FView.close();
  EXPECT_TRUE(FView.isVisible());
  EXPECT_TRUE(FView.isMinimized());
}

// On a display with a notification area (run under Xvfb with a tray host,
// SPOOLHUB_TESTE_BANDEJA=1) the window starts hidden and closing it hides it
// again; the icon is the way back.
TEST_F(ComandosQt, WithATrayCloseHidesTheWindow) {
  if (qEnvironmentVariableIsEmpty("SPOOLHUB_TESTE_BANDEJA")) {
    GTEST_SKIP() << "needs a display with a tray host";
  }
  ASSERT_TRUE(QTest::qWaitFor([this] { return FView.BandejaDisponivel(); }, 5000));
  teste::GravarArquivo(Ini(), "");
  FConfig = std::make_unique<TConfigManager>(Ini());
  TAmbientePrincipal ambiente;
  ambiente.Spooler = FSpooler;
  FForm = std::make_unique<TfrmPrincipal>(FView, *FConfig, ambiente);
  FForm->FormCreate();
  EXPECT_FALSE(FView.isVisible());
  FForm->TrayIcon1DblClick();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
  FView.close();
  EXPECT_FALSE(FView.isVisible());
  EXPECT_FALSE(FView.isMinimized());
}

// Beside a private CUPS scheduler (CUPS_SERVER): a queue added with lpadmin
// while the window runs is in the printer list once the list is opened.
TEST_F(ComandosQt, AQueueAddedWhileRunningAppearsWhenTheListOpens) {
  if (qEnvironmentVariableIsEmpty("CUPS_SERVER")) GTEST_SKIP() << "needs a private scheduler";
  teste::GravarArquivo(Ini(), "[Geral]\nIniciarServicos=0\n");
  FConfig = std::make_unique<TConfigManager>(Ini());
  TAmbientePrincipal ambiente;  // the system's spooler: CUPS
  ambiente.PastasFirewall = FPasta.Caminho("vazia");
  FForm = std::make_unique<TfrmPrincipal>(FView, *FConfig, ambiente);
  FForm->FormCreate();
  FForm->AguardarListagem();
  auto* lista = W<QComboBox>("cmbImpressora");
  auto nomes = [lista] {
    QStringList n;
    for (int i = 0; i < lista->count(); ++i) n << lista->itemText(i);
    return n;
  };
  ASSERT_FALSE(nomes().contains(QStringLiteral("Nova")));
  const QString escolhida = lista->currentText();
  QProcess lpadmin;
  lpadmin.start(
      QStringLiteral("lpadmin"),
      {QStringLiteral("-p"), QStringLiteral("Nova"), QStringLiteral("-E"), QStringLiteral("-v"),
       QStringLiteral("socket://127.0.0.1:9"), QStringLiteral("-m"), QStringLiteral("raw")});
  ASSERT_TRUE(lpadmin.waitForFinished(30000));
  ASSERT_EQ(lpadmin.exitCode(), 0) << lpadmin.readAllStandardError().toStdString();
  lista->showPopup();
  EXPECT_TRUE(nomes().contains(QStringLiteral("Nova")))
      << nomes().join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(lista->currentText(), escolhida);
  lista->hidePopup();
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
