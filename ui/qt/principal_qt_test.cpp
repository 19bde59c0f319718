/*
 * Tests the Qt main window against its declared form, Formulario. Each test gets a fresh fixture:
 * the view, a config manager whose file is never loaded, and a TfrmPrincipal built on both.
 * Controls are found by object name and compared with their Formulario rows. Modal boxes are
 * handled by a zero-delay timer that acts on the active modal widget once the box's own event loop
 * runs, so the view method that opened the box can return. The scale and font tests skip unless
 * SPOOLHUB_TESTE_ESCALA is set, and the last test checks the drawn pictures without a window.
 */
#include "ui/qt/principal_qt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "ui/formulario.h"
#include "ui/principal.h"
#include "ui/qt/controles.h"
#include "ui/qt/imagens.h"
#include "ui/qt/ponte_main_thread.h"

namespace spoolhub {
namespace {

class JanelaQt : public ::testing::Test {
 protected:
  // Finds a descendant of the view by object name. A miss is recorded as a non-fatal failure and
  // null is returned, so a caller that dereferences the result must check it first, as the row
  // loop does with ASSERT_NE.
  template <class T = QWidget>
  T* W(const char* ANome) {
    T* w = FView.findChild<T*>(QString::fromLatin1(ANome));
    EXPECT_NE(w, nullptr) << ANome;
    return w;
  }
  QStringList LinhasDoLog() {
    QStringList linhas;
    // Each text block of the log's document counts as one line. A QTextDocument always holds at
    // least one block, so an empty log still yields one empty line.
    const QTextDocument* doc = W<QPlainTextEdit>("mmoLog")->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) linhas << b.text();
    return linhas;
  }
  // Runs AAcao on the modal box once it is open, and returns what it showed.
  void AoAbrirCaixa(std::function<void(QMessageBox*)> AAcao) {
    // With a zero delay the timer fires on the next event-loop pass, which is the modal box's exec
    // loop started by the view method under test. Parenting the timer to FView ties it to the
    // view's lifetime.
    QTimer::singleShot(0, &FView, [AAcao] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(caixa, nullptr);
      AAcao(caixa);
    });
  }

  // Members are built in declaration order: FForm is built after the view and config it takes, and
  // destroyed before them.
  TfrmPrincipalQt FView;
  TConfigManager FConfig{"/nonexistent/spoolhub.ini"};  // never loaded here
  TfrmPrincipal FForm{FView, FConfig};
};

// The Qt class each kind of control is made with.
const char* ClasseQt(TTipoControle ATipo) {
  // The names match what inherits() compares against, so the project's own classes carry their
  // namespace. An enum value with no case falls through to the empty name, and inherits("") then
  // fails the check.
  switch (ATipo) {
    case TTipoControle::Fundo:
    case TTipoControle::Painel:
    case TTipoControle::Pagina:
      return "QWidget";
    case TTipoControle::Paginas:
      return "QTabWidget";
    case TTipoControle::Memo:
      return "QPlainTextEdit";
    case TTipoControle::Grupo:
      return "QGroupBox";
    case TTipoControle::Rotulo:
    case TTipoControle::Logo:
    case TTipoControle::Nome:
      return "QLabel";
    case TTipoControle::Campo:
      return "QLineEdit";
    case TTipoControle::ListaSuspensa:
      return "spoolhub::TListaSuspensa";
    case TTipoControle::Botao:
      return "spoolhub::TBotaoEscuro";
    case TTipoControle::Lista:
      return "QTableWidget";
    case TTipoControle::CaixaMarcar:
      return "spoolhub::TCheckBoxQuebra";
  }
  return "";
}

QString Q(std::string_view ATexto) {
  // Passes the size explicitly because a string_view need not end in a null byte.
  return QString::fromUtf8(ATexto.data(), static_cast<qsizetype>(ATexto.size()));
}

