/*
 * Measures job throughput for 1, 16 and 256 concurrent clients: first against a discarding
 * spooler, then, when a CUPS queue is named, against the system spooler, where jobs are counted as
 * files landing in the queue's sink.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/engine/bancada.h"
#include "bench/engine/cenarios.h"

namespace spoolhub {

using namespace std::chrono;
using namespace bancada;

void TaxasDeTrabalhos(const std::shared_ptr<TSpooler>& ADescarte, const std::string& AFila,
                      long ATotal) {
  TLacoPrincipal servico;
  long transbordos = 0, jobs = 0;
  for (int clientes : {1, 16, 256}) {
    const double taxa =
        TrabalhosPorSegundo(servico, ADescarte, "Bench", clientes, ATotal, transbordos, jobs);
    std::printf(
        "| 2 KiB tickets, %d concurrent clients, discarding fake spooler | %.0f jobs/s | %ld "
        "jobs, %ld listen-queue overflows |\n",
        clientes, taxa, jobs, transbordos);
  }
  if (!AFila.empty()) {
    // CUPS runs send at most 600 jobs: an ATotal of 5000 sends 600.
    const long totalCups = std::min<long>(ATotal, 600);
    for (int clientes : {1, 16, 256}) {
      // Counted where they land: the sink behind the queue, not the hand-over.
      const long antes = ArquivosNoSink(AFila);
      const auto inicio = steady_clock::now();
      TrabalhosPorSegundo(servico, SpoolerSistema(), AFila, clientes, totalCups, transbordos, jobs);
      long chegados = ArquivosNoSink(AFila) - antes;
      // Polls every 10 ms until all handed-over jobs have landed or 120 s from the start have
      // passed; a negative starting count skips the wait.
      while (antes >= 0 && chegados < jobs && steady_clock::now() < inicio + 120s) {
        std::this_thread::sleep_for(10ms);
        chegados = ArquivosNoSink(AFila) - antes;
      }
      // The span covers both the hand-over and the arrival, so the printed rate is arrivals over
      // both.
      const double segundos = duration<double>(steady_clock::now() - inicio).count();
      std::printf(
          "| 2 KiB tickets, %d concurrent clients, CUPS queue %s | %.0f jobs/s arrived at the "
          "sink | %ld of %ld jobs handed over arrived, %ld listen-queue overflows |\n",
          clientes, AFila.c_str(), static_cast<double>(chegados) / segundos, chegados, jobs,
          transbordos);
    }
  }
}

}  // namespace spoolhub
