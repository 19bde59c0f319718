#include "ui/qt/principal_qt.h"

#include <algorithm>
#include <cmath>
#include <exception>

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
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/principal.h"
#include "ui/qt/controles.h"
#include "ui/qt/escala.h"
#include "ui/qt/imagens.h"

namespace spoolhub {
namespace {

QString Q(const std::string& ATexto) { return QString::fromStdString(ATexto); }

// The first installed family of the list, so the look and the text widths
// stay near the intended ones where a font is missing.
QString FamiliaMaisProxima(const QStringList& ACandidatas) {
  for (const QString& familia : ACandidatas) {
    if (QFontDatabase::hasFamily(familia)) return familia;
  }
  return ACandidatas.last();
}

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

const QString HintDescricao = QStringLiteral("Ex: Cozinha, Bar, Caixa...");

// Window managers cut a title longer than the box: the box is made wide
// enough for it (and the title bar's buttons), within the work area.
void AlargarParaTitulo(QMessageBox& ACaixa) {
  QFont fonte = QApplication::font();
  fonte.setBold(true);
  int largura = QFontMetrics(fonte).horizontalAdvance(ACaixa.windowTitle()) + 120;
  if (const QScreen* tela = ACaixa.screen())
    largura = std::min(largura, tela->availableGeometry().width() - kMolduraLargura);
  if (auto* grade = qobject_cast<QGridLayout*>(ACaixa.layout())) {
    grade->addItem(new QSpacerItem(largura, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                   grade->rowCount(), 0, 1, grade->columnCount());
  }
}

QIcon ImagemBotao(int AIndice) { return QIcon(QPixmap::fromImage(DesenharImagemBotao(AIndice))); }

// A label sized to its text from the given top-left corner, like an autosized
// label of the original design.
QLabel* Rotulo(const QString& ATexto, const char* ANome, int AEsquerda, int ATopo, QWidget* APai) {
  auto* rotulo = new QLabel(ATexto, APai);
  rotulo->setObjectName(QString::fromLatin1(ANome));
  rotulo->move(AEsquerda, ATopo);
  rotulo->adjustSize();
  return rotulo;
}

}  // namespace

TfrmPrincipalQt::TfrmPrincipalQt(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("frmPrincipal"));
  setWindowTitle(QString::fromUtf8(TituloAplicacao));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(890, 376);
  setFont(Fonte(FamiliasSegoe, 12));
  setWindowIcon(IconePrograma());
  CriarControles();
  DefinirOrdemTab();
  LigarEventos();
  FEscala = std::make_unique<TEscalaJanela>(*this);
}

TfrmPrincipalQt::~TfrmPrincipalQt() = default;

void TfrmPrincipalQt::CriarControles() {
  pnlConfig = new QWidget(this);
  pnlConfig->setObjectName(QStringLiteral("pnlConfig"));
  pnlConfig->setGeometry(0, 0, 890, 376);
  pnlConfig->setAutoFillBackground(true);
  QPalette branco = pnlConfig->palette();
  branco.setColor(QPalette::Window, Qt::white);
  pnlConfig->setPalette(branco);

  CriarColunaEsquerda();

  PageControl1 = new QTabWidget(pnlConfig);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setGeometry(153, 8, 729, 360);
  PageControl1->setTabPosition(QTabWidget::South);
  PageControl1->setUsesScrollButtons(false);
  PageControl1->setAutoFillBackground(true);
  PageControl1->setPalette(QApplication::palette());

  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  mmoLog = new QPlainTextEdit(TabSheet1);
  mmoLog->setObjectName(QStringLiteral("mmoLog"));
  mmoLog->setReadOnly(true);
  mmoLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  mmoLog->setFocusPolicy(Qt::StrongFocus);
  mmoLog->setTabChangesFocus(true);
  mmoLog->setUndoRedoEnabled(false);
  // With the control's own cap at the log's cap, an append drops the top line
  // itself, keeping the first shown line and the scroll position as they were:
  // a removal from outside makes the control lay out and repaint all it shows
  // on every line.
  mmoLog->setMaximumBlockCount(MaxLinhasLog);
  mmoLog->setFrameShape(QFrame::NoFrame);
  mmoLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  mmoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mmoLog->setFont(Fonte(FamiliasConsolas, 11));
  auto* layoutLog = new QVBoxLayout(TabSheet1);
  layoutLog->setContentsMargins(0, 0, 0, 0);
  layoutLog->addWidget(mmoLog);
  PageControl1->addTab(TabSheet1, QStringLiteral("Log Atividade"));

  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  CriarPaginaConfiguracoes(TabSheet2);
  PageControl1->addTab(TabSheet2, QStringLiteral("Configurações"));
  PageControl1->setCurrentWidget(TabSheet1);

  TrayIcon1 = new QSystemTrayIcon(this);
  TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
  TrayIcon1->setIcon(IconePrograma());

  Action1 = new QAction(QStringLiteral("Fechar"), this);
  Action1->setObjectName(QStringLiteral("Action1"));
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
  TrayIcon1->setContextMenu(PopupMenu1);
}

void TfrmPrincipalQt::CriarColunaEsquerda() {
  Panel3 = new QWidget(pnlConfig);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setGeometry(8, 8, 145, 360);

  Image1 = new QLabel(Panel3);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(2, 2, 141, 141);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(QPixmap::fromImage(DesenharLogo()));
  Image1->setScaledContents(true);

  Label1 = new QLabel(QStringLiteral("Spoolhub\nServidor de Impressão"), Panel3);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(0, 145, 145, 34);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setFont(Fonte(FamiliasSegoe, 13, true));
  QPalette marinho = Label1->palette();
  marinho.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
  Label1->setPalette(marinho);

  const QFont fonteCaixas = Fonte(FamiliasSegoe, 13);
  chkIniciarWindows = new TCheckBoxQuebra(QStringLiteral("Iniciar com Windows"), Panel3);
  chkIniciarWindows->setObjectName(QStringLiteral("chkIniciarWindows"));
  chkIniciarWindows->setGeometry(0, 285, 145, 21);
  chkIniciarWindows->setFont(fonteCaixas);
  chkIniciarServicos =
      new TCheckBoxQuebra(QStringLiteral("Iniciar serviços automaticamente"), Panel3);
  chkIniciarServicos->setObjectName(QStringLiteral("chkIniciarServicos"));
  chkIniciarServicos->setGeometry(0, 306, 145, 54);
  chkIniciarServicos->setFont(fonteCaixas);
}

void TfrmPrincipalQt::CriarPaginaConfiguracoes(QWidget* APagina) {
  GroupBox1 = new QGroupBox(QStringLiteral("Adicionar Nova Impressão"), APagina);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(3, 3, 715, 90);

  lblPorta = Rotulo(QStringLiteral("Porta TCP:"), "lblPorta", 16, 28, GroupBox1);
  lblImpressora = Rotulo(QStringLiteral("Impressora:"), "lblImpressora", 82, 28, GroupBox1);
  lblDescricao = Rotulo(QStringLiteral("Descrição:"), "lblDescricao", 331, 28, GroupBox1);

  edtPorta = new QLineEdit(QStringLiteral("9100"), GroupBox1);
  edtPorta->setObjectName(QStringLiteral("edtPorta"));
  edtPorta->setGeometry(16, 46, 60, 23);

  cmbImpressora = new TListaSuspensa(GroupBox1);
  cmbImpressora->setObjectName(QStringLiteral("cmbImpressora"));
  cmbImpressora->setEditable(false);
  cmbImpressora->setGeometry(82, 46, 240, 23);

  edtDescricao = new QLineEdit(GroupBox1);
  edtDescricao->setObjectName(QStringLiteral("edtDescricao"));
  edtDescricao->setGeometry(331, 46, 209, 23);
  edtDescricao->setPlaceholderText(HintDescricao);
  edtDescricao->installEventFilter(this);

  btnAdicionarImp = new TBotaoEscuro(QStringLiteral("Adicionar"), ImagemBotao(1), GroupBox1);
  btnAdicionarImp->setObjectName(QStringLiteral("btnAdicionarImp"));
  btnAdicionarImp->setGeometry(546, 41, 130, 33);

  GroupBox2 = new QGroupBox(QStringLiteral("Impressões Cadastradas"), APagina);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(3, 99, 715, 228);

  lvImpressoras = new QTableWidget(0, 4, GroupBox2);
  lvImpressoras->setObjectName(QStringLiteral("lvImpressoras"));
  lvImpressoras->setGeometry(5, 20, 705, 155);
  lvImpressoras->setHorizontalHeaderLabels({QStringLiteral("Porta"), QStringLiteral("Impressora"),
                                            QStringLiteral("Descrição"), QStringLiteral("Status")});
  const int larguras[] = {80, 250, 240, 100};
  for (int coluna = 0; coluna < 4; ++coluna) lvImpressoras->setColumnWidth(coluna, larguras[coluna]);
  lvImpressoras->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lvImpressoras->horizontalHeader()->setHighlightSections(false);
  lvImpressoras->horizontalHeader()->setStretchLastSection(false);
  lvImpressoras->verticalHeader()->hide();
  lvImpressoras->verticalHeader()->setDefaultSectionSize(19);
  lvImpressoras->setShowGrid(true);
  lvImpressoras->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvImpressoras->setSelectionMode(QAbstractItemView::SingleSelection);
  lvImpressoras->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvImpressoras->setTabKeyNavigation(false);
  lvImpressoras->setWordWrap(false);
  lvImpressoras->setFrameShape(QFrame::NoFrame);

  Panel1 = new QWidget(GroupBox2);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(5, 181, 705, 35);
  struct TBotao {
    TBotaoEscuro** Campo;
    const char* Nome;
    QString Caption;
    int Esquerda;
    int Imagem;
  } botoes[] = {
      {&cxInicarTodos, "cxInicarTodos", QStringLiteral("Iniciar Todos"), 1, 4},
      {&cxPararTodos, "cxPararTodos", QStringLiteral("Parar Todos"), 128, 8},
      {&cxIniciar, "cxIniciar", QStringLiteral("Iniciar"), 325, 5},
      {&cxParar, "cxParar", QStringLiteral("Parar"), 452, 9},
      {&cxRemover, "cxRemover", QStringLiteral("Remover"), 579, 0},
  };
  for (const auto& b : botoes) {
    *b.Campo = new TBotaoEscuro(b.Caption, ImagemBotao(b.Imagem), Panel1);
    (*b.Campo)->setObjectName(QString::fromLatin1(b.Nome));
    (*b.Campo)->setGeometry(b.Esquerda, 1, 125, 33);
  }
}

void TfrmPrincipalQt::DefinirOrdemTab() {
  // Parents first, then each parent's children in their declared order; the
  // bar's buttons go "Parar Todos", "Iniciar Todos", "Remover", "Iniciar", "Parar".
  const QList<QWidget*> ordem = {
      PageControl1,  mmoLog,           edtPorta,          cmbImpressora, edtDescricao,
      btnAdicionarImp, lvImpressoras,  cxPararTodos,      cxInicarTodos, cxRemover,
      cxIniciar,     cxParar,          chkIniciarWindows, chkIniciarServicos,
  };
  for (qsizetype i = 1; i < ordem.size(); ++i) setTabOrder(ordem[i - 1], ordem[i]);
}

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
    if (FMudandoLista) return;
    const int linha = LinhaSelecionada();
    Encaminhar([linha](TfrmPrincipal& f) { f.lvImpressorasSelectItem(linha, linha >= 0); });
  });
  connect(static_cast<TListaSuspensa*>(cmbImpressora), &TListaSuspensa::AoAbrir, this,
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
            if (ARazao == QSystemTrayIcon::Context) {
              // XEmbed trays have shown the menu already; a host that asks
              // for it instead of reading the exported one gets it here.
              if (!PopupMenu1->isVisible()) PopupMenu1->popup(QCursor::pos());
              return;
            }
            if (ARazao == QSystemTrayIcon::Unknown) return;
            Encaminhar([](TfrmPrincipal& f) { f.TrayIcon1DblClick(); });
          });
  connect(Abrir1, &QAction::triggered, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.TrayIcon1DblClick(); }); });
  connect(Action1, &QAction::triggered, this,
          [this] { Encaminhar([](TfrmPrincipal& f) { f.Action1Execute(); }); });
}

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
    if (std::abs(fator - FEscala->FatorAtual()) > 0.001) {
      FEscala->Aplicar(fator);
      EmpilharCaixas();
    }
    const QRect area = tela->availableGeometry();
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
  TCloseAction acao = TCloseAction::caFree;
  Encaminhar([&acao](TfrmPrincipal& f) { f.FormClose(acao); });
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

