/*
 * Qt window that acts as the main form's view. The constructor builds every control from the
 * Formulario table, indexing each by name in FPorNome, then sets the tab order, connects the
 * signals and attaches the scaling helper. User actions reach the connected TfrmPrincipal through
 * Encaminhar, which the form itself calls back through the view methods further down. The log
 * keeps two counters: FLinhasNoLog for the lines shown, and FLinhasLogJaRemovidas for lines the
 * control's own cap already dropped, so a later removal the form asks for is not applied twice.
 * Until Conectar sets a form, every forwarded event is dropped.
 */
#include "ui/qt/principal_qt.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/formulario.h"
#include "ui/principal.h"
#include "ui/qt/controles.h"
#include "ui/qt/escala.h"
#include "ui/qt/imagens.h"

namespace spoolhub {
namespace {

// The first installed family of the list, so the look and the text widths
// stay near the intended ones where a font is missing.
QString FamiliaMaisProxima(const QStringList& ACandidatas) {
  // Candidates are tried in list order; the first installed one wins.
  for (const QString& familia : ACandidatas) {
    if (QFontDatabase::hasFamily(familia)) return familia;
  }
  // When none is installed, the last candidate is returned and Qt substitutes for it; both lists
  // below are non-empty, so last() always has an element.
  return ACandidatas.last();
}

// The size is set in pixels rather than points, so the text height matches the pixel heights the
// form declares.
QFont Fonte(const QStringList& AFamilias, int AAlturaPixels, bool ANegrito = false) {
  QFont fonte(FamiliaMaisProxima(AFamilias));
  fonte.setPixelSize(AAlturaPixels);
  fonte.setBold(ANegrito);
  return fonte;
}

// Ordered by how close their widths come to the intended fonts.
const QStringList FamiliasSegoe = {
    QStringLiteral("Segoe UI"),        QStringLiteral("Selawik"),
    QStringLiteral("Noto Sans"),       QStringLiteral("Open Sans"),
    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
    QStringLiteral("Nimbus Sans"),     QStringLiteral("DejaVu Sans Condensed"),
    QStringLiteral("DejaVu Sans"),
};
const QStringList FamiliasConsolas = {
    QStringLiteral("Consolas"),         QStringLiteral("Cascadia Mono"),
    QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
    QStringLiteral("Noto Sans Mono"),   QStringLiteral("Monospace"),
};

// Window managers cut a title longer than the box: the box is made wide
// enough for it (and the title bar's buttons), within the work area.
void AlargarParaTitulo(QMessageBox& ACaixa) {
  QFont fonte = QApplication::font();
  fonte.setBold(true);
  // The 120 pixels leave room for the title bar's buttons; a 300-pixel title, for example, asks
  // for a 420-pixel box.
  int largura = QFontMetrics(fonte).horizontalAdvance(ACaixa.windowTitle()) + 120;
  // screen() can be null, and then the width is not clamped; otherwise it is kept within the work
  // area minus kMolduraLargura.
  if (const QScreen* tela = ACaixa.screen())
    largura = std::min(largura, tela->availableGeometry().width() - kMolduraLargura);
  // Only a grid layout gets the spacer. It takes a new row spanning every column with zero height,
  // so it widens the box without making it taller.
  if (auto* grade = qobject_cast<QGridLayout*>(ACaixa.layout())) {
    grade->addItem(new QSpacerItem(largura, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                   grade->rowCount(), 0, 1, grade->columnCount());
  }
}

// AIndice selects the image DesenharImagemBotao draws; the QImage is turned into a pixmap for the
// icon.
QIcon ImagemBotao(int AIndice) { return QIcon(QPixmap::fromImage(DesenharImagemBotao(AIndice))); }

// Any family other than "Consolas" falls back to the Segoe list.
const QStringList& Familias(std::string_view AFamilia) {
  return AFamilia == "Consolas" ? FamiliasConsolas : FamiliasSegoe;
}

// Maps a declared font (family, pixel height, bold) to the nearest installed QFont.
QFont Fonte(TFonteFormulario AFonte) {
  const TFonteDeclarada& fonte = FonteDeclarada(AFonte);
  return Fonte(Familias(fonte.Familia), fonte.Pixels, fonte.Negrito);
}

// The length is passed explicitly because a string_view need not end in a null; the bytes are
// decoded as UTF-8.
QString Q(std::string_view ATexto) {
  return QString::fromUtf8(ATexto.data(), static_cast<qsizetype>(ATexto.size()));
}

// TLugarFormulario carries left, top, width and height in that order, as QRect takes them.
QRect Retangulo(const TLugarFormulario& ALugar) {
  return {ALugar.Esquerda, ALugar.Topo, ALugar.Largura, ALugar.Altura};
}

}  // namespace

// The order matters: the tab order and the connections use the member pointers CriarControles
// sets, and FEscala is built only once the whole tree exists.
TfrmPrincipalQt::TfrmPrincipalQt(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("frmPrincipal"));
  setWindowTitle(QString::fromUtf8(TituloAplicacao));
  // CustomizeWindowHint with only the title and close hints leaves out the minimize and maximize
  // buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(LarguraFormulario, AlturaFormulario);
  setFont(Fonte(TFonteFormulario::Janela));
  setWindowIcon(IconePrograma());
  CriarControles();
  DefinirOrdemTab();
  LigarEventos();
  FEscala = std::make_unique<TEscalaJanela>(*this);
}

TfrmPrincipalQt::~TfrmPrincipalQt() = default;

void TfrmPrincipalQt::CriarControles() {
  // The window is registered under its own name so that top-level items can find their parent.
  // FPorNome.at throws for an unknown parent, so Formulario must list every parent before its
  // children.
  FPorNome[std::string_view("frmPrincipal")] = this;
  for (const TItemFormulario& item : Formulario) {
    QWidget* controle = CriarControle(item, FPorNome.at(item.Pai));
    controle->setObjectName(Q(item.Nome));
    // Items that declare the window font inherit it from the window and get no font of their own.
    if (item.Fonte != TFonteFormulario::Janela) controle->setFont(Fonte(item.Fonte));
    FPorNome[item.Nome] = controle;
  }
  // A page is filled before it joins the page control, as the layout was
  // drawn: the list's header and rows keep the heights they take so.
  for (const TItemFormulario& item : Formulario) {
    // This second pass runs only after every control exists, so each page already holds its
    // children when addTab takes it.
    if (item.Tipo == TTipoControle::Pagina)
      Achar<QTabWidget>(item.Pai)->addTab(FPorNome.at(item.Nome), Q(item.Texto));
  }
  // The typed member pointers are looked up by name only after both passes.
  Panel3 = Achar<QWidget>("Panel3");
  mmoLog = Achar<QPlainTextEdit>("mmoLog");
  edtPorta = Achar<QLineEdit>("edtPorta");
  cmbImpressora = Achar<TListaSuspensa>("cmbImpressora");
  edtDescricao = Achar<QLineEdit>("edtDescricao");
  btnAdicionarImp = Achar<TBotaoEscuro>("btnAdicionarImp");
  lvImpressoras = Achar<QTableWidget>("lvImpressoras");
  cxInicarTodos = Achar<TBotaoEscuro>("cxInicarTodos");
  cxPararTodos = Achar<TBotaoEscuro>("cxPararTodos");
  cxIniciar = Achar<TBotaoEscuro>("cxIniciar");
  cxParar = Achar<TBotaoEscuro>("cxParar");
  cxRemover = Achar<TBotaoEscuro>("cxRemover");
  chkIniciarWindows = Achar<TCheckBoxQuebra>("chkIniciarWindows");
  chkIniciarServicos = Achar<TCheckBoxQuebra>("chkIniciarServicos");
  // The first tab is shown when the window opens.
  Achar<QTabWidget>("PageControl1")->setCurrentIndex(0);

  // The tray icon is owned by the window and stays hidden until MostrarBandeja shows it.
  TrayIcon1 = new QSystemTrayIcon(this);
  TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
  TrayIcon1->setIcon(IconePrograma());

  Action1 = new QAction(QStringLiteral("Fechar"), this);
  Action1->setObjectName(QStringLiteral("Action1"));
  // Ctrl+F triggers Action1 only while this window is active.
  Action1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  Action1->setShortcutContext(Qt::WindowShortcut);
  addAction(Action1);

  // The icon's menu: trays that hand a click to the menu (StatusNotifierItem
  // hosts) and the right button elsewhere. "Fechar" is Action1, so it asks first.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Abrir1 = PopupMenu1->addAction(QStringLiteral("Abrir"));
  Abrir1->setObjectName(QStringLiteral("Abrir1"));
  PopupMenu1->addAction(Action1);
  // The tray's context menu holds "Abrir" and the shared Action1.
  TrayIcon1->setContextMenu(PopupMenu1);
}

// Every control is parented to APai except a page, which gets its parent from the page control
// later. A declared kind with no case here throws.
QWidget* TfrmPrincipalQt::CriarControle(const TItemFormulario& AItem, QWidget* APai) {
  const QString texto = Q(AItem.Texto);
  switch (AItem.Tipo) {
    case TTipoControle::Fundo: {
      auto* fundo = new QWidget(APai);
      fundo->setGeometry(Retangulo(AItem.Lugar));
      fundo->setAutoFillBackground(true);
      QPalette branco = fundo->palette();
      branco.setColor(QPalette::Window, Qt::white);
      fundo->setPalette(branco);
      return fundo;
    }
    case TTipoControle::Painel: {
      auto* painel = new QWidget(APai);
      painel->setGeometry(Retangulo(AItem.Lugar));
      return painel;
    }
    case TTipoControle::Paginas: {
      auto* paginas = new QTabWidget(APai);
      paginas->setGeometry(Retangulo(AItem.Lugar));
      paginas->setTabPosition(QTabWidget::South);
      paginas->setUsesScrollButtons(false);
      paginas->setAutoFillBackground(true);
      paginas->setPalette(QApplication::palette());
      return paginas;
    }
    // It has no parent until addTab reparents it.
    case TTipoControle::Pagina:
      // Placed by the page control, which takes it once it is filled.
      return new QWidget;
    case TTipoControle::Memo: {
      auto* log = new QPlainTextEdit(APai);
      log->setReadOnly(true);
      log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      log->setFocusPolicy(Qt::StrongFocus);
      log->setTabChangesFocus(true);
      // The log is read-only but its text can be selected. Tab moves the focus on instead of
      // inserting a tab, and undo history is off, so removals keep no memory.
      log->setUndoRedoEnabled(false);
      // With the control's own cap at the log's cap, an append drops the top line
      // itself, keeping the first shown line and the scroll position as they were:
      // a removal from outside makes the control lay out and repaint all it shows
      // on every line.
      log->setMaximumBlockCount(MaxLinhasLog);
      log->setFrameShape(QFrame::NoFrame);
      log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      // It fills its page.
      auto* layout = new QVBoxLayout(APai);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(log);
      return log;
    }
    case TTipoControle::Grupo: {
      auto* grupo = new QGroupBox(texto, APai);
      grupo->setGeometry(Retangulo(AItem.Lugar));
      return grupo;
    }
    case TTipoControle::Rotulo: {
      // Sized to its text from its top-left corner, like an autosized label
      // of the original design.
      auto* rotulo = new QLabel(texto, APai);
      // Only the top-left corner of Lugar is used; adjustSize gives the width and height.
      rotulo->move(AItem.Lugar.Esquerda, AItem.Lugar.Topo);
      rotulo->adjustSize();
      return rotulo;
    }
    case TTipoControle::Campo: {
      auto* campo = new QLineEdit(texto, APai);
      campo->setGeometry(Retangulo(AItem.Lugar));
      // Only fields with a hint are entered in FDicas and filtered by eventFilter.
      if (!AItem.Dica.empty()) {
        FDicas[campo] = Q(AItem.Dica);
        campo->setPlaceholderText(FDicas[campo]);
        campo->installEventFilter(this);
      }
      return campo;
    }
    case TTipoControle::ListaSuspensa: {
      auto* lista = new TListaSuspensa(APai);
      lista->setEditable(false);
      lista->setGeometry(Retangulo(AItem.Lugar));
      return lista;
    }
    case TTipoControle::Botao: {
      auto* botao = new TBotaoEscuro(texto, ImagemBotao(AItem.Imagem), APai);
      botao->setGeometry(Retangulo(AItem.Lugar));
      return botao;
    }
    case TTipoControle::Lista: {
      auto* lista = new QTableWidget(0, static_cast<int>(ColunasLista.size()), APai);
      lista->setGeometry(Retangulo(AItem.Lugar));
      QStringList titulos;
      for (const TColunaLista& coluna : ColunasLista) titulos << Q(coluna.Titulo);
      lista->setHorizontalHeaderLabels(titulos);
      for (int c = 0; c < static_cast<int>(ColunasLista.size()); ++c)
        lista->setColumnWidth(c, ColunasLista[static_cast<size_t>(c)].Largura);
      lista->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      lista->horizontalHeader()->setHighlightSections(false);
      lista->horizontalHeader()->setStretchLastSection(false);
      lista->verticalHeader()->hide();
      // Rows are a fixed 19 pixels high.
      lista->verticalHeader()->setDefaultSectionSize(19);
      lista->setShowGrid(true);
      lista->setSelectionBehavior(QAbstractItemView::SelectRows);
      lista->setSelectionMode(QAbstractItemView::SingleSelection);
      lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
      // Tab leaves the table instead of moving between its cells.
      lista->setTabKeyNavigation(false);
      lista->setWordWrap(false);
      lista->setFrameShape(QFrame::NoFrame);
      return lista;
    }
    case TTipoControle::Logo: {
      auto* logo = new QLabel(APai);
      logo->setGeometry(Retangulo(AItem.Lugar));
      logo->setAlignment(Qt::AlignCenter);
      logo->setPixmap(QPixmap::fromImage(DesenharLogo()));
      // The logo is stretched to fill the declared rectangle.
      logo->setScaledContents(true);
      return logo;
    }
    case TTipoControle::Nome: {
      auto* nome = new QLabel(texto, APai);
      nome->setGeometry(Retangulo(AItem.Lugar));
      nome->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      QPalette marinho = nome->palette();
      // Navy text, set through the palette.
      marinho.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
      nome->setPalette(marinho);
      return nome;
    }
    case TTipoControle::CaixaMarcar: {
      auto* caixa = new TCheckBoxQuebra(texto, APai);
      caixa->setGeometry(Retangulo(AItem.Lugar));
      return caixa;
    }
  }
  // Reached only when Tipo holds a value that none of the cases handle.
  throw std::logic_error("unknown kind of control");
}

// Pairwise setTabOrder calls chain the focusable controls. Controls whose focus policy is NoFocus
// are skipped, so they never break the chain.
void TfrmPrincipalQt::DefinirOrdemTab() {
  // The controls that take the focus, in the order the form declares them.
  QWidget* anterior = nullptr;
  for (const TItemFormulario& item : Formulario) {
    QWidget* controle = FPorNome.at(item.Nome);
    if (controle->focusPolicy() == Qt::NoFocus) continue;
    if (anterior != nullptr) setTabOrder(anterior, controle);
    anterior = controle;
  }
}

// With no form connected the event is dropped. A std::exception thrown by a handler is shown in an
// error box instead of passing into Qt's event loop; other exception types are not caught.
template <class TChamada>
void TfrmPrincipalQt::Encaminhar(TChamada AChamada) {
  if (!FForm) return;
  try {
    AChamada(*FForm);
  } catch (const std::exception& e) {
    MostrarErro(e.what());
  }
}

void TfrmPrincipalQt::LigarEventos() {
  connect(btnAdicionarImp, &QPushButton::clicked, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.btnAdicionarImpClick(); }); });
  connect(cxInicarTodos, &QPushButton::clicked, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.cxInicarTodosClick(); }); });
  connect(cxPararTodos, &QPushButton::clicked, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.cxPararTodosClick(); }); });
  connect(cxIniciar, &QPushButton::clicked, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.cxIniciarClick(); }); });
  connect(cxParar, &QPushButton::clicked, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.cxPararClick(); }); });
  connect(cxRemover, &QPushButton::clicked, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.cxRemoverClick(); }); });
  connect(lvImpressoras, &QTableWidget::itemSelectionChanged, this, [this] {
    // DefinirLinhas raises FMudandoLista while it rebuilds the rows, so the selection changes it
    // causes are not forwarded.
    if (FMudandoLista) return;
    const int linha = LinhaSelecionada();
    // With nothing selected the row is -1 and the second argument is false.
    Encaminhar([linha](TfrmPrincipal& f) { f.lvImpressorasSelectItem(linha, linha >= 0); });
  });
  connect(cmbImpressora, &TListaSuspensa::AoAbrir, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.cmbImpressoraDropDown(); }); });
  // "toggled" also fires when the state is set from code, as the form expects.
  connect(chkIniciarServicos, &QCheckBox::toggled, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.chkIniciarServicosClick(); }); });
  connect(chkIniciarWindows, &QCheckBox::toggled, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.chkIniciarWindowsClick(); }); });
  // StatusNotifierItem hosts turn a click into Trigger (or MiddleClick for
  // the secondary one) and give no double click: every click opens.
  connect(TrayIcon1, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason ARazao) {
            // A context request shows the menu at the cursor only when it is not already open.
            if (ARazao == QSystemTrayIcon::Context) {
              // XEmbed trays have shown the menu already; a host that asks
              // for it instead of reading the exported one gets it here.
              if (!PopupMenu1->isVisible()) PopupMenu1->popup(QCursor::pos());
              return;
            }
            // Unknown activations are ignored. Trigger, DoubleClick and MiddleClick all open the
            // window.
            if (ARazao == QSystemTrayIcon::Unknown) return;
            Encaminhar([](TfrmPrincipal& f) { f.TrayIcon1DblClick(); });
          });
  // "Abrir" in the menu opens the window the same way an icon click does.
  connect(Abrir1, &QAction::triggered, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.TrayIcon1DblClick(); }); });
  connect(Action1, &QAction::triggered, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.Action1Execute(); }); });
}

