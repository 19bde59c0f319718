// Time to hand jobs to a CUPS scheduler through TImpressoraSpooler, side by
// side in one run with libcups alone on a connection it keeps (the floor), and
// with libcups opening a connection and looking the printer up for every job
// (what each job used to cost). Prints a table; asserts nothing.
//
//   with-private-cups --sink SINK --queue Bench -- spoolhub_spooler_cups_bench
//       [--queue Bench] [--jobs 300] [--rounds 5] [--large-mib 1024]
//
// Small jobs are 2 KiB; rounds alternate the three ways so that a scheduler
// growing its job history slows all alike. The large job is streamed in 8 MiB
// writes. Between measures the queue is drained and the sink's files removed.
#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "cups_direto.h"
#include "engine/spooler.h"

namespace spoolhub {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

constexpr size_t PEQUENO = 2048;
constexpr size_t PEDACO = 8 * 1024 * 1024;

std::string Fila = "Bench";

[[noreturn]] void Abortar(const std::string& AMsg) {
  std::fprintf(stderr, "spoolhub_spooler_cups_bench: %s (%s)\n", AMsg.c_str(),
               cupsLastErrorString());
  std::exit(1);
}

// Waits until the scheduler has printed every job, then removes what the sink
// stored, so that neither the backend nor the disk weighs on the next measure.
void Esvaziar() {
  for (int i = 0; i < 6000; ++i) {
    cups_job_t* trabalhos = nullptr;
    const int total =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, Fila.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(total, trabalhos);
    if (total == 0) break;
    std::this_thread::sleep_for(50ms);
  }
  if (const char* raiz = std::getenv("SPOOLHUB_SINK_ROOT")) {
    std::error_code erro;
    for (const auto& item : fs::directory_iterator(fs::path(raiz) / Fila, erro))
      if (item.path().extension() == ".bin") fs::remove(item.path(), erro);
  }
}

/// libcups alone on a kept connection.
struct TCupsDireto : bancada::TCupsDireto {
  void Conectar() { bancada::TCupsDireto::Conectar(Fila); }
  // One RAW job of ADados, given in writes of at most APedaco bytes.
  void Imprimir(const std::vector<unsigned char>& ADados, size_t APedaco) {
    Iniciar();
    for (size_t feito = 0; feito < ADados.size(); feito += APedaco)
      Escrever(ADados.data() + feito, std::min(APedaco, ADados.size() - feito));
    Finalizar();
  }
};

// One job through the engine's spooler interface, as the client thread does.
void ImprimirSpoolhub(TSpooler& ASpooler, const std::vector<unsigned char>& ADados,
                      size_t APedaco) {
  TErroSpooler erro;
  auto impressora = ASpooler.Abrir(Fila, erro);
  if (!impressora) Abortar("Abrir: " + std::to_string(erro.Codigo));
  if (!impressora->IniciarDocumento("RAW Document", "RAW") || !impressora->IniciarPagina())
    Abortar("IniciarDocumento: " + impressora->UltimoErro().Explicacao);
  for (size_t feito = 0; feito < ADados.size(); feito += APedaco) {
    const size_t n = std::min(APedaco, ADados.size() - feito);
    uint64_t escritos = 0;
    if (!impressora->Escrever({ADados.data() + feito, n}, escritos) || escritos != n)
      Abortar("Escrever");
  }
  impressora->FinalizarPagina();
  if (!impressora->FinalizarDocumento()) Abortar("FinalizarDocumento");
  impressora->Fechar();
}

struct TMedida {
  const char* Nome;
  std::function<void()> Trabalho;
  std::vector<double> Micros;  // per job
};

double Mediana(std::vector<double> AValores) {
  std::sort(AValores.begin(), AValores.end());
  return AValores.empty() ? 0 : AValores[AValores.size() / 2];
}
double Media(const std::vector<double>& AValores) {
  return AValores.empty()
             ? 0
             : std::accumulate(AValores.begin(), AValores.end(), 0.0) / double(AValores.size());
}

void Medir(TMedida& AMedida, int AVezes) {
  for (int i = 0; i < AVezes; ++i) {
    const auto inicio = steady_clock::now();
    AMedida.Trabalho();
    AMedida.Micros.push_back(duration<double, std::micro>(steady_clock::now() - inicio).count());
  }
}

}  // namespace
}  // namespace spoolhub

