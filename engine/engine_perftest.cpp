// Throughput and memory of the forwarding engine, driven over loopback through
// real listeners. Prints a table; asserts nothing.
//
//   spoolhub_engine_bench [--cups QUEUE] [--jobs N]
//
// Without --cups the jobs go to a fake spooler that discards them; with it
// (and CUPS_SERVER pointing at a scheduler, see scripts/bench) the jobs-per-
// second rows are also measured through CUPS on QUEUE.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/client_thread.h"
#include "engine/fake_spooler.h"
#include "engine/main_thread.h"
#include "engine/spoolhub_manager.h"

namespace spoolhub {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

int32_t PortaLivre() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

int Conectar(int32_t APorta) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(APorta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int tentativa = 0; tentativa < 100; ++tentativa) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    std::this_thread::sleep_for(10ms);  // backlog full: the listener catches up
  }
  ::close(fd);
  return -1;
}

bool Enviar(int AFd, const char* ADados, size_t ATamanho) {
  while (ATamanho > 0) {
    const ssize_t r = ::send(AFd, ADados, ATamanho, MSG_NOSIGNAL);
    if (r <= 0) return false;
    ADados += r;
    ATamanho -= static_cast<size_t>(r);
  }
  return true;
}

// Resident memory of this process in KiB: current ("VmRSS") or peak ("VmHWM").
long MemoriaKb(const char* ACampo) {
  std::ifstream in("/proc/self/status");
  std::string linha;
  while (std::getline(in, linha))
    if (linha.rfind(ACampo, 0) == 0) return std::stol(linha.substr(std::strlen(ACampo) + 1));
  return -1;
}

// Connections the kernel refused because a listen queue was full (system-wide).
long TransbordosDeFila() {
  std::ifstream in("/proc/net/netstat");
  std::string nomes, valores;
  while (std::getline(in, nomes) && std::getline(in, valores)) {
    if (nomes.rfind("TcpExt:", 0) != 0) continue;
    std::istringstream n(nomes), v(valores);
    std::string nome, valor;
    while (n >> nome && v >> valor)
      if (nome == "ListenOverflows") return std::stol(valor);
  }
  return 0;
}

void ZerarPico() { std::ofstream("/proc/self/clear_refs") << "5"; }

/// Counts finished connections as the window would see them: every message
/// crosses to the main thread.
struct TContagem {
  long Desconectados = 0;
  long Enviados = 0;
  TLogEvent Log() {
    return [this](const std::string& AMsg) {
      if (AMsg.find("Cliente desconectado") != std::string::npos) ++Desconectados;
      if (AMsg.find("] Enviado ") != std::string::npos) ++Enviados;
    };
  }
};

bool Servir(const std::function<bool()>& ACondicao, milliseconds ATempo) {
  const auto prazo = steady_clock::now() + ATempo;
  while (!TMainThread::RunUntil(ACondicao, 20ms))
    if (steady_clock::now() > prazo) return false;
  return true;
}

/// One listener on a free port, its log counted, ready to take connections.
struct TBancada {
  TContagem Contagem;
  TSpoolhubManager Manager;
  const int32_t Porta;

  TBancada(std::shared_ptr<TSpooler> ASpooler, const std::string& AImpressora)
      : Manager(std::move(ASpooler)), Porta(PortaLivre()) {
    Manager.SetOnLog(Contagem.Log());
    Manager.IniciarServidor(Porta, AImpressora);
    Servir([] { return false; }, 100ms);  // lets the listener start
  }
};

// Jobs per second with AClientes concurrent clients, each sending 2 KiB
// tickets on fresh connections until ATotal jobs were sent.
double TrabalhosPorSegundo(std::shared_ptr<TSpooler> ASpooler, const std::string& AImpressora,
                           int AClientes, long ATotal, long& ATransbordos, long& AJobs) {
  TBancada bancada(ASpooler, AImpressora);

  const std::string ticket(2048, 'T');
  std::atomic<long> proximo{0};
  std::atomic<int> terminados{0};
  const auto inicio = steady_clock::now();
  std::vector<std::thread> clientes;
  for (int c = 0; c < AClientes; ++c)
    clientes.emplace_back([&] {
      while (proximo.fetch_add(1) < ATotal && steady_clock::now() < inicio + 30s) {
        const int fd = Conectar(bancada.Porta);
        if (fd < 0) continue;
        Enviar(fd, ticket.data(), ticket.size());
        // Half-close and wait for the program to close: it does so once the
        // job is with the spooler, so each client has one job in flight.
        ::shutdown(fd, SHUT_WR);
        char c;
        while (::recv(fd, &c, 1, 0) > 0) {
        }
        ::close(fd);
      }
      ++terminados;
      TMainThread::Notify();
    });
  const long overflows = TransbordosDeFila();
  // Served until every client is done: they wait for their job to be printed.
  const bool completo = Servir([&] { return terminados.load() == AClientes; }, 120s);
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  for (auto& t : clientes) t.join();
  ATransbordos = TransbordosDeFila() - overflows;
  bancada.Manager.PararTodos();
  AguardarClientes(60s);  // their log handler points at this frame
  if (!completo) std::fprintf(stderr, "  (not every job was printed)\n");
  AJobs = bancada.Contagem.Enviados;
  return static_cast<double>(bancada.Contagem.Enviados) / segundos;
}