bool TfrmPrincipalQt::eventFilter(QObject* AObjeto, QEvent* AEvent) {
  // The hint shows only while the field is empty and without the focus.
  if (AObjeto == edtDescricao) {
    if (AEvent->type() == QEvent::FocusIn) edtDescricao->setPlaceholderText(QString());
    if (AEvent->type() == QEvent::FocusOut) edtDescricao->setPlaceholderText(HintDescricao);
  }
  return QWidget::eventFilter(AObjeto, AEvent);
}

QWidget* TfrmPrincipalQt::Controle(TControle AControle) const {
  switch (AControle) {
    case TControle::edtPorta: return edtPorta;
    case TControle::cmbImpressora: return cmbImpressora;
    case TControle::edtDescricao: return edtDescricao;
    case TControle::btnAdicionarImp: return btnAdicionarImp;
    case TControle::lvImpressoras: return lvImpressoras;
    case TControle::cxInicarTodos: return cxInicarTodos;
    case TControle::cxPararTodos: return cxPararTodos;
    case TControle::cxIniciar: return cxIniciar;
    case TControle::cxParar: return cxParar;
    case TControle::cxRemover: return cxRemover;
    case TControle::chkIniciarWindows: return chkIniciarWindows;
    case TControle::chkIniciarServicos: return chkIniciarServicos;
    case TControle::mmoLog: return mmoLog;
  }
  return nullptr;
}

