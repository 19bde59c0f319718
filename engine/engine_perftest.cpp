// Throughput and memory of the forwarding engine, driven over loopback through
// real listeners. Prints a table; asserts nothing.
//
//   spoolhub_engine_bench [--cups QUEUE] [--jobs N] [--only NAME,...]
//
// Without --cups the jobs go to a fake spooler that discards them; with it
// (and CUPS_SERVER pointing at a scheduler, see scripts/bench) the jobs-per-
// second rows are also measured through CUPS on QUEUE. --only runs some of the
// measures: rate, window, idle, closing, large, burst.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "engine/client_thread.h"
#include "engine/fake_spooler.h"
#include "engine/spoolhub_manager.h"
#include "ui/fake_principal_view.h"
#include "ui/principal.h"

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
    return [this](const std::string& AMsg) { Contar(AMsg); };
  }
  void Contar(const std::string& AMsg) {
    if (AMsg.find("Cliente desconectado") != std::string::npos) ++Desconectados;
    if (AMsg.find("] Enviado ") != std::string::npos) ++Enviados;
  }
};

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

/// How the main thread serves the hand-overs: as the service does (RunUntil)
/// or as the window does (its event loop woken by the hand-over's hook, each
/// log line appended by the window's own AdicionarLog to an in-memory view).
enum class TModoMain { Servico, Janela };

class TMain {
 public:
  explicit TMain(TModoMain AModo) : FModo(AModo) {
    if (FModo != TModoMain::Janela) return;
    FView = std::make_unique<TFakePrincipalView>();
    FForm = std::make_unique<TfrmPrincipal>(*FView, FConfig);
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
  ~TMain() {
    if (FModo == TModoMain::Janela) TMainThread::SetWakeHook({});
  }

  /// Where the listener's log goes: counted, and in the window also appended.
  TLogEvent Log(TContagem& AContagem) {
    return [this, &AContagem](const std::string& AMsg) {
      AContagem.Contar(AMsg);
      if (FForm) FForm->AdicionarLog(AMsg);
    };
  }

  bool Servir(const std::function<bool()>& ACondicao, milliseconds ATempo) {
    if (FModo == TModoMain::Janela) return FLaco.Rodar(ACondicao, ATempo);
    const auto prazo = steady_clock::now() + ATempo;
    while (!TMainThread::RunUntil(ACondicao, 20ms))
      if (steady_clock::now() > prazo) return false;
    return true;
  }

  /// Calls of Drain the hook posted (window only).
  long DrenosPostados() const { return FLaco.Postadas; }
  size_t LinhasLog() const { return FView ? FView->Log.size() : 0; }

 private:
  TModoMain FModo;
  TLacoEventos FLaco;
  std::atomic<bool> FDrainPostado{false};
  TConfigManager FConfig{"/nonexistent/spoolhub.ini"};  // never loaded
  std::unique_ptr<TFakePrincipalView> FView;
  std::unique_ptr<TfrmPrincipal> FForm;
};

bool Servir(const std::function<bool()>& ACondicao, milliseconds ATempo) {
  return TMain(TModoMain::Servico).Servir(ACondicao, ATempo);
}

/// One listener on a free port, its log counted, ready to take connections.
struct TBancada {
  TMain& Main;
  TContagem Contagem;
  TSpoolhubManager Manager;
  const int32_t Porta;

