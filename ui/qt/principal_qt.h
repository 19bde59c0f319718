#pragma once

#include <QColor>
#include <QWidget>

#include <QHash>

#include <map>
#include <memory>
#include <string_view>

#include "ui/formulario.h"
#include "ui/principal_view.h"

class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTableWidget;

namespace spoolhub {

/// The colours that make warnings and errors stand out in mmoLog.
inline constexpr QRgb CorAvisoLog = qRgb(0xA8, 0x50, 0x00);
inline constexpr QRgb CorErroLog = qRgb(0xC0, 0x00, 0x00);

class TBotaoEscuro;
class TCheckBoxQuebra;
class TListaSuspensa;
class TEscalaJanela;

/// The main window "frmPrincipal" in Qt: builds every control with its name,
/// place, text and font, forwards the controls' events to the attached
/// TfrmPrincipal and carries out what it asks. An error escaping a handler is
/// shown in an error box and the program carries on.
class TfrmPrincipalQt : public QWidget, public IPrincipalView {
  Q_OBJECT
 public:
  explicit TfrmPrincipalQt(QWidget* AParent = nullptr);
  ~TfrmPrincipalQt() override;

  void Conectar(TfrmPrincipal* AForm) override;
  void AcrescentarLinhasLog(const std::vector<TLinhaLog>& ALinhas) override;
  void RemoverPrimeirasLinhasLog(int AQuantidade) override;
  void DefinirLinhas(const std::vector<TLinhaLista>& ALinhas) override;
  void DefinirStatusLinha(int AIndice, const std::string& AStatus) override;
  int LinhaSelecionada() const override;
  void DefinirImpressoras(const std::vector<std::string>& AEntradas, int ASelecionada) override;
  int ImpressoraSelecionada() const override;
  std::string TextoImpressora() const override;
  std::string Texto(TControle ACampo) const override;
  void DefinirTexto(TControle ACampo, const std::string& ATexto) override;
  void Habilitar(TControle ABotao, bool AHabilitado) override;
  bool Marcado(TControle ACheckBox) const override;
  void Marcar(TControle ACheckBox, bool AMarcado) override;
  void Focar(TControle AControle) override;
  void MostrarMensagem(const std::string& ATexto) override;
  void MostrarErro(const std::string& ATexto) override;
  bool Perguntar(const std::string& ATexto, const std::string& ATitulo) override;
  void DefinirTitulo(const std::string& ATitulo) override;
  void MostrarJanela() override;
  void EsconderJanela() override;
  void MinimizarJanela() override;
  bool BandejaDisponivel() const override;
  void DefinirDicaBandeja(const std::string& ADica) override;
  void MostrarBandeja(bool AVisivel) override;
  void DefinirIconeBandeja(TIconeBandeja AIcone) override;
  void NotificarBandeja(const std::string& ATitulo, const std::string& ATexto,
                        bool AAviso) override;
  void EncerrarAplicacao() override;

 protected:
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  bool eventFilter(QObject* AObjeto, QEvent* AEvent) override;

 private:
  /// Colours the last lines of mmoLog, those of ALinhas, by their level.
  void DestacarLinhasLog(const std::vector<TLinhaLog>& ALinhas);
  /// Builds every control of Formulario, parents first.
  void CriarControles();
  QWidget* CriarControle(const TItemFormulario& AItem, QWidget* APai);
  template <class T>
  T* Achar(std::string_view ANome) const {
    return qobject_cast<T*>(FPorNome.at(ANome));
  }
  void DefinirOrdemTab();
  void EmpilharCaixas();
  void LigarEventos();
  QWidget* Controle(TControle AControle) const;
  /// Runs a handler of the attached form; an error it raises is shown.
  template <class TChamada>
  void Encaminhar(TChamada AChamada);

  TfrmPrincipal* FForm = nullptr;
  bool FJaMostrada = false;
  std::unique_ptr<TEscalaJanela> FEscala;  // the layout at 100 %, scaled at each showing
  bool FMudandoLista = false;  // rows changed by the form: no selection event
  // Lines in mmoLog (an empty control still holds one empty block), and the
  // lines its own cap dropped while appending that the form has not yet asked
  // RemoverPrimeirasLinhasLog to remove.
  int FLinhasNoLog = 0;
  int FLinhasLogJaRemovidas = 0;
  bool FUltimaDestacada = false;  // the log's last line is a warning or an error

  std::map<std::string_view, QWidget*> FPorNome;  // every control of Formulario, and the window
  QHash<QObject*, QString> FDicas;                // the fields' hints
  QWidget* Panel3 = nullptr;
  TCheckBoxQuebra* chkIniciarWindows = nullptr;
  TCheckBoxQuebra* chkIniciarServicos = nullptr;
  QPlainTextEdit* mmoLog = nullptr;
  QLineEdit* edtPorta = nullptr;
  TListaSuspensa* cmbImpressora = nullptr;
  QLineEdit* edtDescricao = nullptr;
  TBotaoEscuro* btnAdicionarImp = nullptr;
  QTableWidget* lvImpressoras = nullptr;
  TBotaoEscuro* cxInicarTodos = nullptr;
  TBotaoEscuro* cxPararTodos = nullptr;
  TBotaoEscuro* cxIniciar = nullptr;
  TBotaoEscuro* cxParar = nullptr;
  TBotaoEscuro* cxRemover = nullptr;
  QSystemTrayIcon* TrayIcon1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Abrir1 = nullptr;
  QAction* Action1 = nullptr;
};

}  // namespace spoolhub