QImage Pixels(const QPixmap& APixmap) {
  // Both sides of each picture comparison are converted to one pixel format, so the images compare
  // pixel by pixel whatever format they were made in.
  return APixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Every control of the declared form is built as its row says: kind, parent,
// place, text, picture and font; the behaviour's name reaches it.
TEST_F(JanelaQt, EachControlIsBuiltAsItsRowDeclares) {
  auto* paginas = W<QTabWidget>("PageControl1");
  for (const TItemFormulario& item : Formulario) {
    const std::string nome(item.Nome);
    SCOPED_TRACE(nome);
    QWidget* w = W(nome.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(ClasseQt(item.Tipo))) << w->metaObject()->className();
    const QRect lugar(item.Lugar.Esquerda, item.Lugar.Topo, item.Lugar.Largura, item.Lugar.Altura);
    QString texto;
    // The tab widget places its pages itself, so a page's geometry is not compared; its text is
    // its tab's text instead.
    if (item.Tipo == TTipoControle::Pagina) {
      // Held and placed by the page control, in the declared order.
      const int indice = paginas->indexOf(w);
      EXPECT_GE(indice, 0);
      EXPECT_EQ(paginas->objectName(), Q(item.Pai));
      texto = paginas->tabText(indice);
    } else {
      EXPECT_EQ(w->parentWidget()->objectName(), Q(item.Pai));
    }
    if (item.Tipo == TTipoControle::Memo) {
      // Fills its page: alone in the page's layout, without margins.
      const QLayout* layout = w->parentWidget()->layout();
      ASSERT_NE(layout, nullptr);
      EXPECT_EQ(layout->count(), 1);
      EXPECT_EQ(layout->indexOf(w), 0);
      EXPECT_EQ(layout->contentsMargins(), QMargins());
    } else if (item.Tipo == TTipoControle::Rotulo) {
      EXPECT_EQ(w->pos(), lugar.topLeft());
      EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(qobject_cast<QLabel*>(w)->text()),
                w->width())
          << "as wide as its text";
    } else if (item.Tipo != TTipoControle::Pagina) {
      EXPECT_EQ(w->geometry(), lugar);
    }
    // Whichever cast succeeds supplies the text. A page matches none of them and keeps its tab
    // text from above.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texto = b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) texto = l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) texto = e->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) texto = g->title();
    EXPECT_EQ(texto, Q(item.Texto));
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      // A Campo's hint must be shown as the field's placeholder text.
      EXPECT_EQ(e->placeholderText(), Q(item.Dica));
    }

    // A button's icon is drawn from its row's Imagem index at 32x32 and must match the image drawn
    // directly.
    if (item.Tipo == TTipoControle::Botao) {
      const auto* botao = qobject_cast<TBotaoEscuro*>(w);
      EXPECT_EQ(
          Pixels(botao->icon().pixmap(QSize(32, 32))),
          DesenharImagemBotao(item.Imagem).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    if (item.Tipo == TTipoControle::Logo) {
      EXPECT_EQ(Pixels(qobject_cast<QLabel*>(w)->pixmap()),
                DesenharLogo().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // Rows with the Janela font inherit the window's font, so only declared fonts are checked.
    if (item.Fonte != TFonteFormulario::Janela) {
      const TFonteDeclarada& fonte = FonteDeclarada(item.Fonte);
      EXPECT_EQ(w->font().pixelSize(), fonte.Pixels);
      EXPECT_EQ(w->font().bold(), fonte.Negrito);
    }
    EXPECT_TRUE(w->isEnabled());
    // The control is disabled through its behaviour's name and enabled again, so the later checks
    // still see every control enabled.
    if (item.Controle) {
      FView.Habilitar(*item.Controle, false);
      EXPECT_FALSE(w->isEnabled()) << "the behaviour's name reaches another control";
      FView.Habilitar(*item.Controle, true);
    }
  }

  auto* lista = W<QTableWidget>("lvImpressoras");
  // The table must have exactly one column per ColunasLista entry, with that entry's title and
  // width.
  ASSERT_EQ(lista->columnCount(), static_cast<int>(ColunasLista.size()));
  for (int c = 0; c < lista->columnCount(); ++c) {
    EXPECT_EQ(lista->horizontalHeaderItem(c)->text(),
              Q(ColunasLista[static_cast<size_t>(c)].Titulo));
    EXPECT_EQ(lista->columnWidth(c), ColunasLista[static_cast<size_t>(c)].Largura);
  }
  EXPECT_EQ(paginas->tabPosition(), QTabWidget::South);
  EXPECT_EQ(paginas->currentIndex(), 0);
  EXPECT_EQ(W("Label1")->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
  EXPECT_FALSE(W<QCheckBox>("chkIniciarWindows")->isChecked());
  EXPECT_FALSE(W<QCheckBox>("chkIniciarServicos")->isChecked());
  EXPECT_FALSE(W<QComboBox>("cmbImpressora")->isEditable());
  EXPECT_EQ(W<QComboBox>("cmbImpressora")->count(), 0);

  auto* tray = FView.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
  ASSERT_NE(tray, nullptr);
  EXPECT_FALSE(tray->isVisible());
  EXPECT_FALSE(tray->icon().isNull());
  auto* fechar = FView.findChild<QAction*>(QStringLiteral("Action1"));
  ASSERT_NE(fechar, nullptr);
  EXPECT_EQ(fechar->text(), QStringLiteral("Fechar"));
  EXPECT_EQ(fechar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  // Checks the same shortcut as one combined integer, key code plus modifier bits.
  EXPECT_EQ(fechar->shortcut()[0].toCombined(), 16454 - 0x4000 + int(Qt::ControlModifier));
}

TEST_F(JanelaQt, WindowIsFixedWithOnlyACloseBox) {
  EXPECT_EQ(FView.objectName(), QStringLiteral("frmPrincipal"));
  EXPECT_EQ(FView.windowTitle(), QStringLiteral("Spoolhub - Servidor de Impressão"));
  const QSize declarado(LarguraFormulario, AlturaFormulario);
  EXPECT_EQ(FView.size(), declarado);
  // A minimum and maximum both equal to the declared size keep the window from being resized.
  EXPECT_EQ(FView.minimumSize(), declarado);
  EXPECT_EQ(FView.maximumSize(), declarado);
  const Qt::WindowFlags flags = FView.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(FView.windowIcon().isNull());

  // Centred at the first showing, then kept where it was moved.
  FView.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
  const QRect area = FView.screen()->availableGeometry();
  // The offscreen screen is narrower than the window; allow its nudge.
  EXPECT_NEAR(FView.geometry().center().x(), area.center().x(), 3);
  EXPECT_NEAR(FView.geometry().center().y(), area.center().y(), 3);
  // After a move, hiding and showing again must not re-centre the window.
  FView.move(area.topLeft() + QPoint(10, 20));
  FView.hide();
  FView.show();
  EXPECT_EQ(FView.pos(), area.topLeft() + QPoint(10, 20));
}

// Qt's own texts are Portuguese too: a text field's context menu and a
// standard button.
TEST_F(JanelaQt, QtsOwnTextsArePortuguese) {
  // createStandardContextMenu gives the caller ownership of the menu, so the unique_ptr deletes
  // it.
  std::unique_ptr<QMenu> menu(W<QLineEdit>("edtDescricao")->createStandardContextMenu());
  QStringList textos;
  for (const QAction* a : menu->actions()) {
    if (!a->isSeparator())
      textos << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
  }
  for (const char* esperado : {"Desfazer", "Copiar", "Colar", "Selecionar tudo"}) {
    EXPECT_TRUE(textos.contains(QString::fromUtf8(esperado), Qt::CaseInsensitive))
        << esperado << " in " << textos.join(QLatin1Char('|')).toStdString();
  }
  // The box is never shown; only its standard button's translated text is read.
  QMessageBox caixa(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Cancel);
  EXPECT_EQ(caixa.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
            QStringLiteral("Cancelar"));
}

// On a 1280x800 display (Xvfb) at the scale SPOOLHUB_TESTE_ESCALA (given to
// Qt as QT_SCALE_FACTOR): the window and its message boxes lie inside the
// work area, every control inside its parent and every text inside its
// control; at 100 % the layout is the one drawn.
TEST_F(JanelaQt, FitsTheWorkAreaWithNothingCut) {
  const QByteArray escala = qgetenv("SPOOLHUB_TESTE_ESCALA");
  if (escala.isEmpty()) GTEST_SKIP() << "needs a 1280x800 display and a scale";
  FView.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
  const QRect area = FView.screen()->availableGeometry();
  const qreal dpr = FView.devicePixelRatioF();
  // The scale read from the environment must reach Qt as the device pixel ratio.
  EXPECT_NEAR(dpr, escala.toDouble(), 0.01);
  EXPECT_TRUE(area.contains(FView.frameGeometry()))
      << FView.frameGeometry().width() << "x" << FView.frameGeometry().height();
  // The frame width is converted to device pixels and must fit the 1280-pixel display.
  EXPECT_LE(FView.frameGeometry().width() * dpr, 1280.0);
  // The exact declared layout is expected only at 100 % and with a desktop font of at most 12
  // pixels, since a larger font scales the window.
  if (escala.toDouble() == 1.0 && QFontInfo(QApplication::font()).pixelSize() <= 12) {
    EXPECT_EQ(FView.size(), QSize(LarguraFormulario, AlturaFormulario));
    const TLugarFormulario botao = ItemFormulario("btnAdicionarImp").Lugar;
    EXPECT_EQ(W("btnAdicionarImp")->geometry(),
              QRect(botao.Esquerda, botao.Topo, botao.Largura, botao.Altura));
  }

  for (QWidget* w : FView.findChildren<QWidget*>()) {
    // Skips unnamed and Qt-internal widgets, hidden ones, and children placed by a layout, since
    // layouts set those geometries rather than the declared places.
    if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
        !w->isVisibleTo(&FView) || w->parentWidget()->layout() != nullptr)
      continue;
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()));
    const QFontMetrics medidas(w->font());
    if (auto* rotulo = qobject_cast<QLabel*>(w); rotulo && !rotulo->text().isEmpty()) {
      const QStringList linhas = rotulo->text().split(QLatin1Char('\n'));
      for (const QString& linha : linhas)
        EXPECT_LE(medidas.horizontalAdvance(linha), rotulo->width());
      // The ink of the last line, from the top-aligned first line's box.
      const int tinta = (linhas.size() - 1) * medidas.lineSpacing() + medidas.ascent() +
                        std::max(0, medidas.tightBoundingRect(linhas.last()).bottom());
      EXPECT_LE(tinta, rotulo->height());
    }
    if (auto* botao = qobject_cast<TBotaoEscuro*>(w)) {
      // The icon, a 1-pixel gap and the text must fit within the button's width.
      EXPECT_LE(botao->iconSize().width() + 1 + medidas.horizontalAdvance(botao->text()),
                botao->width());
      EXPECT_LE(botao->iconSize().height(), botao->height());
    }
    if (auto* caixa = qobject_cast<TCheckBoxQuebra*>(w)) {
      // The check box must be at least as tall as it says its wrapped text needs at its current
      // width.
      EXPECT_LE(caixa->AlturaNecessaria(caixa->width()), caixa->height());
    }
  }

  // A message box: inside the work area and wide enough for its title.
  QRect caixa;
  int titulo = 0;
  // The box's frame and the width of its title in bold are captured while the box is open.
  // Clicking OK then lets MostrarMensagem return.
  AoAbrirCaixa([&](QMessageBox* ACaixa) {
    caixa = ACaixa->frameGeometry();
    QFont fonte = QApplication::font();
    fonte.setBold(true);
    titulo = QFontMetrics(fonte).horizontalAdvance(ACaixa->windowTitle());
    ACaixa->button(QMessageBox::Ok)->click();
  });
  FView.MostrarMensagem("Porta inválida! Informe um valor entre 1 e 65535.");
  EXPECT_TRUE(area.contains(caixa));
  EXPECT_GE(caixa.width(), titulo);
}

// A desktop font larger than the window's own scales the whole window with
// it, places and fonts alike (run with FitsTheWorkAreaWithNothingCut at 100 %).
TEST_F(JanelaQt, FollowsTheDesktopsFontSize) {
  // Runs only when the scale variable is exactly "1.0", so the pixel sizes below hold.
  if (qgetenv("SPOOLHUB_TESTE_ESCALA") != "1.0")
    GTEST_SKIP() << "needs a 1280x800 display at 100 %";
  const QFont antes = QApplication::font();
  QFont maior = antes;
  maior.setPixelSize(15);  // 1.25 times the window's 12 pixels
  QApplication::setFont(maior);
  FView.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&FView));
  // The old font is restored once the window has been shown, having already scaled at that
  // showing, so later tests run with the desktop's own font.
  QApplication::setFont(antes);
  EXPECT_EQ(FView.size(), QSize(1113, 470));
  EXPECT_EQ(W("edtPorta")->font().pixelSize(), 15);
  EXPECT_EQ(W("mmoLog")->font().pixelSize(), 14);
  EXPECT_EQ(W("btnAdicionarImp")->geometry(), QRect(683, 51, 162, 42));
  EXPECT_TRUE(FView.screen()->availableGeometry().contains(FView.frameGeometry()));
}