void GrandeTrabalho(uint64_t ABytes) {
  auto spooler = std::make_shared<TFakeSpooler>();
  spooler->GuardarDados = false;
  spooler->RegistrarChamadas = false;
  TBancada bancada(spooler, "Bench");

  const long antes = MemoriaKb("VmRSS");
  ZerarPico();
  const auto inicio = steady_clock::now();
  std::thread cliente([&] {
    std::vector<char> bloco(64 * 1024, 'x');
    const int fd = Conectar(bancada.Porta);
    for (uint64_t enviado = 0; enviado < ABytes; enviado += bloco.size())
      Enviar(fd, bloco.data(), bloco.size());
    ::close(fd);
  });
  Servir([&] { return bancada.Contagem.Desconectados >= 1; }, 600s);
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  cliente.join();
  const long pico = MemoriaKb("VmHWM");
  bancada.Manager.PararTodos();
  const double mib = static_cast<double>(ABytes) / (1024.0 * 1024.0);
  const double picoMib = static_cast<double>(pico - antes) / 1024.0;
  std::printf(
      "| one %.0f MiB job (fake spooler) | %.0f MB/s | peak +%.0f MiB resident (goal <= %.0f MiB) "
      "|\n",
      mib, static_cast<double>(ABytes) / 1e6 / segundos, picoMib,
      1.3 * mib + 20.0 * 1e6 / 1048576.0);
}

void ConexoesOciosas(int ATotal) {
  auto spooler = std::make_shared<TFakeSpooler>();
  TBancada bancada(spooler, "Bench");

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
      while (ClientesEmExecucao() + 4 < static_cast<int>(conexoes.size()))
        std::this_thread::sleep_for(100us);
    }
    abertas = true;
    TMainThread::Notify();
  });
  Servir([&] { return abertas.load(); }, 300s);
  abridor.join();
  Servir([&] { return ClientesEmExecucao() >= static_cast<int>(conexoes.size()); }, 60s);
  Servir([] { return false; }, 500ms);  // every "Cliente conectado" served
  const long depois = MemoriaKb("VmRSS");
  // The client sockets of this benchmark live in the same process: a few
  // hundred bytes of kernel memory each, not counted in VmRSS.
  std::printf(
      "| %zu idle open connections | %.1f KB resident each (goal < 100 KB) | %d client threads |\n",
      conexoes.size(),
      static_cast<double>(depois - antes) * 1.024 / static_cast<double>(conexoes.size()),
      ClientesEmExecucao());
  for (int fd : conexoes) ::close(fd);
  AguardarClientes(60s);
  bancada.Manager.PararTodos();
}

int Principal(int argc, char** argv) {
  std::string fila;
  long total = 4000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--cups") == 0) fila = argv[i + 1];
    if (std::strcmp(argv[i], "--jobs") == 0) total = std::stol(argv[i + 1]);
  }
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
  long transbordos = 0, jobs = 0;
  for (int clientes : {1, 16, 256}) {
    const double taxa = TrabalhosPorSegundo(descarte, "Bench", clientes, total, transbordos, jobs);
    std::printf(
        "| 2 KiB tickets, %d concurrent clients, discarding fake spooler | %.0f jobs/s | %ld jobs, "
        "%ld listen-queue overflows |\n",
        clientes, taxa, jobs, transbordos);
  }
  if (!fila.empty()) {
    const long totalCups = std::min<long>(total, 600);
    for (int clientes : {1, 16, 256}) {
      const double taxa =
          TrabalhosPorSegundo(SpoolerSistema(), fila, clientes, totalCups, transbordos, jobs);
      std::printf(
          "| 2 KiB tickets, %d concurrent clients, CUPS queue %s | %.0f jobs/s | %ld jobs, %ld "
          "listen-queue overflows |\n",
          clientes, fila.c_str(), taxa, jobs, transbordos);
    }
  }
  std::fflush(stdout);
  GrandeTrabalho(256ull * 1024 * 1024);
  std::fflush(stdout);
  ConexoesOciosas(2000);
  return 0;
}

}  // namespace
}  // namespace spoolhub

int main(int argc, char** argv) { return spoolhub::Principal(argc, argv); }
