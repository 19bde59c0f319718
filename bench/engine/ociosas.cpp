#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

namespace {

/// Context switches so far of every thread of this process but the calling
/// one: how often they woke.
long TrocasDeContexto() {
  long total = 0;
  const std::string eu = std::to_string(::gettid());
  for (const auto& tarefa : std::filesystem::directory_iterator("/proc/self/task")) {
    if (tarefa.path().filename() == eu) continue;
    std::ifstream in(tarefa.path() / "status");
    std::string linha;
    while (std::getline(in, linha))
      if (linha.starts_with("voluntary_ctxt_switches:") ||
          linha.starts_with("nonvoluntary_ctxt_switches:"))
        total += std::stol(linha.substr(linha.find(':') + 1));
  }
  return total;
}

}  // namespace

void ConexoesOciosas(int ATotal) {
  auto spooler = std::make_shared<TFakeSpooler>();
  TLacoPrincipal main;
  TBancada bancada(main, spooler, "Bench");

  const long antes = MemoriaKb("VmRSS");
  std::vector<int> conexoes;
  std::atomic<bool> abertas{false};
  // Opened on another thread while this one serves "Cliente conectado".
  std::thread abridor([&] {
    for (int i = 0; i < ATotal; ++i) {
      const int fd = Conectar(bancada.Porta);
      if (fd < 0) break;
      conexoes.push_back(fd);
      // Paced to what the listener has accepted: its queue holds only 5.
      while (ClientesBancada()->EmExecucao() + 4 < static_cast<int>(conexoes.size()))
        std::this_thread::sleep_for(100us);
    }
    abertas = true;
    TMainThread::Notify();
  });
  bancada.Main.Servir([&] { return abertas.load(); }, 300s);
  abridor.join();
  bancada.Main.Servir(
      [&] { return ClientesBancada()->EmExecucao() >= static_cast<int>(conexoes.size()); }, 60s);
  bancada.Main.Servir([] { return false; }, 500ms);  // every "Cliente conectado" served
  const long depois = MemoriaKb("VmRSS");
  // Wake-ups of every thread but this one, whose serving loop polls.
  const long trocasAntes = TrocasDeContexto();
  const auto inicioOcioso = steady_clock::now();
  bancada.Main.Servir([] { return false; }, 10s);
  const double acordadas = static_cast<double>(TrocasDeContexto() - trocasAntes) /
                           duration<double>(steady_clock::now() - inicioOcioso).count();
  // The client sockets of this benchmark live in the same process: a few
  // hundred bytes of kernel memory each, not counted in VmRSS.
  std::printf(
      "| %zu idle open connections | %.1f KB resident each (goal < 100 KB); %.1f wake-ups a "
      "second in all (goal 0) | %d client threads; wake-ups counted as context switches of the "
      "server's threads over 10 s, the main thread's serving loop left out |\n",
      conexoes.size(),
      static_cast<double>(depois - antes) * 1.024 / static_cast<double>(conexoes.size()), acordadas,
      ClientesBancada()->EmExecucao());
  for (int fd : conexoes) ::close(fd);
  ClientesBancada()->Aguardar(60s);
  bancada.Manager.PararTodos();
}

// How long one 2 KiB job for printer B takes while AOciosas connections to
// printer A's port end at the same moment (their threads all hand their last
// lines to the main thread together), against the same job with nothing else
// going on. B's job is sent once a tenth of them have ended.
void FechamentosSimultaneos(int AOciosas) {
  auto spooler = std::make_shared<TFakeSpooler>();
  spooler->GuardarDados = false;
  TLacoPrincipal main;
  TContagem contagem;
  TSpoolhubManager manager(TOpcoesEngine{.Spooler = spooler, .Clientes = ClientesBancada()});
  manager.SetOnLog(main.Log(contagem));
  const int32_t portaA = PortaLivre();
  const int32_t portaB = PortaLivre();
  manager.IniciarServidor(portaA, "A");
  manager.IniciarServidor(portaB, "B");
  main.Servir([] { return false; }, 100ms);

  // Sends one ticket to printer B; the seconds until it reached the spooler.
  auto trabalhoB = [&] {
    const uint64_t antes = spooler->TotalTrabalhos();
    const auto inicio = steady_clock::now();
    std::thread cliente([&] {
      const std::string ticket(2048, 'B');
      const int fd = Conectar(portaB);
      Enviar(fd, ticket.data(), ticket.size());
      ::close(fd);
    });
    main.Servir([&] { return spooler->TotalTrabalhos() > antes; }, 60s);
    const double segundos = duration<double>(steady_clock::now() - inicio).count();
    cliente.join();
    return segundos;
  };
  const double sozinho = trabalhoB();
  std::vector<int> conexoes = AbrirOciosas(main, portaA, AOciosas);

  constexpr int kFechadores = 8;
  std::barrier largada(kFechadores + 1);
  std::vector<std::thread> fechadores;
  for (int f = 0; f < kFechadores; ++f)
    fechadores.emplace_back([&, f] {
      largada.arrive_and_wait();
      for (size_t i = f; i < conexoes.size(); i += kFechadores) ::close(conexoes[i]);
    });
  largada.arrive_and_wait();
  const auto inicio = steady_clock::now();
  const long desconectadosAntes = contagem.Desconectados;  // B's first job
  // B's job goes out once the storm is under way, so its hand-overs queue
  // among those of the ending connections.
  main.Servir(
      [&] {
        return contagem.Desconectados - desconectadosAntes >=
               static_cast<long>(conexoes.size()) / 10;
      },
      60s);
  const double comFechamentos = trabalhoB();
  const long desconectadosNaChegada = contagem.Desconectados - desconectadosAntes;
  main.Servir(
      [&] {
        return contagem.Desconectados - desconectadosAntes >=
               static_cast<long>(conexoes.size()) + 1;
      },
      120s);
  const double todos = duration<double>(steady_clock::now() - inicio).count();
  for (auto& t : fechadores) t.join();
  std::printf(
      "| %zu idle connections to printer A closed at once, one 2 KiB job for printer B | job "
      "reached the spooler in %.1f ms (%.1f ms with nothing else going on) | all %zu connections "
      "ended in %.2f s, %ld connections had ended when B's job arrived |\n",
      conexoes.size(), comFechamentos * 1e3, sozinho * 1e3, conexoes.size(), todos,
      desconectadosNaChegada);
  manager.PararTodos();
  ClientesBancada()->Aguardar(60s);
}

