#include "ui/qt/fim_sessao.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include "base/erro_sistema.h"

namespace spoolhub {
namespace {

// [0] is read by the event loop, [1] written by the signal handler.
int GParSinais[2] = {-1, -1};
constexpr int SinaisFim[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void AoReceberSinal(int ASinal) {
  const int errnoSalvo = errno;
  const auto byte = static_cast<unsigned char>(ASinal);
  // Non-blocking: with the pipe full the loop is already on its way out.
  (void)!::write(GParSinais[1], &byte, 1);
  errno = errnoSalvo;
}

}  // namespace

TFimSessao::TFimSessao() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, GParSinais) != 0) {
    LancarErroSistema(errno, "socketpair");
  }
  FNotificador = new QSocketNotifier(GParSinais[0], QSocketNotifier::Read, this);
  connect(FNotificador, &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    while (::read(GParSinais[0], &byte, 1) == 1) {
      if (FSinal == 0) FSinal = byte;
    }
    Encerrar();
  });
  struct sigaction acao {};
  acao.sa_handler = AoReceberSinal;
  sigemptyset(&acao.sa_mask);
  acao.sa_flags = SA_RESTART;
  for (int sinal : SinaisFim) ::sigaction(sinal, &acao, nullptr);
  QCoreApplication::instance()->installEventFilter(this);
}

TFimSessao::~TFimSessao() {
  struct sigaction padrao {};
  padrao.sa_handler = SIG_DFL;
  sigemptyset(&padrao.sa_mask);
  for (int sinal : SinaisFim) ::sigaction(sinal, &padrao, nullptr);
  delete FNotificador;
  ::close(GParSinais[0]);
  ::close(GParSinais[1]);
  GParSinais[0] = GParSinais[1] = -1;
}

bool TFimSessao::eventFilter(QObject* AObjeto, QEvent* AEvento) {
  if (AObjeto == QCoreApplication::instance() && AEvento->type() == QEvent::Quit) {
    Encerrar();
    return true;
  }
  return QObject::eventFilter(AObjeto, AEvento);
}

void TFimSessao::Encerrar() {
  FEncerrou = true;
  // exit() ends every running loop, modal ones included, and cannot be refused.
  QCoreApplication::exit(0);
}

}  // namespace spoolhub