  TBancada(TMain& AMain, std::shared_ptr<TSpooler> ASpooler, const std::string& AImpressora)
      : Main(AMain), Manager(std::move(ASpooler)), Porta(PortaLivre()) {
    Manager.SetOnLog(Main.Log(Contagem));
    Manager.IniciarServidor(Porta, AImpressora);
    Main.Servir([] { return false; }, 100ms);  // lets the listener start
  }
};

// Jobs per second with AClientes concurrent clients, each sending 2 KiB
// tickets on fresh connections until ATotal jobs were sent. ATaxa99, if given,
// receives the rate up to the moment 99% of the jobs were done: a connection
// whose opening was dropped by a full listen queue waits a second for the
// kernel's retry, and one such straggler otherwise sets the whole figure.
/// Jobs stored so far by the private scheduler's sink for AFila
/// (SPOOLHUB_SINK_ROOT/AFila, set by tests/cups/with-private-cups); -1 without it.
long ArquivosNoSink(const std::string& AFila) {
  const char* raiz = std::getenv("SPOOLHUB_SINK_ROOT");
  if (raiz == nullptr) return -1;
  std::error_code erro;
  long total = 0;
  for (const auto& item :
       std::filesystem::directory_iterator(std::string(raiz) + "/" + AFila, erro))
    if (item.path().filename().string().starts_with("job-")) ++total;
  return total;
}

double TrabalhosPorSegundo(TMain& AMain, std::shared_ptr<TSpooler> ASpooler,
                           const std::string& AImpressora, int AClientes, long ATotal,
                           long& ATransbordos, long& AJobs, double* ATaxa99 = nullptr) {
  TBancada bancada(AMain, ASpooler, AImpressora);

  const std::string ticket(2048, 'T');
  std::atomic<long> proximo{0};
  std::atomic<int> terminados{0};
  std::mutex mutexFim;
  std::vector<steady_clock::time_point> fins;  // when each client saw its job done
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
        std::lock_guard lock(mutexFim);
        fins.push_back(steady_clock::now());
      }
      ++terminados;
      TMainThread::Notify();
    });
  const long overflows = TransbordosDeFila();
  // Served until every client is done: they wait for their job to be printed.
  const bool completo = AMain.Servir([&] { return terminados.load() == AClientes; }, 120s);
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  for (auto& t : clientes) t.join();
  ATransbordos = TransbordosDeFila() - overflows;
  bancada.Manager.PararTodos();
  AguardarClientes(60s);  // their log handler points at this frame
  if (!completo) std::fprintf(stderr, "  (not every job was printed)\n");
  AJobs = bancada.Contagem.Enviados;
  if (ATaxa99 && !fins.empty()) {
    std::sort(fins.begin(), fins.end());
    const size_t n = (fins.size() * 99 + 99) / 100;
    *ATaxa99 = static_cast<double>(n) / duration<double>(fins[n - 1] - inicio).count();
  }
  return static_cast<double>(bancada.Contagem.Enviados) / segundos;
}

