// Throughput and memory of the forwarding engine, driven over loopback through
// real listeners. Prints a table; asserts nothing.
//
//   spoolhub_engine_bench [--cups QUEUE] [--jobs N] [--only NAME,...]
//                         [--descriptors N,...]
//
// Without --cups the jobs go to a fake spooler that discards them; with it
// (and CUPS_SERVER pointing at a scheduler, see scripts/bench) the jobs-per-
// second rows are also measured through CUPS on QUEUE. --only runs some of the
// measures: rate, idle, closing, large, burst, memory (bursts of hundreds of
// clients sending multi-MiB jobs at once), descriptors (idle connections
// against a server held to 1024 descriptors), slow (a slow-sender attack from
// three addresses against 4,096 and 16,384 descriptors, or those
// --descriptors gives, with tickets from other addresses); names it does not
// know are other benchmarks' and skipped.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/main_thread.h"
#include "bench/engine/cenarios.h"
#include "engine/fake_spooler.h"

namespace spoolhub {
namespace {

int Principal(int argc, char** argv) {
  std::string fila;
  static const std::vector<std::string> nossas = {"rate",  "idle",   "closing",     "large",
                                                  "burst", "memory", "descriptors", "slow"};
  std::string medidas;
  long total = 4000;
  std::vector<int> descritoresAtaque = {4096, 16384};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--descriptors") == 0) {
      descritoresAtaque.clear();
      std::istringstream valores(argv[i + 1]);
      for (std::string valor; std::getline(valores, valor, ',');)
        descritoresAtaque.push_back(std::stoi(valor));
    }
    if (std::strcmp(argv[i], "--cups") == 0) fila = argv[i + 1];
    if (std::strcmp(argv[i], "--jobs") == 0) total = std::stol(argv[i + 1]);
    if (std::strcmp(argv[i], "--only") == 0) medidas = argv[i + 1];
  }
  // Names of other benchmarks' measures are theirs (scripts/bench gives all
  // of them the same arguments).
  std::vector<std::string> escolhidas;
  std::istringstream lista(medidas);
  for (std::string nome; std::getline(lista, nome, ',');)
    if (std::find(nossas.begin(), nossas.end(), nome) != nossas.end()) escolhidas.push_back(nome);
  if (medidas.empty()) escolhidas = nossas;
  if (escolhidas.empty()) return 0;
  const auto medir = [&](const char* ANome) {
    return std::find(escolhidas.begin(), escolhidas.end(), ANome) != escolhidas.end();
  };
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  rlimit limite;
  ::getrlimit(RLIMIT_NOFILE, &limite);
  limite.rlim_cur = limite.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limite);
  TMainThread::Bind();

  auto descarte = std::make_shared<TFakeSpooler>();
  descarte->GuardarDados = false;
  descarte->RegistrarChamadas = false;
  std::printf("| measure | result | notes |\n|---|---|---|\n");
  if (medir("rate")) TaxasDeTrabalhos(descarte, fila, total);
  if (medir("idle")) ConexoesOciosas(2000);
  if (medir("closing")) FechamentosSimultaneos(5000);
  // After the measures of resident memory per connection: the memory this
  // job frees goes back to the system only bit by bit.
  if (medir("large")) GrandeTrabalho(2ull * 1024 * 1024 * 1024);
  // Last: clients that gave up on a full listen queue may leave connections
  // behind that end only later.
  if (medir("burst")) ClientesSimultaneos(1000);
  if (medir("memory")) {
    MemoriaMuitosClientes(300, 2ull * 1024 * 1024, 5);
    MemoriaMuitosClientes(300, 5ull * 1024 * 1024);
  }
  if (medir("descriptors")) OciosasSemDescritores(1024, 1500, 20);
  if (medir("slow"))
    for (int descritores : descritoresAtaque) AtaqueLento(descritores, 3, 4500, 25);
  return 0;
}

}  // namespace
}  // namespace spoolhub

int main(int argc, char** argv) { return spoolhub::Principal(argc, argv); }
