// spoolhub-service: the headless Spoolhub for machines without a display.
// Serves the active mappings of spoolhub.ini beside the executable, logs to
// standard output, and ends on SIGTERM or SIGINT.
#include <pthread.h>
#include <signal.h>

#include <clocale>
#include <cstdio>
#include <thread>

#include "config/config_manager.h"
#include "base/main_thread.h"
#include "engine/sockets.h"
#include "service/service.h"

int main() {
  std::setlocale(LC_ALL, "");
  spoolhub::ElevarLimiteDescritores();

  // Signals are taken by one thread with sigwait; block them before any
  // other thread exists so that every thread inherits the mask.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

  spoolhub::TMainThread::Bind();
  spoolhub::TConfigManager config;  // spoolhub.ini beside the executable
  spoolhub::TSpoolhubService servico(config, stdout);

  std::thread([&servico, sinais] {
    for (;;) {
      int sinal = 0;
      if (sigwait(&sinais, &sinal) == 0) servico.Parar();
    }
  }).detach();

  const int status = servico.Executar();
  spoolhub::TMainThread::Close();
  std::fflush(stdout);
  // Client threads cut off above must not run on into static destruction.
  std::_Exit(status);
}