TEST_F(JanelaQt, FontFamiliesListAndLogSettings) {
  // The nearest installed family stands in for "Segoe UI".
  QString segoe;
  for (const char* f : {"Segoe UI", "Selawik", "Noto Sans", "Open Sans", "Liberation Sans", "Arimo",
                        "Nimbus Sans", "DejaVu Sans Condensed", "DejaVu Sans"}) {
    if (QFontDatabase::hasFamily(QString::fromLatin1(f))) {
      segoe = QString::fromLatin1(f);
      break;
    }
  }
  EXPECT_EQ(FView.font().family(), segoe);
  EXPECT_EQ(FView.font().pixelSize(), FonteDeclarada(TFonteFormulario::Janela).Pixels);

  auto* log = W<QPlainTextEdit>("mmoLog");
  const QFontMetrics medidas(log->font());
  // Equal widths for 'i' and 'M' show that the log's font is monospaced.
  EXPECT_EQ(medidas.horizontalAdvance(QLatin1Char('i')),
            medidas.horizontalAdvance(QLatin1Char('M')));
  EXPECT_TRUE(log->isReadOnly());
  EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(log->frameShape(), QFrame::NoFrame);

  auto* lista = W<QTableWidget>("lvImpressoras");
  EXPECT_TRUE(lista->showGrid());
  EXPECT_EQ(lista->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(lista->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(lista->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(lista->rowCount(), 0);
}

TEST_F(JanelaQt, ListRowsRoundTripAndRebuildClearsSelection) {
  // Columns are filled in the order Porta, Impressora, Descricao, Status, and an empty description
  // must come back empty.
  const std::vector<TLinhaLista> linhas = {{"9100", "Cozinha", "Pedidos", "○ Parado"},
                                           {"9101", "Bar", "", "● Ativo"}};
  FView.DefinirLinhas(linhas);
  auto* lista = W<QTableWidget>("lvImpressoras");
  ASSERT_EQ(lista->rowCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const TLinhaLista& linha = linhas[static_cast<size_t>(i)];
    int c = 0;
    for (const std::string* texto :
         {&linha.Porta, &linha.Impressora, &linha.Descricao, &linha.Status})
      EXPECT_EQ(lista->item(i, c++)->text().toStdString(), *texto);
  }
  // Changing one row's status touches only its fourth column.
  FView.DefinirStatusLinha(1, "✖ Erro");
  EXPECT_EQ(lista->item(1, 3)->text().toStdString(), "✖ Erro");
  lista->selectRow(1);
  EXPECT_EQ(FView.LinhaSelecionada(), 1);
  // Rebuilding the rows drops the selection, so LinhaSelecionada reports -1.
  FView.DefinirLinhas(linhas);
  EXPECT_EQ(FView.LinhaSelecionada(), -1);
}

TEST_F(JanelaQt, TabVisitsTheSettingsPageInItsOrder) {
  FView.show();
  FView.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&FView));
  W<QTabWidget>("PageControl1")->setCurrentIndex(1);
  // Starts at edtPorta each time, presses Tab AVezes and records each control that takes focus.
  // The loop stops early if focus is lost. The tab bar inside the page control is recorded as
  // PageControl1.
  auto percorrer = [&](int AVezes) {
    W("edtPorta")->setFocus();
    QStringList visitados;
    for (int i = 0; i < AVezes && QApplication::focusWidget(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* foco = QApplication::focusWidget();
      visitados << (qobject_cast<QTabBar*>(foco) ? QStringLiteral("PageControl1")
                                                 : foco->objectName());
    }
    return visitados;
  };
  // Thirteen presses make a full cycle that ends back at edtPorta.
  EXPECT_EQ(percorrer(13).join(QLatin1Char(' ')),
            QStringLiteral("cmbImpressora edtDescricao btnAdicionarImp lvImpressoras "
                           "cxPararTodos cxInicarTodos cxRemover cxIniciar cxParar "
                           "chkIniciarWindows chkIniciarServicos PageControl1 edtPorta"));

  // Disabled buttons leave the tab chain, so seven presses go from cmbImpressora to cxIniciar,
  // skipping cxRemover.
  FView.Habilitar(TControle::cxRemover, false);
  FView.Habilitar(TControle::cxParar, false);
  EXPECT_EQ(percorrer(7).join(QLatin1Char(' ')),
            QStringLiteral("cmbImpressora edtDescricao btnAdicionarImp lvImpressoras "
                           "cxPararTodos cxInicarTodos cxIniciar"));
}

TEST_F(JanelaQt, DescriptionHintHidesWhileFocused) {
  FView.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&FView));
  W<QTabWidget>("PageControl1")->setCurrentIndex(1);
  auto* descricao = W<QLineEdit>("edtDescricao");
  descricao->setFocus();
  // The hint is cleared while the field has focus and restored when focus moves away.
  EXPECT_TRUE(descricao->placeholderText().isEmpty());
  W("edtPorta")->setFocus();
  EXPECT_EQ(descricao->placeholderText(), QStringLiteral("Ex: Cozinha, Bar, Caixa..."));
}