void TfrmPrincipalQt::Conectar(TfrmPrincipal* AForm) { FForm = AForm; }

void TfrmPrincipalQt::AcrescentarLinhasLog(const std::vector<std::string>& ALinhas) {
  if (ALinhas.empty()) return;
  QString texto = Q(ALinhas.front());
  for (size_t i = 1; i < ALinhas.size(); ++i) texto += QLatin1Char('\n') + Q(ALinhas[i]);
  // An append to an empty-looking control fills its one block: when that
  // block is a line of the log (an empty one), the new text goes after it.
  if (FLinhasNoLog > 0 && mmoLog->document()->isEmpty()) texto.prepend(QLatin1Char('\n'));
  // The control's own cap (set at creation) drops the top line on append.
  mmoLog->appendPlainText(texto);
  FLinhasNoLog += static_cast<int>(ALinhas.size());
  const int cortadas = FLinhasNoLog - mmoLog->document()->blockCount();
  if (cortadas > 0) {
    FLinhasLogJaRemovidas += cortadas;
    FLinhasNoLog -= cortadas;
  }
}

void TfrmPrincipalQt::RemoverPrimeirasLinhasLog(int AQuantidade) {
  // The append has already dropped what went beyond the cap.
  const int feitas = std::min(AQuantidade, FLinhasLogJaRemovidas);
  FLinhasLogJaRemovidas -= feitas;
  const int resto = AQuantidade - feitas;
  if (resto <= 0) return;
  QTextCursor cursor(mmoLog->document());
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::Start);
  cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, resto);
  cursor.removeSelectedText();
  cursor.endEditBlock();
  FLinhasNoLog = std::max(0, FLinhasNoLog - resto);
}

