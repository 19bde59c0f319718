/*
 * Sends one job of ABytes in 64 KiB blocks from a client thread through a fake spooler that only
 * counts bytes. It reports the throughput and how much the process's resident memory grew. The
 * main thread serves hand-overs until the listener logs the first disconnection, sampling VmRSS at
 * each test of that condition. VmHWM, reset by ZerarPico beforehand, gives the true peak.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/main_thread.h"
#include "bench/engine/bancada.h"
#include "bench/engine/cenarios.h"
#include "engine/client_thread.h"
#include "engine/fake_spooler.h"
#include "engine/job_buffer.h"

namespace spoolhub {

using namespace std::chrono;
using namespace bancada;

void GrandeTrabalho(uint64_t ABytes) {
  auto spooler = std::make_shared<TFakeSpooler>();
  spooler->GuardarDados = false;  // counts the bytes only
  TLacoPrincipal main;
  TBancada bancada(main, spooler, "Bench");

  const long antes = MemoriaKb("VmRSS");
  ZerarPico();
  const auto inicio = steady_clock::now();
  std::atomic<bool> parou{false};
  std::thread cliente([&] {
    // 2 GiB is 32768 blocks of 64 KiB; sending also stops on a send failure or after 120 s.
    std::vector<char> bloco(64 * 1024, 'x');
    const int fd = Conectar(bancada.Porta);
    for (uint64_t enviado = 0; enviado < ABytes; enviado += bloco.size())
      if (!Enviar(fd, bloco.data(), bloco.size()) || steady_clock::now() > inicio + 120s) break;
    ::close(fd);
    parou = true;
  });
  long rssMaximo = 0;
  // Sampled while the job is in flight, so the figure shows where it peaks.
  main.Servir(
      [&] {
        rssMaximo = std::max(rssMaximo, MemoriaKb("VmRSS"));
        // The first ClienteDesconectado means the engine has finished with the closed connection.
        return bancada.Contagem.Desconectados >= 1;
      },
      300s);
  // Measured up to the logged disconnection, so the time includes the engine's handling after the
  // client closed.
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  cliente.join();
  const long pico = MemoriaKb("VmHWM");
  bancada.Manager.PararTodos();
  const double mib = static_cast<double>(ABytes) / (1024.0 * 1024.0);
  std::printf(
      "| one %.0f MiB job (counting, discarding fake spooler) | %.0f MB/s | VmHWM +%.0f MiB, "
      "VmRSS sampled up to +%.0f MiB over the %ld MiB before; %llu bytes reached the spooler |\n",
      mib, static_cast<double>(ABytes) / 1e6 / segundos, static_cast<double>(pico - antes) / 1024.0,
      static_cast<double>(rssMaximo - antes) / 1024.0, antes / 1024,
      static_cast<unsigned long long>(
          spooler->Trabalhos().empty() ? 0 : spooler->Trabalhos().front().Tamanho));
}

}  // namespace spoolhub