// The stacking starts at Panel3's height and moves upward: chkIniciarServicos sits lowest,
// chkIniciarWindows above it. Each box keeps at least its current height. For example, with a foot
// of 200, a services box needing 34 pixels goes to y 166, and a 17-pixel box above it goes to y
// 149.
void TfrmPrincipalQt::EmpilharCaixas() {
  // The boxes' indicators keep their size at every scale, so their captions
  // may need another line: both stay stacked on the column's foot, each as
  // high as its caption needs.
  int pe = Panel3->height();
  for (TCheckBoxQuebra* caixa : {chkIniciarServicos, chkIniciarWindows}) {
    const int altura = std::max(caixa->height(), caixa->AlturaNecessaria(caixa->width()));
    caixa->setGeometry(caixa->x(), pe - altura, caixa->width(), altura);
    pe -= altura;
  }
}

void TfrmPrincipalQt::showEvent(QShowEvent* AEvent) {
  if (const QScreen* tela = screen()) {
    // The desktop's font size and the screen's work area decide the scale;
    // at 100 % with the usual font the layout stays as it was drawn.
    const double fator = FEscala->Fator(*tela);
    // The scale is applied again only when the factor changes by more than 0.001, so showing the
    // window again at the same scale leaves the layout untouched.
    if (std::abs(fator - FEscala->FatorAtual()) > 0.001) {
      FEscala->Aplicar(fator);
      EmpilharCaixas();
    }
    const QRect area = tela->availableGeometry();
    // On the first show the window is centred in the work area.
    if (!FJaMostrada) {
      setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), area));
    } else if (!area.contains(geometry())) {
      // Kept where it was moved, but never outside the work area.
      move(std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - width())),
           std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    FJaMostrada = true;
  }
  QWidget::showEvent(AEvent);
}
void TfrmPrincipalQt::closeEvent(QCloseEvent* AEvent) {
  // caFree stays in place when no form is connected, and then the window closes.
  TCloseAction acao = TCloseAction::caFree;
  Encaminhar([&acao](TfrmPrincipal& f) { f.FormClose(acao); });
  // Only caFree lets the close go through. caNone, caHide and caMinimize all ignore the event, so
  // the window lives on, either hidden or minimized.
  switch (acao) {
    case TCloseAction::caFree:
      AEvent->accept();
      return;
    case TCloseAction::caNone:
      break;
    case TCloseAction::caHide:
      hide();
      break;
    case TCloseAction::caMinimize:
      showMinimized();
      break;
  }
  AEvent->ignore();
}

