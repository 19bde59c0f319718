// The tray icon with the two kinds of tray host a Linux desktop has: a
// StatusNotifierItem host (KDE Plasma, GNOME's AppIndicator extension), played
// here by a small watcher on a private session bus, and an XEmbed tray
// (trayer), clicked through the X server. Each test needs its host and skips
// without it; CMake runs them under dbus-run-session and tests/wine/with-xvfb.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "ui/principal.h"
#include "ui/qt/ponte_main_thread.h"
#include "ui/qt/principal_qt.h"
#include "ui/ui_test_support.h"

namespace spoolhub {
namespace {

/// The StatusNotifierWatcher of a desktop, enough for Qt to export its icon
/// there: it keeps the names of the items that register. It answers on a
/// thread of its own, since Qt asks it with blocking calls from the main one.
class TObservadorSni : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Itens)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistrado)
  Q_PROPERTY(int ProtocolVersion READ Versao)

 public:
  QStringList Itens() const {
    const QMutexLocker trava(&FTrava);
    return FItens;
  }
  static bool HostRegistrado() { return true; }
  static int Versao() { return 0; }

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& AServico) {
    {
      const QMutexLocker trava(&FTrava);
      FItens.append(AServico);
    }
    Q_EMIT StatusNotifierItemRegistered(AServico);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 Q_SIGNALS:
  void StatusNotifierItemRegistered(const QString& AServico);
  void StatusNotifierHostRegistered();

 private:
  mutable QMutex FTrava;
  QStringList FItens;
};

/// A desktop's notification service, enough for Qt to show a tray
/// icon's messages there: it keeps the title and text of each one.
class TNotificacoes : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QList<QPair<QString, QString>> Recebidas() const {
    const QMutexLocker trava(&FTrava);
    return FRecebidas;
  }

 public Q_SLOTS:
  uint Notify(const QString&, uint, const QString&, const QString& ATitulo, const QString& ATexto,
              const QStringList&, const QVariantMap&, int) {
    const QMutexLocker trava(&FTrava);
    FRecebidas.append({ATitulo, ATexto});
    return static_cast<uint>(FRecebidas.size());
  }
  static QStringList GetCapabilities() { return {QStringLiteral("body")}; }
  void CloseNotification(uint) {}

 Q_SIGNALS:
  void NotificationClosed(uint AId, uint ARazao);
  void ActionInvoked(uint AId, const QString& AAcao);

 private:
  mutable QMutex FTrava;
  QList<QPair<QString, QString>> FRecebidas;
};

TNotificacoes* ServicoNotificacoes = nullptr;

/// The watcher, registered once per process on a connection of its own: Qt
/// decides on the kind of tray when the first icon is made.
TObservadorSni* Observador() {
  static TObservadorSni* observador = [] {
    // Made, registered and served on its thread, which lives as long as the
    // process.
    auto* thread = new QThread;
    thread->start();
    TObservadorSni* o = nullptr;
    auto* contexto = new QObject;
    contexto->moveToThread(thread);
    QMetaObject::invokeMethod(
        contexto,
        [&o] {
          auto* novo = new TObservadorSni;
          QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                              QStringLiteral("host-sni"));
          if (bus.isConnected() &&
              bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), novo,
                                 QDBusConnection::ExportAllSlots |
                                     QDBusConnection::ExportAllSignals |
                                     QDBusConnection::ExportAllProperties) &&
              bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
            o = novo;
            auto* notificacoes = new TNotificacoes;
            if (bus.registerObject(
                    QStringLiteral("/org/freedesktop/Notifications"), notificacoes,
                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
              ServicoNotificacoes = notificacoes;
            }
          } else {
            delete novo;
          }
        },
        Qt::BlockingQueuedConnection);
    contexto->deleteLater();
    return o;
  }();
  return observador;
}

QDBusConnection BusHost() { return QDBusConnection(QStringLiteral("host-sni")); }

