/*
 * Runs a slow-sender attack on its own loopback listener. The attackers and the honest clients run
 * in a forked child, so their descriptors do not count against the server's lowered RLIMIT_NOFILE.
 * Over a pipe, the child reports how many attack connections are open, then sends 'h' once the
 * honest clients are released. A reader thread in the parent picks these up and calls Notify. The
 * parent serves until every honest tag appears in the spooler's jobs or 120 s pass, then prints
 * the delays and the server's closing messages.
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

// A server held to ADescritores descriptors under a slow-sender attack: from
// each of AEnderecos addresses APorEndereco connections, each sending one
// byte every 1.9 s, and opening again when closed. Once the attack is open,
// AHonestos clients from other addresses send a 1,002-byte ticket each, all
// released together. Prints how many of those tickets reached the spooler
// (counted there, by their tags) and how long after their release.
void AtaqueLento(int ADescritores, int AEnderecos, int APorEndereco, int AHonestos) {
  std::optional<TProcessoClientes> processo;
  processo.emplace([&](int32_t APorta, int ASinais, int AFim) {
    rlimit limite;
    ::getrlimit(RLIMIT_NOFILE, &limite);
    // The child raises its own soft limit to the hard one so it can hold thousands of sockets.
    limite.rlim_cur = limite.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limite);
    std::vector<std::string> origens;
    for (int e = 0; e < AEnderecos; ++e) origens.push_back("127.0.0." + std::to_string(2 + e));
    struct TLenta {
      int Fd;
      size_t Origem;
    };
    std::vector<TLenta> lentas;
    const auto prazoAbertura = steady_clock::now() + 120s;
    // Opens round-robin, one connection per address per round, until each address has APorEndereco
    // or 120 s pass.
    for (int i = 0; i < APorEndereco && steady_clock::now() < prazoAbertura; ++i)
      for (size_t e = 0; e < origens.size(); ++e) {
        const int fd = ConectarDe(origens[e].c_str(), APorta, true);
        // A connection that took its first byte is kept, one that connected but failed that send
        // is dropped, and a failed connect is kept as -1 so the dripping thread retries it.
        if (fd >= 0 && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1)
          lentas.push_back({fd, e});
        else if (fd >= 0)
          ::close(fd);
        else
          lentas.push_back({-1, e});
      }
    std::atomic<bool> fim{false};
    std::thread gotejar([&] {
      // One byte per connection every 1.9 s; a closed one is opened again,
      // a few hundred per round.
      while (!fim) {
        const auto proxima = steady_clock::now() + 1900ms;
        int reabertas = 0;
        for (TLenta& lenta : lentas) {
          if (fim) break;
          // With MSG_DONTWAIT a full send buffer also counts as failure, and that connection is
          // closed and opened again.
          if (lenta.Fd >= 0 && ::send(lenta.Fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) continue;
          if (lenta.Fd >= 0) ::close(lenta.Fd);
          // At most 300 reopen attempts per round: of 500 failed connections, the last 200 stay -1
          // until the next round.
          lenta.Fd =
              reabertas++ < 300 ? ConectarDe(origens[lenta.Origem].c_str(), APorta, true) : -1;
        }
        // sleep_until keeps rounds 1.9 s apart from their start, however long the sends took.
        std::this_thread::sleep_until(proxima);
      }
    });
    // Past the first measure of their speed.
    std::this_thread::sleep_for(3s);
    long abertas = 0;
    for (const TLenta& lenta : lentas) abertas += lenta.Fd >= 0;
    (void)!::write(ASinais, &abertas, sizeof abertas);
    // AHonestos + 1 parties: this thread also arrives, so it writes 'h' only once every honest
    // client has been released.
    std::barrier largada(AHonestos + 1);
    std::vector<std::thread> honestos;
    for (int j = 0; j < AHonestos; ++j)
      honestos.emplace_back([&, j] {
        std::string ticket = "honesto " + std::to_string(j) + " ";
        // For example, "honesto 7 " padded with 'T' to 1002 bytes; its tag is "honesto 7".
        ticket.resize(1002, 'T');
        const std::string origem = "127.0.1." + std::to_string(1 + j);
        largada.arrive_and_wait();
        const int fd = ConectarDe(origem.c_str(), APorta, false);
        if (fd >= 0) Enviar(fd, ticket.data(), ticket.size());
        if (fd >= 0) ::close(fd);
      });
    largada.arrive_and_wait();
    (void)!::write(ASinais, "h", 1);
    for (auto& t : honestos) t.join();
    char c;
    (void)!::read(AFim, &c, 1);  // until the parent is done
    // Stops the dripping loop only after the parent closes its end of the port pipe.
    fim = true;
    gotejar.join();
    for (const TLenta& lenta : lentas)
      if (lenta.Fd >= 0) ::close(lenta.Fd);
  });
  rlimit anterior;
  ::getrlimit(RLIMIT_NOFILE, &anterior);
  rlimit limite = anterior;
  // Lowered after the fork, so only the server process is held to ADescritores; the old limit is
  // restored at the end.
  limite.rlim_cur = static_cast<rlim_t>(ADescritores);
  ::setrlimit(RLIMIT_NOFILE, &limite);
  auto spooler = std::make_shared<TFakeSpooler>();  // keeps the tickets, to find their tags
  TLacoPrincipal main;
  {
    TBancada bancada(main, spooler, "Bench");
    const long ocioso = MemoriaKb("VmRSS");
    processo->Iniciar(bancada.Porta);
    std::atomic<long> abertas{-1};
    std::atomic<bool> largados{false};
    std::thread leitor([&] {
      long n = 0;
      // -1 until the child reports; a short read counts as 0.
      abertas = ::read(processo->Sinais, &n, sizeof n) == sizeof n ? n : 0;
      largados = processo->Sinal() == 'h';
      TMainThread::Notify();
    });
    main.Servir([&] { return largados.load(); }, 300s);
    // Delays are measured from when the parent noticed the release, not from the barrier itself.
    const auto inicio = steady_clock::now();
    const int conexoesNoAtaque = ClientesBancada()->EmExecucao();
    const uint64_t trabalhosAntes = spooler->TotalTrabalhos();
    std::map<std::string, double> atrasos;  // tag -> seconds after the release
    uint64_t vistos = 0;
    main.Servir(
        [&] {
          // The job list is rescanned only when the spooler's total has changed.
          if (spooler->TotalTrabalhos() == vistos) return false;
          vistos = spooler->TotalTrabalhos();
          for (const auto& trabalho : spooler->Trabalhos()) {
            const std::string dados(
                trabalho.Dados.begin(),
                trabalho.Dados.begin() +
                    static_cast<std::ptrdiff_t>(std::min<size_t>(trabalho.Dados.size(), 12)));
            if (!dados.starts_with("honesto ")) continue;
            // The first 12 bytes hold "honesto " plus the number and its space for j below 1000.
            // try_emplace keeps the time a tag was first seen.
            atrasos.try_emplace(dados.substr(0, dados.find(' ', 8)),
                                duration<double>(steady_clock::now() - inicio).count());
          }
          return atrasos.size() >= static_cast<size_t>(AHonestos);
        },
        120s);
    leitor.join();
    // Attack connections whose gaps stretched past 2 s: each piece is a job.
    const uint64_t outros = spooler->TotalTrabalhos() - trabalhosAntes - atrasos.size();
    std::vector<double> tempos;
    for (const auto& [tag, tempo] : atrasos) tempos.push_back(tempo);
    std::sort(tempos.begin(), tempos.end());
    long lentasFechadas = 0, ociosasFechadas = 0;
    for (const std::string& m : bancada.Contagem.Mensagens) {
      // Closures are counted by the text of the server's log messages.
      lentasFechadas += m.find("Conexão lenta de ") != std::string::npos;
      ociosasFechadas += m.find("Conexão ociosa fechada pelo servidor") != std::string::npos;
    }
    const long rss = MemoriaKb("VmRSS");
    std::printf(
        "| slow senders: %d addresses x %d connections, 1 byte every 1.9 s each, against a "
        "server held to %d descriptors; then %d clients from other addresses send a 1,002-byte "
        "ticket each, released together | %zu of %d tickets printed; delay after release: "
        "median %.2f s, slowest %.2f s | %ld attack connections open when the tickets left, "
        "%d client connections held by the server; %ld slow and %ld idle connections closed by "
        "the server to make room; %llu jobs of the attack printed meanwhile; resident memory "
        "+%.0f MiB over idle |\n",
        AEnderecos, APorEndereco, ADescritores, AHonestos, tempos.size(), AHonestos,
        tempos.empty() ? 0.0 : tempos[tempos.size() / 2], tempos.empty() ? 0.0 : tempos.back(),
        abertas.load(), conexoesNoAtaque, lentasFechadas, ociosasFechadas,
        static_cast<unsigned long long>(outros), static_cast<double>(rss - ocioso) / 1024.0);
    // Destroying the process object closes the port pipe, which ends the child's wait; the
    // destructor then waits for the child to exit.
    processo.reset();  // the attack ends
    // Idle client threads are closed and awaited before the manager stops, all while the lowered
    // limit still holds.
    ClientesBancada()->FecharOciosos();
    ClientesBancada()->Aguardar(120s);
    bancada.Manager.PararTodos();
  }
  ::setrlimit(RLIMIT_NOFILE, &anterior);
}

}  // namespace spoolhub