TEST_F(JanelaQt, LogKeepsAtMost500LinesOnScreen) {
  // Sets the date and time separators the timestamps use, so they can be found at fixed positions.
  FForm.DefinirFormatSettings(TFormatSettings{".", ":"});
  // An empty message still produces one line: a 22-character timestamp prefix ending in " - ",
  // with the date separator at index 2 and the time separator at index 13.
  FForm.AdicionarLog("");
  QStringList linhas = LinhasDoLog();
  ASSERT_EQ(linhas.size(), 1);
  EXPECT_TRUE(linhas[0].endsWith(QStringLiteral(" - "))) << linhas[0].toStdString();
  EXPECT_EQ(linhas[0].size(), 22);
  EXPECT_EQ(linhas[0][2], QLatin1Char('.'));
  EXPECT_EQ(linhas[0][13], QLatin1Char(':'));

  // With the first line, this makes 499 lines.
  for (int i = 2; i <= 499; ++i) FForm.AdicionarLog("linha " + std::to_string(i));
  // The embedded newline splits the message into two lines, making 501. The cap drops the oldest,
  // the empty first line, so "linha 2" becomes the first. The second part carries no timestamp
  // prefix.
  FForm.AdicionarLog("ção\n[Porta 9100] segunda");  // lines 500 and 501
  linhas = LinhasDoLog();
  ASSERT_EQ(linhas.size(), 500);
  EXPECT_TRUE(linhas.front().endsWith(QStringLiteral(" - linha 2")));
  EXPECT_TRUE(linhas[498].endsWith(QStringLiteral(" - ção")));
  EXPECT_EQ(linhas.back(), QStringLiteral("[Porta 9100] segunda"));
  // The form's own count must agree with the 500 lines on screen.
  EXPECT_EQ(FForm.LinhasLog(), 500);
}