// A call from the host, waited for while the event loop runs (the item
// answers on this thread).
QDBusMessage ChamarItem(const QString& AServico, const QString& ACaminho, const QString& AInterface,
                        const QString& AMetodo, const QVariantList& AArgs) {
  QDBusMessage msg = QDBusMessage::createMethodCall(AServico, ACaminho, AInterface, AMetodo);
  msg.setArguments(AArgs);
  QDBusPendingCall chamada = BusHost().asyncCall(msg, 10000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return chamada.isFinished(); }, 15000))
      << AMetodo.toStdString();
  return chamada.reply();
}

/// One entry of an exported menu.
struct TItemMenu {
  int Id = 0;
  QString Rotulo;
};

// The top entries of the layout that com.canonical.dbusmenu's GetLayout gives.
std::vector<TItemMenu> LerMenu(const QDBusMessage& AResposta) {
  std::vector<TItemMenu> itens;
  if (AResposta.type() != QDBusMessage::ReplyMessage || AResposta.arguments().size() < 2)
    return itens;
  const auto raiz = AResposta.arguments().at(1).value<QDBusArgument>();
  int id = 0;
  QVariantMap props;
  raiz.beginStructure();
  raiz >> id >> props;
  raiz.beginArray();
  while (!raiz.atEnd()) {
    QDBusVariant filho;
    raiz >> filho;
    const auto item = filho.variant().value<QDBusArgument>();
    TItemMenu lido;
    QVariantMap propsItem;
    item.beginStructure();
    item >> lido.Id >> propsItem;
    item.endStructure();
    if (propsItem.value(QStringLiteral("type")).toString() != QStringLiteral("separator")) {
      lido.Rotulo = propsItem.value(QStringLiteral("label")).toString();
      itens.push_back(lido);
    }
  }
  raiz.endArray();
  raiz.endStructure();
  return itens;
}

class BandejaQt : public ::testing::Test, protected teste::TFormTeste {
 protected:
  ~BandejaQt() override { FecharForm(); }

  void Iniciar() {
    CriarForm(FView, "[Geral]\nIniciarServicos=0\n");
    EXPECT_FALSE(FView.isVisible());
  }
  QMenu* Menu() { return FView.findChild<QMenu*>(QStringLiteral("PopupMenu1")); }

  // Runs AAcao, then waits for the window to be shown, and hides it again.
  bool AbreAJanela(const std::function<void()>& AAcao) {
    FView.hide();
    AAcao();
    const bool aberta = QTest::qWaitFor([this] { return FView.isVisible(); }, 10000);
    FView.hide();
    return aberta;
  }

  // Answers "Não" to the box that AAcao brings up (it may come from inside an
  // incoming call) and returns its text.
  std::string RespostaNao(const std::function<void()>& AAcao) {
    std::string texto;
    QTimer sonda;
    int voltas = 0;
    QObject::connect(&sonda, &QTimer::timeout, [&] {
      if (++voltas > 300) sonda.stop();
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!caixa) return;
      texto = caixa->text().toStdString();
      caixa->button(QMessageBox::No)->click();
      sonda.stop();
    });
    sonda.start(50);
    AAcao();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sonda.isActive(); }, 20000));
    return texto;
  }

  // Before the view: its icon takes the kind of tray there is when it is made.
  TObservadorSni* FObservador =
      qEnvironmentVariableIsEmpty("SPOOLHUB_TESTE_SNI") ? nullptr : Observador();
  TPonteMainThread FPonte;
  TfrmPrincipalQt FView;
};

