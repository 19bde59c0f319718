// How the window copes with a busy activity log: worker threads hand log lines
// to the main thread the way the engine's threads do (TMainThread::Queue, no
// waiting), the window's AdicionarLog gathers each batch and appends it to the
// Qt view at once, which is shown
// (on the offscreen platform unless QT_QPA_PLATFORM says otherwise) and trims
// it to 500 lines. Prints figures; asserts nothing.
//
//   spoolhub_log_bench [--rate LINES_PER_SECOND] [--seconds N]
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "ui/principal.h"
#include "ui/qt/ponte_main_thread.h"
#include "ui/qt/principal_qt.h"

namespace spoolhub {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

double SegundosCpuDaThread() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

/// Durations in milliseconds, summarised.
struct TAmostras {
  std::mutex Mutex;
  std::vector<double> Valores;
  void Anotar(double AMs) {
    std::lock_guard lock(Mutex);
    Valores.push_back(AMs);
  }
  std::string Resumo() {
    std::lock_guard lock(Mutex);
    if (Valores.empty()) return "none";
    std::sort(Valores.begin(), Valores.end());
    double soma = 0;
    for (double v : Valores) soma += v;
    char texto[128];
    std::snprintf(texto, sizeof texto, "mean %.2f ms, p99 %.2f ms, max %.2f ms",
                  soma / static_cast<double>(Valores.size()), Valores[Valores.size() * 99 / 100],
                  Valores.back());
    return texto;
  }
};

/// Counts the queued calls the event loop delivers (each posted Drain is one).
class TContadorChamadas : public QObject {
 public:
  std::atomic<long> Chamadas{0};
  bool eventFilter(QObject* AObjeto, QEvent* AEvento) override {
    if (AEvento->type() == QEvent::MetaCall) ++Chamadas;
    return QObject::eventFilter(AObjeto, AEvento);
  }
};

/// Runs the event loop until AFim has returned on another thread.
void RodarAte(const std::function<void()>& AFim) {
  QEventLoop laco;
  std::thread t([&] {
    AFim();
    QMetaObject::invokeMethod(
        &laco, [&laco] { laco.quit(); }, Qt::QueuedConnection);
  });
  laco.exec();
  t.join();
}

/// AThreads workers hand ATotal lines in all to the main thread, together at
/// ALinhasPorSegundo (0: as fast as they can), while another thread measures
/// how long a call posted to the event loop waits before it runs.
void Medir(const char* ANome, TfrmPrincipal& AForm, int AThreads, long ATotal,
           double ALinhasPorSegundo) {
  TContadorChamadas chamadas;
  QCoreApplication::instance()->installEventFilter(&chamadas);
  std::atomic<long> sondas{0};
  TAmostras entregar, laco;
  std::atomic<double> tempoNoLog{0};
  std::atomic<bool> fim{false};
  QObject contexto;
  const double cpuAntes = SegundosCpuDaThread();
  const auto inicio = steady_clock::now();
  RodarAte([&] {
    std::thread sonda([&] {
      while (!fim) {
        const auto t0 = steady_clock::now();
        ++sondas;
        QMetaObject::invokeMethod(
            &contexto,
            [&laco, t0] {
              laco.Anotar(duration<double, std::milli>(steady_clock::now() - t0).count());
            },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(20ms);
      }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < AThreads; ++w)
      workers.emplace_back([&, w] {
        for (long i = w; i < ATotal; i += AThreads) {
          if (ALinhasPorSegundo > 0)
            std::this_thread::sleep_until(
                inicio + duration_cast<steady_clock::duration>(
                             duration<double>(static_cast<double>(i) / ALinhasPorSegundo)));
          const std::string msg =
              "[Porta " + std::to_string(9100 + w) + "] Cliente conectado " + std::to_string(i);
          const auto t0 = steady_clock::now();
          TMainThread::Queue([&AForm, &tempoNoLog, msg] {
            const auto a = steady_clock::now();
            AForm.AdicionarLog(msg);
            tempoNoLog = tempoNoLog + duration<double>(steady_clock::now() - a).count();
          });
          entregar.Anotar(duration<double, std::milli>(steady_clock::now() - t0).count());
        }
      });
    for (auto& t : workers) t.join();
    fim = true;
    sonda.join();
  });
  QCoreApplication::processEvents();  // the last probe
  QCoreApplication::instance()->removeEventFilter(&chamadas);
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  const double cpu = SegundosCpuDaThread() - cpuAntes;
  std::printf(
      "| %s | %.0f lines/s over %.1f s | main thread: %.1f us per line inside AdicionarLog (the "
      "batch's append and paint come after), %.0f "
      "us CPU per line in all (painting too), %.0f%% of one core busy; %ld queued calls run "
      "(posted Drains and the control's own) for %ld lines | event-loop latency: %s | "
      "hand-over (Queue): %s |\n",
      ANome, static_cast<double>(ATotal) / segundos, segundos,
      tempoNoLog.load() * 1e6 / static_cast<double>(ATotal),
      cpu * 1e6 / static_cast<double>(ATotal), 100.0 * cpu / segundos,
      chamadas.Chamadas.load() - sondas.load(), ATotal, laco.Resumo().c_str(),
      entregar.Resumo().c_str());
}

int Principal(int argc, char** argv) {
  double taxa = 500;
  double segundos = 4;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rate") == 0) taxa = std::stod(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) segundos = std::stod(argv[i + 1]);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication app(argc, argv);
  TMainThread::Bind();
  TPonteMainThread ponte;
  TfrmPrincipalQt janela;
  TConfigManager config("/nonexistent/spoolhub.ini");  // never loaded
  TfrmPrincipal form(janela, config);
  janela.show();
  // The log starts full, so every line also trims the first one.
  for (int i = 0; i < 500; ++i)
    form.AdicionarLog("[Porta 9100] Linha inicial " + std::to_string(i));
  QCoreApplication::processEvents();

  std::printf("| measure | rate | main thread | event loop | worker |\n|---|---|---|---|---|\n");
  {
    // The view's two calls alone, as AdicionarLog makes them once the log is full.
    const auto inicio = steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
      janela.AcrescentarLinhasLog(
          {{"17/12/2026 03:00:00 - [Porta 9100] Linha " + std::to_string(i), TNivel::Info}});
      janela.RemoverPrimeirasLinhasLog(1);
    }
    std::printf(
        "| view alone: append one line and trim one, 2000 times | | %.1f us per line | | |\n",
        duration<double, std::micro>(steady_clock::now() - inicio).count() / 2000);
    QCoreApplication::processEvents();
  }
  const auto total = static_cast<long>(taxa * segundos);
  Medir("paced log lines, 4 workers", form, 4, total, taxa);
  Medir("log lines as fast as they come, 16 workers", form, 16, 8000, 0);
  return 0;
}

}  // namespace
}  // namespace spoolhub

int main(int argc, char** argv) { return spoolhub::Principal(argc, argv); }
