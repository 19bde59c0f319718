#pragma once

#include <string>

#include <QObject>
#include <QString>

class QLocalServer;

namespace spoolhub {

/// Keeps the window program to one copy per configuration file and user: the
/// first start holds a lock and listens on a local socket; a later start that
/// finds the lock taken asks the running copy, through that socket, to show
/// its window, and ends.
///
/// Both live in the user's private runtime folder ($XDG_RUNTIME_DIR, else
/// Qt's runtime location), named "spoolhub-" and a hash of the configuration
/// file's real path, so that links and relative paths to one file meet. The
/// folder must be a real folder of this user that nobody else may enter;
/// otherwise nothing is created in it and every start runs on its own. The
/// lock (flock) goes with the process that holds it, so a copy that crashed
/// leaves nothing that blocks the next start; its socket file is removed only
/// after a connection to it has failed.
class TInstanciaUnica : public QObject {
  Q_OBJECT
 public:
  enum class TResultado {
    Primeira,     ///< this is the one copy: it holds the lock and listens
    Avisada,      ///< a running copy was asked to show its window: end now
    SemResposta,  ///< a copy holds the lock but did not answer
    SemControle,  ///< the runtime folder cannot be trusted: run without the check
  };

  /// AArquivoConfig: the configuration file (need not exist yet). APasta: the
  /// runtime folder; empty means the user's own.
  explicit TInstanciaUnica(const std::string& AArquivoConfig, const QString& APasta = {},
                           QObject* AParent = nullptr);
  ~TInstanciaUnica() override;
  TInstanciaUnica(const TInstanciaUnica&) = delete;
  TInstanciaUnica& operator=(const TInstanciaUnica&) = delete;

  /// Takes the lock, or asks the copy that holds it to show its window
  /// (waiting up to ATempoMs for it to answer). With Primeira, requests of
  /// later starts arrive as MostrarJanelaPedida through the event loop.
  TResultado Assumir(int ATempoMs = 5000);

  /// Stops listening and releases the lock, so a new start runs at once.
  void Liberar();

  /// Why the last Assumir gave SemControle or SemResposta, ready for standard error.
  const QString& Problema() const { return FProblema; }

  /// The socket's full path (empty before Assumir found a trustworthy folder).
  const QString& CaminhoSocket() const { return FCaminhoSocket; }

  /// The name, without folder, of the socket for AArquivoConfig: a hash of
  /// its real path (links resolved, a missing file's folder resolved).
  static QString NomeSocket(const std::string& AArquivoConfig);

 Q_SIGNALS:
  /// A later start asked for the window.
  void MostrarJanelaPedida();

 private:
  bool PastaConfiavel(const QString& APasta);
  bool Avisar(int ATempoMs);
  void AoConectar();

  std::string FArquivoConfig;
  QString FPasta;
  QString FCaminhoSocket;
  QString FProblema;
  int FTrava = -1;
  QLocalServer* FServidor = nullptr;
};

}  // namespace spoolhub