// The event is always passed on to the base class; the filter only swaps the placeholder and never
// consumes anything.
bool TfrmPrincipalQt::eventFilter(QObject* AObjeto, QEvent* AEvent) {
  // A field's hint shows only while it is empty and without the focus.
  if (const auto dica = FDicas.constFind(AObjeto); dica != FDicas.constEnd()) {
    auto* campo = static_cast<QLineEdit*>(AObjeto);
    if (AEvent->type() == QEvent::FocusIn) campo->setPlaceholderText(QString());
    if (AEvent->type() == QEvent::FocusOut) campo->setPlaceholderText(dica.value());
  }
  return QWidget::eventFilter(AObjeto, AEvent);
}

// A linear search of the form table; it returns nullptr when no item is declared with that
// TControle.
QWidget* TfrmPrincipalQt::Controle(TControle AControle) const {
  for (const TItemFormulario& item : Formulario) {
    if (item.Controle == AControle) return FPorNome.at(item.Nome);
  }
  return nullptr;
}

// Passing null disconnects the form, and Encaminhar then drops every event.
void TfrmPrincipalQt::Conectar(TfrmPrincipal* AForm) { FForm = AForm; }

// All the lines go out in one appendPlainText call, joined by newlines, and each line becomes one
// block of the document.
void TfrmPrincipalQt::AcrescentarLinhasLog(const std::vector<TLinhaLog>& ALinhas) {
  if (ALinhas.empty()) return;
  QString texto = Q(ALinhas.front().Texto);
  for (size_t i = 1; i < ALinhas.size(); ++i) texto += QLatin1Char('\n') + Q(ALinhas[i].Texto);
  // An append to an empty-looking control fills its one block: when that
  // block is a line of the log (an empty one), the new text goes after it.
  if (FLinhasNoLog > 0 && mmoLog->document()->isEmpty()) texto.prepend(QLatin1Char('\n'));
  // The control's own cap (set at creation) drops the top line on append.
  mmoLog->appendPlainText(texto);
  FLinhasNoLog += static_cast<int>(ALinhas.size());
  // Lines counted but not present as blocks are those the cap dropped. With MaxLinhasLog lines
  // already held, three new lines are counted as three more, but the block count stays at
  // MaxLinhasLog, so 3 are booked.
  const int cortadas = FLinhasNoLog - mmoLog->document()->blockCount();
  if (cortadas > 0) {
    // These booked lines let RemoverPrimeirasLinhasLog skip removals the control already made.
    FLinhasLogJaRemovidas += cortadas;
    FLinhasNoLog -= cortadas;
  }
  DestacarLinhasLog(ALinhas);
}

