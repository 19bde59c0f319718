#pragma once

#include <QObject>

class QSocketNotifier;

namespace spoolhub {

/// Ends the event loop when the user's session ends, as "Fechar" does once
/// confirmed, so that the start-up code saves the configuration and stops the
/// servers: on SIGTERM, SIGHUP or SIGINT, and on the session manager's order to
/// quit (a Quit event to the application, which by default would first try to
/// close the window and be refused, since closing only hides it). A signal only
/// writes a byte to a socket pair that the event loop watches, so nothing but
/// that write happens in the signal handler. One object per program, created on
/// the main thread once QApplication exists; its destruction restores the
/// default signal handling.
class TFimSessao : public QObject {
 public:
  TFimSessao();
  ~TFimSessao() override;
  TFimSessao(const TFimSessao&) = delete;
  TFimSessao& operator=(const TFimSessao&) = delete;

  /// The signal that ended the loop, or 0.
  int Sinal() const { return FSinal; }
  /// True once the session's end has asked the loop to end.
  bool Encerrou() const { return FEncerrou; }

 protected:
  bool eventFilter(QObject* AObjeto, QEvent* AEvento) override;

 private:
  void Encerrar();

  QSocketNotifier* FNotificador = nullptr;
  int FSinal = 0;
  bool FEncerrou = false;
};

}  // namespace spoolhub
