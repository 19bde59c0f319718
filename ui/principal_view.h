#pragma once

#include <string>
#include <vector>

#include "engine/events.h"

namespace spoolhub {

class TfrmPrincipal;

/// The window's controls that take the focus or change from code, by name.
enum class TControle {
  edtPorta,
  cmbImpressora,
  edtDescricao,
  btnAdicionarImp,
  lvImpressoras,
  cxInicarTodos,
  cxPararTodos,
  cxIniciar,
  cxParar,
  cxRemover,
  chkIniciarWindows,
  chkIniciarServicos,
  mmoLog,
};

/// One row of lvImpressoras: the caption and its three sub-items.
struct TLinhaLista {
  std::string Porta;
  std::string Impressora;
  std::string Descricao;
  std::string Status;
  bool operator==(const TLinhaLista&) const = default;
};

/// One line of mmoLog and the weight of the message it belongs to: warnings
/// and errors stand out.
struct TLinhaLog {
  std::string Texto;
  TNivel Nivel = TNivel::Info;
  bool operator==(const TLinhaLog&) const = default;
};

/// The pictures of the notification-area icon.
enum class TIconeBandeja {
  Normal,
  Atencao,  // a mapped printer does not print
};

/// What the main window's behaviour needs of a screen. The Qt window is one
/// implementation, a native Windows one can be another, and tests use a fake.
///
/// Events go the other way: the view calls TfrmPrincipal's handlers (attached
/// through Conectar) for what the user does. Changes that the form makes through
/// this interface raise no event, except Marcar, which runs the check box's
/// click handler as a user's click would when the state changes. Every call is
/// made on the main thread.
class IPrincipalView {
 public:
  virtual ~IPrincipalView() = default;

  /// Attaches the form whose handlers the view calls; null detaches it.
  virtual void Conectar(TfrmPrincipal* AForm) = 0;

  // mmoLog. A line holds no line break.
  virtual void AcrescentarLinhasLog(const std::vector<TLinhaLog>& ALinhas) = 0;
  virtual void RemoverPrimeirasLinhasLog(int AQuantidade) = 0;

  // lvImpressoras: rows replaced as a whole (no row selected afterwards);
  // the selected row's index, or -1.
  virtual void DefinirLinhas(const std::vector<TLinhaLista>& ALinhas) = 0;
  /// Replaces the status column of row AIndice alone; the selection stays.
  virtual void DefinirStatusLinha(int AIndice, const std::string& AStatus) = 0;
  virtual int LinhaSelecionada() const = 0;

  // cmbImpressora: entries and the selected one (-1 for none); its text is the
  // selected entry or empty.
  virtual void DefinirImpressoras(const std::vector<std::string>& AEntradas, int ASelecionada) = 0;
  virtual int ImpressoraSelecionada() const = 0;
  virtual std::string TextoImpressora() const = 0;

  // edtPorta and edtDescricao (other controls are ignored).
  virtual std::string Texto(TControle ACampo) const = 0;
  virtual void DefinirTexto(TControle ACampo, const std::string& ATexto) = 0;

  // The six push buttons.
  virtual void Habilitar(TControle ABotao, bool AHabilitado) = 0;

  // chkIniciarWindows and chkIniciarServicos.
  virtual bool Marcado(TControle ACheckBox) const = 0;
  virtual void Marcar(TControle ACheckBox, bool AMarcado) = 0;

  virtual void Focar(TControle AControle) = 0;

  /// A plain modal message with one "OK" button, titled with the application's
  /// title. Hand-overs from workers keep running while it is open.
  virtual void MostrarMensagem(const std::string& ATexto) = 0;
  /// A modal error message (error icon, "OK"), titled with the application's
  /// title: how an error escaping a handler is shown.
  virtual void MostrarErro(const std::string& ATexto) = 0;
  /// A modal question with "Sim" (the default) and "Não"; true only for "Sim".
  /// Hand-overs keep running while it is open.
  virtual bool Perguntar(const std::string& ATexto, const std::string& ATitulo) = 0;

  // The window itself.
  virtual void DefinirTitulo(const std::string& ATitulo) = 0;
  /// Shows the window in its normal state and brings it to the front.
  virtual void MostrarJanela() = 0;
  virtual void EsconderJanela() = 0;
  virtual void MinimizarJanela() = 0;

  // The notification-area icon.
  virtual bool BandejaDisponivel() const = 0;
  virtual void DefinirDicaBandeja(const std::string& ADica) = 0;
  virtual void MostrarBandeja(bool AVisivel) = 0;
  virtual void DefinirIconeBandeja(TIconeBandeja AIcone) = 0;
  /// A desktop notification from the tray icon, AAviso for a warning.
  virtual void NotificarBandeja(const std::string& ATitulo, const std::string& ATexto,
                                bool AAviso) = 0;

  /// Asks the event loop to end once the current handler has returned.
  virtual void EncerrarAplicacao() = 0;
};

}  // namespace spoolhub