TEST_F(JanelaQt, CtrlFAsksFromAnyControl) {
  FView.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&FView));
  W<QTabWidget>("PageControl1")->setCurrentIndex(1);
  for (const char* nome : {"edtDescricao", "edtPorta", "cmbImpressora", "lvImpressoras"}) {
    // The window is reactivated each time, because closing the previous box may have left another
    // window active.
    FView.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FView));
    W(nome)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), W(nome));
    QString texto, titulo, sim, nao, padrao;
    AoAbrirCaixa([&](QMessageBox* ACaixa) {
      texto = ACaixa->text();
      titulo = ACaixa->windowTitle();
      sim = ACaixa->button(QMessageBox::Yes)->text();
      nao = ACaixa->button(QMessageBox::No)->text();
      padrao = ACaixa->defaultButton()->text();
      // Answering No must leave the window open, as the visibility check below confirms.
      ACaixa->button(QMessageBox::No)->click();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(texto, QStringLiteral("Deseja fechar o servidor?")) << nome;
    EXPECT_EQ(titulo, QStringLiteral("Confirmação"));
    EXPECT_EQ(sim, QStringLiteral("Sim"));
    EXPECT_EQ(nao, QStringLiteral("Não"));
    EXPECT_EQ(padrao, QStringLiteral("Sim"));
    EXPECT_TRUE(FView.isVisible());
  }
}