// The new lines are matched to blocks backwards from the last block. The walk stops when the
// blocks run out, as when one message is longer than the whole log. AcrescentarLinhasLog calls
// this only with a non-empty list, which back() needs.
void TfrmPrincipalQt::DestacarLinhasLog(const std::vector<TLinhaLog>& ALinhas) {
  const bool destacar = std::any_of(ALinhas.begin(), ALinhas.end(), [](const TLinhaLog& ALinha) {
    return ALinha.Nivel != TNivel::Info;
  });
  // A new line takes the colour of the one before it: after a coloured line
  // the plain ones are set back.
  if (!destacar && !FUltimaDestacada) return;
  QTextBlock bloco = mmoLog->document()->lastBlock();
  for (size_t i = ALinhas.size(); i-- > 0 && bloco.isValid(); bloco = bloco.previous()) {
    QTextCursor cursor(bloco);
    // The cursor starts at the beginning of the block; KeepAnchor selects the block's whole text.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat formato;
    if (ALinhas[i].Nivel == TNivel::Erro) formato.setForeground(QColor(CorErroLog));
    if (ALinhas[i].Nivel == TNivel::Aviso) formato.setForeground(QColor(CorAvisoLog));
    // setCharFormat replaces the format rather than merging it, so an Info line's empty format
    // clears any colour it took from the line above.
    cursor.setCharFormat(formato);
  }
  // Records whether the last line is coloured, which decides whether the next plain batch must be
  // reset.
  FUltimaDestacada = ALinhas.back().Nivel != TNivel::Info;
}

