// The floor every figure of scripts/bench is divided by: a libcups client
// making the four calls a RAW job needs (cupsCreateDestJob,
// cupsStartDestDocument, cupsWriteRequestData, cupsFinishDestDocument) on a
// connection it keeps, for the same jobs the programs are sent. A job counts
// once the private scheduler's sink has stored it (SPOOLHUB_SINK_ROOT/QUEUE,
// tests/cups/with-private-cups). Prints one line per figure; asserts nothing.
//
//   spoolhub_floor_bench --queue Q --bytes N --jobs K [--together]
//
// Without --together each job is sent once the one before has arrived, and a
// line "latency_ms X" per job gives the time from the first call to its
// arrival; with --together the jobs go one after another and one line
// "total_s X" gives the time from the first call to the last arrival.
// "cpu_ms_per_job X" is the CPU this process spent in the four calls.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cups_direto.h"

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

[[noreturn]] void Abortar(const char* AEtapa) {
  std::fprintf(stderr, "spoolhub_floor_bench: %s: %s\n", AEtapa, cupsLastErrorString());
  std::exit(1);
}

double CpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

/// Jobs the sink has stored for the queue so far.
long Chegados(const fs::path& APasta) {
  std::error_code erro;
  long total = 0;
  for (const auto& item : fs::directory_iterator(APasta, erro))
    total += item.path().extension() == ".bin";
  return total;
}

/// Waits until the sink holds AQuantos jobs; false after two minutes.
bool AguardarChegada(const fs::path& APasta, long AQuantos) {
  const auto prazo = steady_clock::now() + 120s;
  while (Chegados(APasta) < AQuantos) {
    if (steady_clock::now() > prazo) return false;
    std::this_thread::sleep_for(200us);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fila = "Bench";
  size_t bytes = 2048;
  long jobs = 100;
  bool juntos = false;
  for (int i = 1; i < argc; ++i) {
    const std::string opcao = argv[i];
    if (opcao == "--together") {
      juntos = true;
    } else if (i + 1 < argc) {
      if (opcao == "--queue") fila = argv[i + 1];
      if (opcao == "--bytes") bytes = std::strtoull(argv[i + 1], nullptr, 10);
      if (opcao == "--jobs") jobs = std::atol(argv[i + 1]);
      ++i;
    }
  }
  const char* raiz = std::getenv("SPOOLHUB_SINK_ROOT");
  if (!raiz) {
    std::fprintf(stderr, "spoolhub_floor_bench: run it through tests/cups/with-private-cups\n");
    return 2;
  }
  const fs::path pasta = fs::path(raiz) / fila;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  spoolhub::bancada::TCupsDireto cups;
  cups.Conectar(fila);

  // The same bytes for every job, in writes of at most 8 MiB.
  std::vector<char> dados(std::min<size_t>(bytes, 8u << 20));
  for (size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<char>(i * 7);
  double cpu = 0;
  long esperados = Chegados(pasta);
  const auto inicioTodos = steady_clock::now();
  for (long j = 0; j < jobs; ++j) {
    const auto inicio = steady_clock::now();
    const double cpuAntes = CpuMs();
    cups.Iniciar();
    for (size_t feito = 0; feito < bytes;) {
      const size_t n = std::min(dados.size(), bytes - feito);
      cups.Escrever(dados.data(), n);
      feito += n;
    }
    cups.Finalizar();
    cpu += CpuMs() - cpuAntes;
    ++esperados;
    if (juntos) continue;
    if (!AguardarChegada(pasta, esperados)) Abortar("arrival");
    std::printf("latency_ms %.3f\n",
                duration<double, std::milli>(steady_clock::now() - inicio).count());
  }
  if (juntos) {
    if (!AguardarChegada(pasta, esperados)) Abortar("arrival");
    std::printf("total_s %.3f\n", duration<double>(steady_clock::now() - inicioTodos).count());
  }
  std::printf("cpu_ms_per_job %.4f\n", cpu / static_cast<double>(jobs));
  cups.Fechar();
  return 0;
}