TEST_F(JanelaQt, WorkerLogLineArrivesWhileAMessageBoxIsOpen) {
  TMainThread::Bind();
  TPonteMainThread ponte;
  // Set by the worker once Synchronize has returned, and read on the main thread by the polling
  // timer, hence atomic.
  std::atomic<bool> entregue{false};
  bool comCaixaAberta = false;
  std::thread trabalhador;
  AoAbrirCaixa([&](QMessageBox* ACaixa) {
    // The worker is started only once the box is open, so its Synchronize call must be served by
    // the box's nested event loop rather than by the test's own flow.
    trabalhador = std::thread([&, ACaixa] {
      TMainThread::Synchronize([&, ACaixa] {
        comCaixaAberta = QApplication::activeModalWidget() == ACaixa;
        FForm.AdicionarLog("[Porta 9100] Cliente conectado");
      });
      entregue = true;
    });
    // Close the box once the worker's Synchronize has returned, or give up.
    auto* espera = new QTimer(ACaixa);
    QObject::connect(espera, &QTimer::timeout, ACaixa, [&, ACaixa] {
      if (entregue) ACaixa->button(QMessageBox::Ok)->click();
    });
    espera->start(5);
    // A fallback that closes the box after 5 seconds, so the test cannot hang if the line never
    // arrives.
    QTimer::singleShot(5000, ACaixa, [ACaixa] { ACaixa->button(QMessageBox::Ok)->click(); });
  });
  FView.MostrarMensagem("Aguarde");
  // MostrarMensagem has returned by now; joining waits for the worker to finish before its results
  // are checked.
  trabalhador.join();
  EXPECT_TRUE(entregue);
  EXPECT_TRUE(comCaixaAberta);
  const QStringList linhas = LinhasDoLog();
  ASSERT_EQ(linhas.size(), 1);
  EXPECT_TRUE(linhas[0].endsWith(QStringLiteral(" - [Porta 9100] Cliente conectado")));
  // Unbinds the main thread bound at the start of this test.
  TMainThread::Close();
}