// The lines the cap already dropped are consumed first, and only the rest are cut from the
// document. For example, with 3 booked and 5 asked for, 3 are consumed and 2 blocks are removed.
void TfrmPrincipalQt::RemoverPrimeirasLinhasLog(int AQuantidade) {
  // The append has already dropped what went beyond the cap.
  const int feitas = std::min(AQuantidade, FLinhasLogJaRemovidas);
  FLinhasLogJaRemovidas -= feitas;
  const int resto = AQuantidade - feitas;
  if (resto <= 0) return;
  QTextCursor cursor(mmoLog->document());
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::Start);
  // Moving to the start of block resto selects the first resto lines along with their line breaks.
  cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, resto);
  cursor.removeSelectedText();
  cursor.endEditBlock();
  // The count never goes below zero.
  FLinhasNoLog = std::max(0, FLinhasNoLog - resto);
}

void TfrmPrincipalQt::DefinirLinhas(const std::vector<TLinhaLista>& ALinhas) {
  // The flag stops the selection signals the rebuild emits from reaching the form, and disabling
  // updates keeps the table from repainting until the rebuild ends.
  FMudandoLista = true;
  lvImpressoras->setUpdatesEnabled(false);
  lvImpressoras->clearContents();
  lvImpressoras->setRowCount(static_cast<int>(ALinhas.size()));
  for (int i = 0; i < static_cast<int>(ALinhas.size()); ++i) {
    const TLinhaLista& l = ALinhas[i];
    // The column order is Porta, Impressora, Descricao, Status; DefinirStatusLinha relies on
    // Status being column 3.
    const std::string* colunas[] = {&l.Porta, &l.Impressora, &l.Descricao, &l.Status};
    for (int c = 0; c < 4; ++c) lvImpressoras->setItem(i, c, new QTableWidgetItem(Q(*colunas[c])));
  }
  // No row is left selected after a rebuild, and because the flag is still raised, the form is not
  // told of it.
  lvImpressoras->clearSelection();
  lvImpressoras->setUpdatesEnabled(true);
  FMudandoLista = false;
}