// A StatusNotifierItem host: its primary and secondary activation open the
// window, the exported menu holds "Abrir" and "Fechar", "Abrir" opens and
// "Fechar" asks before ending anything.
TEST_F(BandejaQt, StatusNotifierHostOpensTheWindowAndUsesTheMenu) {
  if (qEnvironmentVariableIsEmpty("SPOOLHUB_TESTE_SNI")) {
    GTEST_SKIP() << "needs a private session bus and a display";
  }
  ASSERT_NE(FObservador, nullptr);
  Iniciar();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FObservador->Itens().isEmpty(); }, 10000));
  const QString servico = FObservador->Itens().constFirst();
  const QString item = QStringLiteral("org.kde.StatusNotifierItem");
  const QString caminho = QStringLiteral("/StatusNotifierItem");

  for (const char* metodo : {"Activate", "SecondaryActivate"}) {
    SCOPED_TRACE(metodo);
    EXPECT_TRUE(AbreAJanela([&] {
      ChamarItem(servico, caminho, item, QString::fromLatin1(metodo), {0, 0});
    }));
  }

  const QDBusMessage propriedade =
      ChamarItem(servico, caminho, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {item, QStringLiteral("Menu")});
  ASSERT_EQ(propriedade.type(), QDBusMessage::ReplyMessage)
      << propriedade.errorMessage().toStdString();
  const QString menu = qvariant_cast<QDBusVariant>(propriedade.arguments().at(0))
                           .variant()
                           .value<QDBusObjectPath>()
                           .path();
  ASSERT_FALSE(menu.isEmpty());
  ASSERT_NE(menu, QStringLiteral("/NO_DBUSMENU"));
  const QString dbusmenu = QStringLiteral("com.canonical.dbusmenu");
  const std::vector<TItemMenu> itens = LerMenu(
      ChamarItem(servico, menu, dbusmenu, QStringLiteral("GetLayout"), {0, -1, QStringList()}));
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[0].Rotulo.toStdString(), "Abrir");
  EXPECT_EQ(itens[1].Rotulo.toStdString(), "Fechar");

  auto clicar = [&](int AId) {
    ChamarItem(servico, menu, dbusmenu, QStringLiteral("Event"),
               {AId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
  };
  EXPECT_TRUE(AbreAJanela([&] { clicar(itens[0].Id); }));
  EXPECT_EQ(RespostaNao([&] { clicar(itens[1].Id); }), "Deseja fechar o servidor?");
  EXPECT_NE(FForm->ServerManager(), nullptr);

  // A host that asks for the menu instead of reading the exported one. The
  // popup may close again at once (a popup closes when the program stops
  // being the active one, and X can deliver the focus leaving the box above
  // late): that it was popped up is what the program does.
  QSignalSpy mostrado(Menu(), &QMenu::aboutToShow);
  ChamarItem(servico, caminho, item, QStringLiteral("ContextMenu"), {0, 0});
  EXPECT_TRUE(QTest::qWaitFor([&] { return !mostrado.isEmpty(); }, 10000));
  Menu()->hide();
}

// The largest picture of the item's IconPixmap property, as the host reads it.
QByteArray PixelsIcone(const QString& AServico) {
  const QDBusMessage resposta =
      ChamarItem(AServico, QStringLiteral("/StatusNotifierItem"),
                 QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("IconPixmap")});
  if (resposta.type() != QDBusMessage::ReplyMessage) return {};
  const auto lista =
      qvariant_cast<QDBusVariant>(resposta.arguments().at(0)).variant().value<QDBusArgument>();
  QByteArray maior;
  lista.beginArray();
  while (!lista.atEnd()) {
    int largura = 0;
    int altura = 0;
    QByteArray pixels;
    lista.beginStructure();
    lista >> largura >> altura >> pixels;
    lista.endStructure();
    if (pixels.size() > maior.size()) maior = pixels;
  }
  lista.endArray();
  return maior;
}