int main(int argc, char** argv) {
  using namespace spoolhub;
  int trabalhos = 300, rodadas = 5;
  size_t grandeMib = 1024;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opcao = argv[i];
    if (opcao == "--queue")
      Fila = argv[i + 1];
    else if (opcao == "--jobs")
      trabalhos = std::atoi(argv[i + 1]);
    else if (opcao == "--rounds")
      rodadas = std::atoi(argv[i + 1]);
    else if (opcao == "--large-mib")
      grandeMib = std::strtoull(argv[i + 1], nullptr, 10);
  }
  std::printf("scheduler %s, queue %s\n", cupsServer(), Fila.c_str());

  std::vector<unsigned char> pequeno(PEQUENO);
  for (size_t i = 0; i < pequeno.size(); ++i) pequeno[i] = static_cast<unsigned char>(i * 7);
  auto spooler = SpoolerSistema();
  TCupsDireto direto;
  direto.Conectar();

  TMedida medidas[] = {
      {"libcups, kept connection", [&] { direto.Imprimir(pequeno, PEDACO); }, {}},
      {"TImpressoraSpooler (Spoolhub)", [&] { ImprimirSpoolhub(*spooler, pequeno, PEDACO); }, {}},
      {"libcups, new connection + lookup",
       [&] {
         TCupsDireto novo;
         novo.Conectar();
         novo.Imprimir(pequeno, PEDACO);
         novo.Fechar();
       },
       {}},
  };
  // One job each first, so that no measure pays for a first connection.
  for (auto& m : medidas) m.Trabalho();
  Esvaziar();
  for (int r = 0; r < rodadas; ++r) {
    for (auto& m : medidas) {
      Medir(m, trabalhos / rodadas);
      Esvaziar();
    }
  }
  std::printf("\n%d jobs of %zu bytes each way, in %d alternating rounds\n", trabalhos, PEQUENO,
              rodadas);
  std::printf("%-34s %12s %12s %10s %14s\n", "way", "median us", "mean us", "jobs/s",
              "median / floor");
  const double piso = Mediana(medidas[0].Micros);
  for (const auto& m : medidas)
    std::printf("%-34s %12.0f %12.0f %10.0f %14.2f\n", m.Nome, Mediana(m.Micros), Media(m.Micros),
                1e6 / Media(m.Micros), Mediana(m.Micros) / piso);

  if (grandeMib > 0) {
    std::vector<unsigned char> grande(grandeMib * 1024 * 1024);
    for (size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<unsigned char>(i * 13);
    TMedida grandes[] = {
        {"libcups, streamed", [&] { direto.Imprimir(grande, PEDACO); }, {}},
        {"TImpressoraSpooler::Escrever", [&] { ImprimirSpoolhub(*spooler, grande, PEDACO); }, {}},
    };
    for (int r = 0; r < 2; ++r) {
      for (auto& m : grandes) {
        Medir(m, 1);
        Esvaziar();
      }
    }
    std::printf("\none job of %zu MiB in %zu MiB writes, twice each way, alternating\n", grandeMib,
                PEDACO >> 20);
    std::printf("%-34s %12s %12s %14s\n", "way", "best s", "MiB/s", "best / floor");
    const double pisoGrande = *std::min_element(grandes[0].Micros.begin(), grandes[0].Micros.end());
    for (const auto& m : grandes) {
      const double melhor = *std::min_element(m.Micros.begin(), m.Micros.end());
      std::printf("%-34s %12.2f %12.0f %14.2f\n", m.Nome, melhor / 1e6,
                  double(grandeMib) / (melhor / 1e6), melhor / pisoGrande);
    }
  }
  direto.Fechar();
  return 0;
}