void TfrmPrincipalQt::DefinirStatusLinha(int AIndice, const std::string& AStatus) {
  // An index with no item, such as one out of range, changes nothing.
  if (QTableWidgetItem* item = lvImpressoras->item(AIndice, 3)) item->setText(Q(AStatus));
}

int TfrmPrincipalQt::LinhaSelecionada() const {
  const QModelIndexList linhas = lvImpressoras->selectionModel()->selectedRows();
  // Single selection means at most one row; -1 means none is selected.
  return linhas.isEmpty() ? -1 : linhas.first().row();
}

void TfrmPrincipalQt::DefinirImpressoras(const std::vector<std::string>& AEntradas,
                                         int ASelecionada) {
  cmbImpressora->clear();
  for (const std::string& nome : AEntradas) cmbImpressora->addItem(Q(nome));
  // An index of -1 leaves the list with no current entry.
  cmbImpressora->setCurrentIndex(ASelecionada);
}

int TfrmPrincipalQt::ImpressoraSelecionada() const { return cmbImpressora->currentIndex(); }

std::string TfrmPrincipalQt::TextoImpressora() const {
  return cmbImpressora->currentText().toStdString();
}

// Controls other than the two fields give an empty string.
std::string TfrmPrincipalQt::Texto(TControle ACampo) const {
  if (ACampo == TControle::edtPorta) return edtPorta->text().toStdString();
  if (ACampo == TControle::edtDescricao) return edtDescricao->text().toStdString();
  return {};
}

