// The same 2 KiB tickets served the service's way (TMainThread::RunUntil) and
// the window's way (an event loop woken by the hand-over's hook, each log line
// appended by the window's own AdicionarLog to an in-memory view), through
// real listeners over loopback and a discarding fake spooler. Prints a table;
// asserts nothing.
//
//   spoolhub_window_bench [--jobs N] [--only window]
//
// Takes the engine benchmark's arguments (scripts/bench gives both the same):
// it runs only when --only is absent or names "window".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "base/main_thread.h"
#include "bench/engine/bancada.h"
#include "config/config_manager.h"
#include "engine/fake_spooler.h"
#include "ui/fake_principal_view.h"
#include "ui/principal.h"

namespace spoolhub {
namespace {

using namespace std::chrono;
using namespace bancada;

/// A main thread's event loop, as a window toolkit runs one: other threads post
/// calls to it, and the main thread runs them in order.
class TLacoEventos {
 public:
  void Postar(std::function<void()> AChamada) {
    {
      std::lock_guard lock(FMutex);
      FChamadas.push_back(std::move(AChamada));
      ++Postadas;
    }
    FAcordar.notify_one();
  }

  /// Runs posted calls until ACondicao holds (tested after each call and at
  /// least every 20 ms) or ATempo has passed.
  bool Rodar(const std::function<bool()>& ACondicao, milliseconds ATempo) {
    const auto prazo = steady_clock::now() + ATempo;
    while (!ACondicao()) {
      std::unique_lock lock(FMutex);
      if (!FAcordar.wait_until(lock, std::min(prazo, steady_clock::now() + 20ms),
                               [&] { return !FChamadas.empty(); })) {
        if (steady_clock::now() >= prazo) return ACondicao();
        continue;
      }
      auto chamada = std::move(FChamadas.front());
      FChamadas.pop_front();
      lock.unlock();
      chamada();
    }
    return true;
  }

  long Postadas = 0;  // guarded by FMutex; read once the loop is idle

 private:
  std::mutex FMutex;
  std::condition_variable FAcordar;
  std::deque<std::function<void()>> FChamadas;
};

/// The main thread as the window serves it: the hand-over's hook posts one
/// Drain to the event loop, and each log line goes to the form's AdicionarLog.
class TLacoJanela final : public TLacoPrincipal {
 public:
  TLacoJanela() : FForm(FView, FConfig) {
    // As the window's bridge does: one posted Drain serves all that is queued
    // before it starts, so no second one is posted meanwhile.
    TMainThread::SetWakeHook([this] {
      if (FDrainPostado.exchange(true)) return;
      FLaco.Postar([this] {
        FDrainPostado.exchange(false);
        TMainThread::Drain();
      });
    });
  }
  ~TLacoJanela() override { TMainThread::SetWakeHook({}); }

  TLogEvent Log(TContagem& AContagem) override {
    return [this, &AContagem](const TEventoLog& AEvento) {
      AContagem.Contar(AEvento);
      FForm.AdicionarLog(AEvento);
    };
  }

  bool Servir(const std::function<bool()>& ACondicao, milliseconds ATempo) override {
    return FLaco.Rodar(ACondicao, ATempo);
  }

  /// Calls of Drain the hook posted.
  long DrenosPostados() const { return FLaco.Postadas; }
  size_t LinhasLog() const { return FView.Log.size(); }

 private:
  TLacoEventos FLaco;
  std::atomic<bool> FDrainPostado{false};
  TConfigManager FConfig{"/nonexistent/spoolhub.ini"};  // never loaded
  TFakePrincipalView FView;
  TfrmPrincipal FForm;
};

void JanelaContraServico(const std::shared_ptr<TSpooler>& ASpooler, long ATotal) {
  // A first round in a process runs slower (new thread stacks, a listen queue
  // that overflows more): one round unmeasured, so the two ways start equal.
  {
    TLacoPrincipal aquecimento;
    long transbordos = 0, jobs = 0;
    TrabalhosPorSegundo(aquecimento, ASpooler, "Bench", 16, ATotal, transbordos, jobs);
  }
  for (int clientes : {16, 256}) {
    double taxas[2], taxas99[2] = {0, 0};
    long transbordos[2] = {0, 0};
    long drenos = 0, linhas = 0, jobs = 0;
    {
      TLacoPrincipal servico;
      taxas[0] = TrabalhosPorSegundo(servico, ASpooler, "Bench", clientes, ATotal, transbordos[0],
                                     jobs, &taxas99[0]);
    }
    {
      TLacoJanela janela;
      taxas[1] = TrabalhosPorSegundo(janela, ASpooler, "Bench", clientes, ATotal, transbordos[1],
                                     jobs, &taxas99[1]);
      drenos = janela.DrenosPostados();
      linhas = static_cast<long>(janela.LinhasLog());
    }
    std::printf(
        "| 2 KiB tickets, %d concurrent clients: service (RunUntil) vs window (event loop + "
        "AdicionarLog) | all jobs: %.0f vs %.0f jobs/s; first 99%%: %.0f vs %.0f jobs/s (window "
        "takes %.2fx the time) | %ld vs %ld listen-queue overflows; window: %ld Drain calls "
        "posted, %ld lines in the log |\n",
        clientes, taxas[0], taxas[1], taxas99[0], taxas99[1], taxas99[0] / taxas99[1],
        transbordos[0], transbordos[1], drenos, linhas);
  }
}

int Principal(int argc, char** argv) {
  long total = 4000;
  bool medir = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--jobs") == 0) total = std::stol(argv[i + 1]);
    if (std::strcmp(argv[i], "--only") == 0) {
      medir = false;
      std::istringstream lista(argv[i + 1]);
      for (std::string nome; std::getline(lista, nome, ',');) medir = medir || nome == "window";
    }
  }
  if (!medir) return 0;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  TMainThread::Bind();
  auto descarte = std::make_shared<TFakeSpooler>();
  descarte->GuardarDados = false;
  descarte->RegistrarChamadas = false;
  std::printf("| measure | result | notes |\n|---|---|---|\n");
  JanelaContraServico(descarte, std::min<long>(total, 2000));
  return 0;
}

}  // namespace
}  // namespace spoolhub

int main(int argc, char** argv) { return spoolhub::Principal(argc, argv); }