TEST(Imagens, PicturesHaveTheirSizeAlphaAndColours) {
  const QImage logo = DesenharLogo();
  EXPECT_EQ(logo.size(), QSize(100, 100));
  EXPECT_TRUE(logo.hasAlphaChannel());
  // The corner must be fully transparent and the centre opaque.
  EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(logo.pixel(50, 60)), 255);

  auto cor = [](const QImage& AImg, int AX, int AY) { return QColor(AImg.pixel(AX, AY)); };
  struct TCaso {
    int Indice;
    const char* Titulo;
    QPoint Ponto;
    // A hue in degrees is compared within 20 of this value. The -1 marker means only a saturation
    // below 40 is required.
    int Matiz;  // -1: white or grey (no hue)
  } casos[] = {
      {0, "Trash;", {10, 20}, -1},
      {1, "Add;Plus;Bars;Ribbon;", {16, 16}, -1},
      {1, "Add;Plus;Bars;Ribbon;", {8, 8}, 211},
      {4, "Next;Double;Arrow;Fast;Rewind;Increase", {8, 16}, 211},
      {5, "Next;Play;Arrow;Right", {8, 16}, 211},
      {8, "Record;", {16, 16}, -1},
      {8, "Record;", {6, 16}, 0},
      {9, "Stop;", {16, 16}, 112},
  };
  for (const auto& c : casos) {
    const QImage img = DesenharImagemBotao(c.Indice);
    EXPECT_EQ(img.size(), QSize(32, 32)) << c.Indice;
    EXPECT_TRUE(img.hasAlphaChannel());
    // Every button picture must have a transparent bottom-left pixel and carry its Title text.
    EXPECT_EQ(qAlpha(img.pixel(0, 31)), 0) << c.Indice;
    EXPECT_EQ(img.text(QStringLiteral("Title")), QString::fromLatin1(c.Titulo));
    const QColor px = cor(img, c.Ponto.x(), c.Ponto.y());
    EXPECT_EQ(px.alpha(), 255) << c.Indice;
    if (c.Matiz < 0) {
      EXPECT_LT(px.hsvSaturation(), 40) << c.Indice;
    } else {
      EXPECT_NEAR(px.hsvHue(), c.Matiz, 20) << c.Indice;
    }
  }
  // Index 2 yields a null image.
  EXPECT_TRUE(DesenharImagemBotao(2).isNull());
}

}  // namespace
}  // namespace spoolhub