// A server held to ADescritores descriptors while AOciosas idle connections
// from elsewhere (a child process) stay open; then AJobs clients send a ticket
// each. Prints how long until all of them were printed.
void OciosasSemDescritores(int ADescritores, int AOciosas, int AJobs) {
  TProcessoClientes processo([&](int32_t APorta, int ASinais, int AFim) {
    std::vector<int> ociosas;
    for (int i = 0; i < AOciosas; ++i)
      if (const int fd = Conectar(APorta); fd >= 0) ociosas.push_back(fd);
    (void)!::write(ASinais, "a", 1);
    std::vector<std::thread> jobs;
    for (int j = 0; j < AJobs; ++j)
      jobs.emplace_back([&, j] {
        const std::string ticket = "ticket " + std::to_string(j) + std::string(2000, 'T');
        const int fd = Conectar(APorta);
        if (fd >= 0) Enviar(fd, ticket.data(), ticket.size());
        ::close(fd);
      });
    for (auto& t : jobs) t.join();
    (void)!::write(ASinais, "j", 1);
    char c;
    (void)!::read(AFim, &c, 1);  // until the parent is done
    for (int fd : ociosas) ::close(fd);
  });
  rlimit anterior;
  ::getrlimit(RLIMIT_NOFILE, &anterior);
  rlimit limite = anterior;
  limite.rlim_cur = static_cast<rlim_t>(ADescritores);
  ::setrlimit(RLIMIT_NOFILE, &limite);
  auto spooler = std::make_shared<TFakeSpooler>();
  spooler->GuardarDados = false;
  TLacoPrincipal main;
  {
    TBancada bancada(main, spooler, "Bench");
    processo.Iniciar(bancada.Porta);
    std::atomic<bool> abertas{false};
    std::thread leitor([&] {
      abertas = processo.Sinal() == 'a';
      TMainThread::Notify();
    });
    main.Servir([&] { return abertas.load(); }, 300s);
    leitor.join();
    const auto inicio = steady_clock::now();
    const bool todos = main.Servir(
        [&] { return spooler->TotalTrabalhos() >= static_cast<uint64_t>(AJobs); }, 120s);
    const double segundos = duration<double>(steady_clock::now() - inicio).count();
    const int clientes = ClientesBancada()->EmExecucao();
    long fechadas = 0;
    for (const std::string& m : bancada.Contagem.Mensagens)
      fechadas += m.find("Conexão ociosa fechada pelo servidor") != std::string::npos;
    std::printf(
        "| %d idle connections open to a server held to %d descriptors, then %d clients send a "
        "2 KiB ticket each | %s %.2f s after the idle connections were open | %llu of %d "
        "printed; %ld idle connections closed by the server to make room, %d connections open "
        "at the end |\n",
        AOciosas, ADescritores, AJobs, todos ? "all printed" : "NOT all printed, gave up after",
        segundos, static_cast<unsigned long long>(spooler->TotalTrabalhos()), AJobs, fechadas,
        clientes);
    ClientesBancada()->FecharOciosos();
    ClientesBancada()->Aguardar(60s);
    bancada.Manager.PararTodos();
  }
  ::setrlimit(RLIMIT_NOFILE, &anterior);
}

}  // namespace spoolhub