// A mapped printer that stops turns the icon the host shows to the warning
// picture and sends one notification to the desktop; when it prints again
// the icon is the program's again and a second notification says so.
TEST_F(BandejaQt, StatusNotifierHostSeesAStoppedPrinterAndItsReturn) {
  if (qEnvironmentVariableIsEmpty("SPOOLHUB_TESTE_SNI")) {
    GTEST_SKIP() << "needs a private session bus and a display";
  }
  ASSERT_NE(FObservador, nullptr);
  ASSERT_NE(ServicoNotificacoes, nullptr);
  const auto antes = ServicoNotificacoes->Recebidas().size();
  teste::TPortaOcupada porta;
  porta.Liberar();
  FIntervaloVigia = std::chrono::milliseconds(100);
  CriarForm(FView, "[Geral]\nIniciarServicos=0\n" + Mapa(0, porta.Porta(), "Cozinha"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FObservador->Itens().isEmpty(); }, 10000));
  const QString servico = FObservador->Itens().constLast();
  const QByteArray normal = PixelsIcone(servico);
  ASSERT_FALSE(normal.isEmpty());

  TEstadoImpressora semPapel;
  semPapel.Conhecido = true;
  semPapel.SemPapel = true;
  FSpooler->DefinirEstado("Cozinha", semPapel);
  FForm->cxInicarTodosClick();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return ServicoNotificacoes->Recebidas().size() == antes + 1; }, 10000));
  const auto aviso = ServicoNotificacoes->Recebidas().constLast();
  EXPECT_EQ(aviso.first.toStdString(), "Impressora Cozinha não está imprimindo");
  EXPECT_EQ(aviso.second.toStdString(),
            "A impressora Cozinha não está imprimindo: sem papel. Os trabalhos aguardam na fila.");
  EXPECT_TRUE(QTest::qWaitFor([&] { return PixelsIcone(servico) != normal; }, 10000));

  TEstadoImpressora pronta;
  pronta.Conhecido = true;
  FSpooler->DefinirEstado("Cozinha", pronta);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return ServicoNotificacoes->Recebidas().size() == antes + 2; }, 10000));
  EXPECT_EQ(ServicoNotificacoes->Recebidas().constLast().second.toStdString(),
            "A impressora Cozinha voltou a imprimir.");
  EXPECT_TRUE(QTest::qWaitFor([&] { return PixelsIcone(servico) == normal; }, 10000));
}

// Runs xdotool on the test's display; false when it fails.
bool Xdotool(const QStringList& AArgs) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), AArgs);
  return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
         xdotool.exitCode() == 0;
}

// Clicks AWidget's X window at APonto with the mouse button ABotao.
bool Clicar(QWidget* AWidget, QPoint APonto, int ABotao, int AVezes = 1) {
  return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                  QString::number(AWidget->winId()), QString::number(APonto.x()),
                  QString::number(APonto.y())}) &&
         Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(AVezes),
                  QStringLiteral("--delay"), QStringLiteral("80"), QString::number(ABotao)});
}

// An XEmbed tray (trayer): a click and a double click open the window, the
// right button shows the menu, and its "Abrir" opens the window.
TEST_F(BandejaQt, XEmbedTrayOpensTheWindowAndShowsTheMenu) {
  if (qEnvironmentVariableIsEmpty("SPOOLHUB_TESTE_BANDEJA")) {
    GTEST_SKIP() << "needs a display with a tray host";
  }
  ASSERT_TRUE(QTest::qWaitFor([this] { return FView.BandejaDisponivel(); }, 5000));
  Iniciar();
  // Qt's XEmbed icon is a small window of its own, docked by the tray host.
  QWidget* icone = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 && w->isVisible())
            icone = w;
        }
        return icone != nullptr;
      },
      10000));
  // Docking reparents the icon; the X server places it a little later.
  QTest::qWait(500);
  const QPoint meio(icone->width() / 2, icone->height() / 2);
  EXPECT_TRUE(AbreAJanela([&] { EXPECT_TRUE(Clicar(icone, meio, 1)); }));
  EXPECT_TRUE(AbreAJanela([&] { EXPECT_TRUE(Clicar(icone, meio, 1, 2)); }));

  ASSERT_TRUE(Clicar(icone, meio, 3));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Menu()->isVisible(); }, 10000));
  const QList<QAction*> acoes = Menu()->actions();
  ASSERT_EQ(acoes.size(), 2);
  EXPECT_EQ(acoes[0]->text().toStdString(), "Abrir");
  EXPECT_EQ(acoes[1]->text().toStdString(), "Fechar");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Menu()));
  EXPECT_TRUE(AbreAJanela(
      [&] { EXPECT_TRUE(Clicar(Menu(), Menu()->actionGeometry(acoes[0]).center(), 1)); }));
  EXPECT_FALSE(Menu()->isVisible());
}

}  // namespace
}  // namespace spoolhub

#include "bandeja_qt_test.moc"