void TfrmPrincipalQt::DefinirTexto(TControle ACampo, const std::string& ATexto) {
  if (ACampo == TControle::edtPorta) edtPorta->setText(Q(ATexto));
  if (ACampo == TControle::edtDescricao) edtDescricao->setText(Q(ATexto));
}

// Any declared control can be enabled or disabled, not only buttons; an undeclared one is ignored.
void TfrmPrincipalQt::Habilitar(TControle ABotao, bool AHabilitado) {
  if (QWidget* controle = Controle(ABotao)) controle->setEnabled(AHabilitado);
}

bool TfrmPrincipalQt::Marcado(TControle ACheckBox) const {
  if (ACheckBox == TControle::chkIniciarWindows) return chkIniciarWindows->isChecked();
  if (ACheckBox == TControle::chkIniciarServicos) return chkIniciarServicos->isChecked();
  return false;
}

void TfrmPrincipalQt::Marcar(TControle ACheckBox, bool AMarcado) {
  if (ACheckBox == TControle::chkIniciarWindows) chkIniciarWindows->setChecked(AMarcado);
  if (ACheckBox == TControle::chkIniciarServicos) chkIniciarServicos->setChecked(AMarcado);
}

void TfrmPrincipalQt::Focar(TControle AControle) {
  if (QWidget* controle = Controle(AControle)) controle->setFocus(Qt::OtherFocusReason);
}

