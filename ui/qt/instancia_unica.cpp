#include "ui/qt/instancia_unica.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "base/erro_sistema.h"

namespace spoolhub {
namespace {

// What a later start sends, and what the running copy answers once it has
// asked for its window.
constexpr char kPedido[] = "mostrar\n";
constexpr char kResposta[] = "ok\n";
// A request is one short line; anything longer is not ours.
constexpr qint64 kMaxPedido = 64;

QString Sistema(int AErro) { return QString::fromStdString(DescreverErroSistema(AErro)); }

}  // namespace

TInstanciaUnica::TInstanciaUnica(const std::string& AArquivoConfig, const QString& APasta,
                                 QObject* AParent)
    : QObject(AParent), FArquivoConfig(AArquivoConfig), FPasta(APasta) {}

TInstanciaUnica::~TInstanciaUnica() { Liberar(); }

QString TInstanciaUnica::NomeSocket(const std::string& AArquivoConfig) {
  std::error_code erro;
  std::filesystem::path real = std::filesystem::weakly_canonical(AArquivoConfig, erro);
  if (erro) real = std::filesystem::absolute(AArquivoConfig, erro);
  const QByteArray resumo = QCryptographicHash::hash(QByteArray::fromStdString(real.string()),
                                                     QCryptographicHash::Sha256);
  return QStringLiteral("spoolhub-") + QString::fromLatin1(resumo.toHex().left(16));
}

bool TInstanciaUnica::PastaConfiavel(const QString& APasta) {
  if (APasta.isEmpty() || !APasta.startsWith(QLatin1Char('/'))) {
    FProblema = QStringLiteral("nenhuma pasta de execução do usuário (XDG_RUNTIME_DIR)");
    return false;
  }
  // lstat: a link could lead anywhere, including a folder of someone else's.
  struct stat info {};
  if (::lstat(APasta.toLocal8Bit().constData(), &info) != 0) {
    const int erro = errno;
    FProblema = APasta + QStringLiteral(": ") + Sistema(erro);
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    FProblema = QStringLiteral("a pasta ") + APasta +
                QStringLiteral(" não é uma pasta privada deste usuário");
    return false;
  }
  return true;
}

TInstanciaUnica::TResultado TInstanciaUnica::Assumir(int ATempoMs) {
  FProblema.clear();
  QString pasta = FPasta;
  if (pasta.isEmpty()) pasta = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (pasta.isEmpty()) pasta = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!PastaConfiavel(pasta)) return TResultado::SemControle;

  const QString base = pasta + QLatin1Char('/') + NomeSocket(FArquivoConfig);
  FCaminhoSocket = base + QStringLiteral(".sock");
  const QByteArray trava = (base + QStringLiteral(".lock")).toLocal8Bit();
  auto soltar = [this] {
    ::close(FTrava);
    FTrava = -1;
  };
  FTrava = ::open(trava.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (FTrava < 0) {
    const int erro = errno;
    FProblema = QString::fromLocal8Bit(trava) + QStringLiteral(": ") + Sistema(erro);
    return TResultado::SemControle;
  }

  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATempoMs);
  auto restante = [&] {
    const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(falta.count(), 0));
  };
  for (;;) {
    if (::flock(FTrava, LOCK_EX | LOCK_NB) == 0) break;
    const int erro = errno;
    if (erro != EWOULDBLOCK && erro != EINTR) {
      FProblema = QString::fromLocal8Bit(trava) + QStringLiteral(": ") + Sistema(erro);
      soltar();
      return TResultado::SemControle;
    }
    // The copy that holds the lock may still be on its way to listening.
    if (Avisar(std::min(restante(), 1000))) {
      soltar();
      return TResultado::Avisada;
    }
    if (restante() == 0) {
      FProblema = QStringLiteral(
          "o Spoolhub já está em execução com este arquivo de "
          "configuração, mas não respondeu");
      soltar();
      return TResultado::SemResposta;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  // The lock is ours, so whoever made a socket file here has ended; but a file
  // is removed only once nothing answers on it.
  if (QFileInfo::exists(FCaminhoSocket) || QFileInfo(FCaminhoSocket).isSymLink()) {
    if (Avisar(std::min(ATempoMs, 1000))) {
      Liberar();
      return TResultado::Avisada;
    }
    QLocalServer::removeServer(FCaminhoSocket);
  }
  FServidor = new QLocalServer(this);
  // Private to this user even beyond the folder's own protection.
  FServidor->setSocketOptions(QLocalServer::UserAccessOption);
  connect(FServidor, &QLocalServer::newConnection, this, &TInstanciaUnica::AoConectar);
  if (!FServidor->listen(FCaminhoSocket)) {
    // Later starts still find the lock and do not start a second copy; they
    // just cannot bring this one's window forward.
    FProblema = FServidor->errorString();
  }
  return TResultado::Primeira;
}

bool TInstanciaUnica::Avisar(int ATempoMs) {
  if (ATempoMs <= 0) return false;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATempoMs);
  auto restante = [&] {
    const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(falta.count(), 1));
  };
  QLocalSocket socket;
  socket.connectToServer(FCaminhoSocket);
  if (!socket.waitForConnected(restante())) return false;
  socket.write(kPedido);
  if (!socket.waitForBytesWritten(restante())) return false;
  QByteArray resposta;
  while (!resposta.contains('\n') && std::chrono::steady_clock::now() < limite) {
    if (!socket.waitForReadyRead(restante())) break;
    resposta += socket.readAll();
  }
  return resposta == kResposta;
}

void TInstanciaUnica::AoConectar() {
  while (QLocalSocket* conexao = FServidor->nextPendingConnection()) {
    connect(conexao, &QLocalSocket::disconnected, conexao, &QObject::deleteLater);
    // Only this user's own programs may ask (the folder already keeps others
    // out; root aside).
    struct ucred credenciais {};
    socklen_t tamanho = sizeof credenciais;
    if (::getsockopt(static_cast<int>(conexao->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credenciais, &tamanho) != 0 ||
        credenciais.uid != ::geteuid()) {
      conexao->abort();
      conexao->deleteLater();
      continue;
    }
    connect(conexao, &QLocalSocket::readyRead, this, [this, conexao] {
      if (!conexao->canReadLine()) {
        if (conexao->bytesAvailable() > kMaxPedido) conexao->abort();
        return;
      }
      const QByteArray linha = conexao->readLine(kMaxPedido + 1);
      if (linha == kPedido) {
        Q_EMIT MostrarJanelaPedida();
        conexao->write(kResposta);
        conexao->flush();
      }
      conexao->disconnectFromServer();
    });
  }
}

void TInstanciaUnica::Liberar() {
  if (FServidor != nullptr) {
    FServidor->close();  // removes the socket file
    delete FServidor;
    FServidor = nullptr;
  }
  if (FTrava >= 0) {
    ::close(FTrava);  // releases the lock; the empty file stays for the next start
    FTrava = -1;
  }
}

}  // namespace spoolhub
