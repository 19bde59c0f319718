// spoolhub-service: the headless Spoolhub for machines without a display.
// Serves the active mappings of spoolhub.ini beside the executable (or of the
// file given with --config), logs to standard output (to the journal with
// priorities when that is where it goes), tells systemd when it is ready,
// reloads on SIGHUP and ends on SIGTERM or SIGINT.
#include <pthread.h>
#include <signal.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <thread>

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "engine/sockets.h"
#include "service/command_line.h"
#include "service/service.h"
#include "service/systemd_linux.h"

namespace {

constexpr char kUso[] =
    "Uso: spoolhub-service [--config ARQUIVO]\n"
    "Serve as impressoras ativas de spoolhub.ini (o que está ao lado do programa, ou\n"
    "ARQUIVO) nas suas portas TCP: cada conexão é um trabalho RAW para a impressora.\n"
    "O log vai para a saída padrão. Nunca grava a configuração.\n"
    "\n"
    "  --config ARQUIVO  serve ARQUIVO em vez de spoolhub.ini ao lado do programa\n"
    "  --help            mostra esta ajuda e termina\n"
    "  --version         mostra a versão e termina\n"
    "\n"
    "Sinais: SIGHUP lê a configuração de novo (portas novas ou alteradas iniciam,\n"
    "removidas param, as outras seguem sem interrupção); SIGTERM ou SIGINT encerram\n"
    "depois dos trabalhos em andamento (até 20 s; um segundo sinal os interrompe).\n"
    "\n"
    "Status de saída: 0 encerrado por sinal; 64 linha de comando inválida;\n"
    "69 nenhuma porta pôde ser aberta; 78 nada a servir (sem arquivo, arquivo\n"
    "ilegível ou nenhum mapeamento ativo).\n";

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const spoolhub::TLinhaComando linha =
      spoolhub::LerLinhaComando(std::vector<std::string>(argv + 1, argv + argc), {});
  if (const auto fim = spoolhub::ResponderLinhaComando(linha, kUso)) return *fim;

  spoolhub::ElevarLimiteDescritores();

  // Signals are taken by one thread with sigwait, so nothing runs in a signal
  // handler; block them before any other thread exists so that every thread
  // inherits the mask.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

  spoolhub::TMainThread::Bind();
  // spoolhub.ini beside the executable unless --config named another.
  std::unique_ptr<spoolhub::TConfigManager> config =
      linha.ArquivoConfig.empty() ? std::make_unique<spoolhub::TConfigManager>()
                                  : std::make_unique<spoolhub::TConfigManager>(linha.ArquivoConfig);
  spoolhub::TSpoolhubService servico(*config, spoolhub::SaidaArquivo(stdout));
  if (spoolhub::SaidaPadraoEhJournal()) servico.SetFormatoLog(spoolhub::TFormatoLog::Journal);
  const std::unique_ptr<spoolhub::TNotificador> systemd = spoolhub::NotificadorSystemd();
  servico.SetNotificador(systemd.get());

  std::thread([&servico, sinais] {
    for (;;) {
      int sinal = 0;
      if (sigwait(&sinais, &sinal) != 0) continue;
      if (sinal == SIGHUP)
        servico.Recarregar();
      else
        servico.Parar();
    }
  }).detach();

  const int status = servico.Executar();
  spoolhub::TMainThread::Close();
  std::fflush(stdout);
  // Client threads cut off above must not run on into static destruction.
  std::_Exit(status);
}