// exec runs a nested event loop, so signals can still reach the form while the box is open.
void TfrmPrincipalQt::MostrarMensagem(const std::string& ATexto) {
  QMessageBox caixa(QMessageBox::NoIcon, QString::fromUtf8(TituloAplicacao), Q(ATexto),
                    QMessageBox::Ok, this);
  caixa.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  AlargarParaTitulo(caixa);
  caixa.exec();
}

void TfrmPrincipalQt::MostrarErro(const std::string& ATexto) {
  QMessageBox caixa(QMessageBox::Critical, QString::fromUtf8(TituloAplicacao), Q(ATexto),
                    QMessageBox::Ok, this);
  caixa.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  AlargarParaTitulo(caixa);
  caixa.exec();
}

// Yes is the default button, and Escape answers No. The result is true only when Yes is clicked.
bool TfrmPrincipalQt::Perguntar(const std::string& ATexto, const std::string& ATitulo) {
  QMessageBox caixa(QMessageBox::Question, Q(ATitulo), Q(ATexto),
                    QMessageBox::Yes | QMessageBox::No, this);
  caixa.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
  caixa.button(QMessageBox::No)->setText(QStringLiteral("Não"));
  caixa.setDefaultButton(QMessageBox::Yes);
  caixa.setEscapeButton(QMessageBox::No);
  AlargarParaTitulo(caixa);
  return caixa.exec() == QMessageBox::Yes;
}

void TfrmPrincipalQt::DefinirTitulo(const std::string& ATitulo) { setWindowTitle(Q(ATitulo)); }


// showNormal restores the window from hidden or minimized; raise and activateWindow then bring it
// to the front.
void TfrmPrincipalQt::MostrarJanela() {
  showNormal();
  raise();
  activateWindow();
}

void TfrmPrincipalQt::EsconderJanela() { hide(); }

void TfrmPrincipalQt::MinimizarJanela() { showMinimized(); }


bool TfrmPrincipalQt::BandejaDisponivel() const {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TfrmPrincipalQt::DefinirDicaBandeja(const std::string& ADica) {
  TrayIcon1->setToolTip(Q(ADica));
}

void TfrmPrincipalQt::MostrarBandeja(bool AVisivel) { TrayIcon1->setVisible(AVisivel); }

void TfrmPrincipalQt::DefinirIconeBandeja(TIconeBandeja AIcone) {
  // Every value other than Atencao shows the program's own icon.
  TrayIcon1->setIcon(AIcone == TIconeBandeja::Atencao ? IconeAtencao() : IconePrograma());
}

void TfrmPrincipalQt::NotificarBandeja(const std::string& ATitulo, const std::string& ATexto,
                                       bool AAviso) {
  // Shown by the desktop's notification service, or as the tray's balloon.
  TrayIcon1->showMessage(Q(ATitulo), Q(ATexto),
                         AAviso ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

// Leaves the event loop with code 0 without closing the window itself.
void TfrmPrincipalQt::EncerrarAplicacao() { QCoreApplication::exit(0); }

}  // namespace spoolhub