// The same 2 KiB tickets served the service's way and the window's way.
void JanelaContraServico(const std::shared_ptr<TSpooler>& ASpooler, long ATotal) {
  // A first round in a process runs slower (new thread stacks, a listen queue
  // that overflows more): one round unmeasured, so the two ways start equal.
  {
    TMain aquecimento(TModoMain::Servico);
    long transbordos = 0, jobs = 0;
    TrabalhosPorSegundo(aquecimento, ASpooler, "Bench", 16, ATotal, transbordos, jobs);
  }
  for (int clientes : {16, 256}) {
    double taxas[2], taxas99[2] = {0, 0};
    long transbordos[2] = {0, 0};
    long drenos = 0, linhas = 0, jobs = 0;
    for (TModoMain modo : {TModoMain::Servico, TModoMain::Janela}) {
      TMain main(modo);
      const int m = static_cast<int>(modo);
      taxas[m] = TrabalhosPorSegundo(main, ASpooler, "Bench", clientes, ATotal, transbordos[m],
                                     jobs, &taxas99[m]);
      drenos = main.DrenosPostados();
      linhas = static_cast<long>(main.LinhasLog());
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

// AClientes clients released together on a barrier, each sending one small
// job with its own tag; the tags are checked at the spooler.
void ClientesSimultaneos(int AClientes) {
  auto spooler = std::make_shared<TFakeSpooler>();  // keeps each job's bytes
  TMain main(TModoMain::Servico);
  TBancada bancada(main, spooler, "Bench");

  std::barrier largada(AClientes + 1);
  std::atomic<int> terminados{0};
  std::vector<std::thread> clientes;
  for (int c = 0; c < AClientes; ++c)
    clientes.emplace_back([&, c] {
      char marca[32];
      std::snprintf(marca, sizeof marca, "JOB-%05d\n", c);
      std::string job = marca;
      job.resize(200, '.');
      largada.arrive_and_wait();
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      // Bounded: a connection the listener never takes gives up.
      timeval limite{20, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(bancada.Porta));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
          Enviar(fd, job.data(), job.size())) {
        ::shutdown(fd, SHUT_WR);
        char b;
        while (::recv(fd, &b, 1, 0) > 0) {
        }
      }
      ::close(fd);
      ++terminados;
      TMainThread::Notify();
    });
  const long overflows = TransbordosDeFila();
  largada.arrive_and_wait();
  const auto inicio = steady_clock::now();
  // Tested at least every 20 ms: a finer clock than that is not claimed.
  const bool todos = main.Servir(
      [&] { return spooler->TotalTrabalhos() >= static_cast<uint64_t>(AClientes); }, 60s);
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  main.Servir([&] { return terminados.load() == AClientes; }, 60s);
  for (auto& t : clientes) t.join();
  bancada.Manager.PararTodos();
  AguardarClientes(60s);

  std::map<std::string, int> vistas;
  long estranhos = 0;
  for (const auto& trabalho : spooler->Trabalhos()) {
    const std::string dados(trabalho.Dados.begin(), trabalho.Dados.end());
    if (dados.size() != 200 || dados.compare(0, 4, "JOB-") != 0)
      ++estranhos;
    else
      ++vistas[dados.substr(0, 9)];
  }
  long duplicados = 0;
  for (const auto& [marca, vezes] : vistas) duplicados += vezes - 1;
  std::printf(
      "| %d clients connecting at once, one tagged 200-byte job each | %s %.2f s | %zu of %d "
      "tags arrived, %ld twice or more, %ld malformed jobs, %ld listen-queue overflows; a client "
      "gives up a connect after 20 s |\n",
      AClientes, todos ? "all delivered in" : "NOT all delivered, gave up after", segundos,
      vistas.size(), AClientes, duplicados, estranhos, TransbordosDeFila() - overflows);
}

void GrandeTrabalho(uint64_t ABytes) {
  auto spooler = std::make_shared<TFakeSpooler>();
  spooler->GuardarDados = false;  // counts the bytes only
  TMain main(TModoMain::Servico);
  TBancada bancada(main, spooler, "Bench");

  const long antes = MemoriaKb("VmRSS");
  ZerarPico();
  const auto inicio = steady_clock::now();
  std::atomic<bool> parou{false};
  std::thread cliente([&] {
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
        return bancada.Contagem.Desconectados >= 1;
      },
      300s);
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

// Opens ATotal connections to APorta and keeps them idle, paced to what the
// listener accepts (its queue holds only 5); serves the main thread meanwhile.
std::vector<int> AbrirOciosas(TMain& AMain, int32_t APorta, int ATotal) {
  std::vector<int> conexoes;
  std::atomic<bool> abertas{false};
  const int antes = ClientesEmExecucao();
  std::thread abridor([&] {
    const auto prazo = steady_clock::now() + 120s;
    for (int i = 0; i < ATotal && steady_clock::now() < prazo; ++i) {
      const int fd = Conectar(APorta);
      if (fd < 0) break;
      conexoes.push_back(fd);
      while (ClientesEmExecucao() - antes + 4 < static_cast<int>(conexoes.size()) &&
             steady_clock::now() < prazo)
        std::this_thread::sleep_for(100us);
    }
    abertas = true;
    TMainThread::Notify();
  });
  AMain.Servir([&] { return abertas.load(); }, 300s);
  abridor.join();
  AMain.Servir([&] { return ClientesEmExecucao() - antes >= static_cast<int>(conexoes.size()); },
               60s);
  AMain.Servir([] { return false; }, 500ms);  // every "Cliente conectado" served
  return conexoes;
}

// How long one 2 KiB job for printer B takes while AOciosas connections to
// printer A's port end at the same moment (their threads all hand their last
// lines to the main thread together), against the same job with nothing else
// going on. B's job is sent once a tenth of them have ended.
void FechamentosSimultaneos(int AOciosas) {
  auto spooler = std::make_shared<TFakeSpooler>();
  spooler->GuardarDados = false;
  TMain main(TModoMain::Servico);
  TContagem contagem;
  TSpoolhubManager manager(spooler);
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
  AguardarClientes(60s);
}

void ConexoesOciosas(int ATotal) {
  auto spooler = std::make_shared<TFakeSpooler>();
  TMain main(TModoMain::Servico);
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
  std::string medidas = "rate,window,idle,closing,large,burst";
  long total = 4000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--cups") == 0) fila = argv[i + 1];
    if (std::strcmp(argv[i], "--jobs") == 0) total = std::stol(argv[i + 1]);
    if (std::strcmp(argv[i], "--only") == 0) medidas = argv[i + 1];
  }
  std::istringstream lista(medidas);
  std::vector<std::string> escolhidas;
  for (std::string nome; std::getline(lista, nome, ',');) escolhidas.push_back(nome);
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
  long transbordos = 0, jobs = 0;
  TMain servico(TModoMain::Servico);
  if (medir("rate")) {
    for (int clientes : {1, 16, 256}) {
      const double taxa =
          TrabalhosPorSegundo(servico, descarte, "Bench", clientes, total, transbordos, jobs);
      std::printf(
          "| 2 KiB tickets, %d concurrent clients, discarding fake spooler | %.0f jobs/s | %ld "
          "jobs, %ld listen-queue overflows |\n",
          clientes, taxa, jobs, transbordos);
    }
    if (!fila.empty()) {
      const long totalCups = std::min<long>(total, 600);
      for (int clientes : {1, 16, 256}) {
        // Counted where they land: the sink behind the queue, not the hand-over.
        const long antes = ArquivosNoSink(fila);
        const auto inicio = steady_clock::now();
        TrabalhosPorSegundo(servico, SpoolerSistema(), fila, clientes, totalCups, transbordos,
                            jobs);
        long chegados = ArquivosNoSink(fila) - antes;
        while (antes >= 0 && chegados < jobs && steady_clock::now() < inicio + 120s) {
          std::this_thread::sleep_for(10ms);
          chegados = ArquivosNoSink(fila) - antes;
        }
        const double segundos = duration<double>(steady_clock::now() - inicio).count();
        std::printf(
            "| 2 KiB tickets, %d concurrent clients, CUPS queue %s | %.0f jobs/s arrived at the "
            "sink | %ld of %ld jobs handed over arrived, %ld listen-queue overflows |\n",
            clientes, fila.c_str(), static_cast<double>(chegados) / segundos, chegados, jobs,
            transbordos);
      }
    }
  }
  if (medir("window")) JanelaContraServico(descarte, std::min<long>(total, 2000));
  if (medir("idle")) ConexoesOciosas(2000);
  if (medir("closing")) FechamentosSimultaneos(5000);
  // After the measures of resident memory per connection: the memory this
  // job frees goes back to the system only bit by bit.
  if (medir("large")) GrandeTrabalho(2ull * 1024 * 1024 * 1024);
  // Last: clients that gave up on a full listen queue may leave connections
  // behind that end only later.
  if (medir("burst")) ClientesSimultaneos(1000);
  return 0;
}

}  // namespace
}  // namespace spoolhub

int main(int argc, char** argv) { return spoolhub::Principal(argc, argv); }