void TfrmPrincipalQt::DefinirLinhas(const std::vector<TLinhaLista>& ALinhas) {
  FMudandoLista = true;
  lvImpressoras->setUpdatesEnabled(false);
  lvImpressoras->clearContents();
  lvImpressoras->setRowCount(static_cast<int>(ALinhas.size()));
  for (int i = 0; i < static_cast<int>(ALinhas.size()); ++i) {
    const TLinhaLista& l = ALinhas[i];
    const std::string* colunas[] = {&l.Porta, &l.Impressora, &l.Descricao, &l.Status};
    for (int c = 0; c < 4; ++c) lvImpressoras->setItem(i, c, new QTableWidgetItem(Q(*colunas[c])));
  }
  lvImpressoras->clearSelection();
  lvImpressoras->setUpdatesEnabled(true);
  FMudandoLista = false;
}

void TfrmPrincipalQt::DefinirStatusLinha(int AIndice, const std::string& AStatus) {
  if (QTableWidgetItem* item = lvImpressoras->item(AIndice, 3)) item->setText(Q(AStatus));
}

int TfrmPrincipalQt::LinhaSelecionada() const {
  const QModelIndexList linhas = lvImpressoras->selectionModel()->selectedRows();
  return linhas.isEmpty() ? -1 : linhas.first().row();
}

void TfrmPrincipalQt::DefinirImpressoras(const std::vector<std::string>& AEntradas,
                                         int ASelecionada) {
  cmbImpressora->clear();
  for (const std::string& nome : AEntradas) cmbImpressora->addItem(Q(nome));
  cmbImpressora->setCurrentIndex(ASelecionada);
}

int TfrmPrincipalQt::ImpressoraSelecionada() const { return cmbImpressora->currentIndex(); }

std::string TfrmPrincipalQt::TextoImpressora() const {
  return cmbImpressora->currentText().toStdString();
}

std::string TfrmPrincipalQt::Texto(TControle ACampo) const {
  if (ACampo == TControle::edtPorta) return edtPorta->text().toStdString();
  if (ACampo == TControle::edtDescricao) return edtDescricao->text().toStdString();
  return {};
}

void TfrmPrincipalQt::DefinirTexto(TControle ACampo, const std::string& ATexto) {
  if (ACampo == TControle::edtPorta) edtPorta->setText(Q(ATexto));
  if (ACampo == TControle::edtDescricao) edtDescricao->setText(Q(ATexto));
}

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
  TrayIcon1->setIcon(AIcone == TIconeBandeja::Atencao ? IconeAtencao() : IconePrograma());
}

void TfrmPrincipalQt::NotificarBandeja(const std::string& ATitulo, const std::string& ATexto,
                                       bool AAviso) {
  // Shown by the desktop's notification service, or as the tray's balloon.
  TrayIcon1->showMessage(Q(ATitulo), Q(ATexto),
                         AAviso ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

void TfrmPrincipalQt::EncerrarAplicacao() { QCoreApplication::exit(0); }

}  // namespace spoolhub
