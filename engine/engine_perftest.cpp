// Throughput and memory of the forwarding engine, driven over loopback through
// real listeners. Prints a table; asserts nothing.
//
//   spoolhub_engine_bench [--cups QUEUE] [--jobs N] [--only NAME,...]
//
// Without --cups the jobs go to a fake spooler that discards them; with it
// (and CUPS_SERVER pointing at a scheduler, see scripts/bench) the jobs-per-
// second rows are also measured through CUPS on QUEUE. --only runs some of the
// measures: rate, window, idle, closing, large, burst, memory (bursts of
// hundreds of clients sending multi-MiB jobs at once), descriptors (idle
// connections against a server held to 1024 descriptors), slow (a slow-sender
// attack from three addresses against 4,096 and 16,384 descriptors, with
// tickets from other addresses).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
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
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "engine/client_thread.h"
#include "engine/fake_spooler.h"
#include "engine/job_buffer.h"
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
  std::vector<std::string> Mensagens;  // those about connections closed or refused, and errors
  TLogEvent Log() {
    return [this](const std::string& AMsg) { Contar(AMsg); };
  }
  void Contar(const std::string& AMsg) {
    if (AMsg.find("Cliente desconectado") != std::string::npos) ++Desconectados;
    if (AMsg.find("] Enviado ") != std::string::npos) ++Enviados;
    for (const char* chave : {"ociosa", "lenta", "Erro", "recusada", "Faltam", "voltaram"})
      if (AMsg.find(chave) != std::string::npos) {
        Mensagens.push_back(AMsg);
        break;
      }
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

/// One listener on a free port, made with AOpcoes, its log counted, ready to
/// take connections.
struct TBancada {
  TMain& Main;
  TContagem Contagem;
  TSpoolhubManager Manager;
  const int32_t Porta;

  TBancada(TMain& AMain, std::shared_ptr<TSpooler> ASpooler, const std::string& AImpressora,
           TOpcoesEngine AOpcoes = {})
      : Main(AMain),
        Manager(ComSpooler(std::move(AOpcoes), std::move(ASpooler))),
        Porta(PortaLivre()) {
    Manager.SetOnLog(Main.Log(Contagem));
    Manager.IniciarServidor(Porta, AImpressora);
    Main.Servir([] { return false; }, 100ms);  // lets the listener start
  }

 private:
  static TOpcoesEngine ComSpooler(TOpcoesEngine AOpcoes, std::shared_ptr<TSpooler> ASpooler) {
    AOpcoes.Spooler = std::move(ASpooler);
    return AOpcoes;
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
  TSpoolhubManager manager(TOpcoesEngine{.Spooler = spooler});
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

/// The bytes of the benchmark's jobs: byte I of job K is Byte(K, I), and its
/// first 8 bytes are K in decimal, so that the spooler can check every job.
struct TPadrao {
  static constexpr size_t N = 1048573;  // prime: no piece boundary lines up
  std::vector<unsigned char> Bytes;
  TPadrao() : Bytes(N) {
    uint64_t semente = 88172645463325252ull;
    for (auto& b : Bytes) {
      semente ^= semente << 13, semente ^= semente >> 7, semente ^= semente << 17;
      b = static_cast<unsigned char>(semente);
    }
  }
  size_t Inicio(long AJob) const { return static_cast<size_t>(AJob) * 7919 % N; }
};

/// A spooler that keeps nothing: it checks each document against TPadrao as
/// it is written and counts the intact ones by job number.
class TSpoolerConferente final : public TSpooler {
 public:
  TSpoolerConferente(const TPadrao& APadrao, uint64_t ATamanho)
      : FPadrao(APadrao), FTamanho(ATamanho) {}
  std::unique_ptr<TImpressoraSpooler> Abrir(const std::string&, TErroSpooler&) override {
    return std::make_unique<TDocumento>(*this);
  }
  std::vector<std::string> Impressoras() override { return {"Bench"}; }

  long Intactos() const {
    std::lock_guard guarda(FMutex);
    return static_cast<long>(FVistos.size());
  }
  long Finalizados() const {
    std::lock_guard guarda(FMutex);
    return FFinalizados;
  }
  long Repetidos() const {
    std::lock_guard guarda(FMutex);
    return FRepetidos;
  }

 private:
  class TDocumento final : public TImpressoraSpooler {
   public:
    explicit TDocumento(TSpoolerConferente& ASpooler) : FSpooler(ASpooler) {}
    bool IniciarDocumento(const std::string&, const std::string&) override { return true; }
    bool IniciarPagina() override { return true; }
    bool Escrever(std::span<const unsigned char> ADados, uint64_t& AEscritos) override {
      const auto& padrao = FSpooler.FPadrao;
      for (size_t i = 0; i < ADados.size();) {
        if (FPosicao < 8) {
          FCabecalho.push_back(static_cast<char>(ADados[i++]));
          if (++FPosicao == 8) FJob = std::atol(FCabecalho.c_str());
          continue;
        }
        const size_t k = (padrao.Inicio(FJob) + static_cast<size_t>(FPosicao)) % TPadrao::N;
        const size_t n = std::min(ADados.size() - i, TPadrao::N - k);
        FIntacto = FIntacto && std::memcmp(ADados.data() + i, &padrao.Bytes[k], n) == 0;
        i += n;
        FPosicao += n;
      }
      AEscritos = ADados.size();
      return true;
    }
    void FinalizarPagina() override {}
    bool FinalizarDocumento() override {
      std::lock_guard guarda(FSpooler.FMutex);
      ++FSpooler.FFinalizados;
      if (FIntacto && FPosicao == FSpooler.FTamanho && !FSpooler.FVistos.insert(FJob).second)
        ++FSpooler.FRepetidos;
      return true;
    }
    void Fechar() override {}
    TErroSpooler UltimoErro() const override { return {}; }

   private:
    TSpoolerConferente& FSpooler;
    std::string FCabecalho;
    long FJob = -1;
    uint64_t FPosicao = 0;
    bool FIntacto = true;
  };

  const TPadrao& FPadrao;
  const uint64_t FTamanho;
  mutable std::mutex FMutex;
  std::set<long> FVistos;
  long FFinalizados = 0;
  long FRepetidos = 0;
};

/// Runs clients in a child process (so that their memory and descriptors are
/// not the server's): AClientes(port, signals, end) is its whole work. It
/// writes one byte per step to signals; end reads 0 once the parent is done.
struct TProcessoClientes {
  pid_t Pid = -1;
  int Porta = -1;   // the parent writes the port here, and closes it when done
  int Sinais = -1;  // the child writes one byte per step here
  template <typename F>
  explicit TProcessoClientes(F AClientes) {
    int paraFilho[2], doFilho[2];
    if (::pipe(paraFilho) != 0 || ::pipe(doFilho) != 0) return;
    Pid = ::fork();
    if (Pid == 0) {
      ::close(paraFilho[1]);
      ::close(doFilho[0]);
      int32_t porta = 0;
      if (::read(paraFilho[0], &porta, sizeof porta) == sizeof porta)
        AClientes(porta, doFilho[1], paraFilho[0]);
      ::_exit(0);
    }
    ::close(paraFilho[0]);
    ::close(doFilho[1]);
    Porta = paraFilho[1];
    Sinais = doFilho[0];
  }
  void Iniciar(int32_t APorta) { (void)!::write(Porta, &APorta, sizeof APorta); }
  /// The next step's byte, 0 once the child is gone.
  char Sinal() {
    char c = 0;
    return ::read(Sinais, &c, 1) == 1 ? c : 0;
  }
  ~TProcessoClientes() {
    if (Pid <= 0) return;
    ::close(Porta);  // the child ends
    ::close(Sinais);
    int estado = 0;
    ::waitpid(Pid, &estado, 0);
  }
};

// ARajadas bursts, one after another, of AClientes clients each sending one job
// of ATamanho bytes, released together; every job is checked at the spooler.
// Prints how the server's resident memory grew in each burst and what it
// kept once the burst was over: the jobs together keep at most their budget
// in memory, the rest goes to their files, and a burst's memory goes back.
void MemoriaMuitosClientes(int AClientes, uint64_t ATamanho, int ARajadas = 1) {
  static const TPadrao padrao;
  int base = 0;  // job numbers of this burst: base + client
  const auto clientes = [&](int32_t APorta, int ASinais, int) {
    std::vector<int> fds(static_cast<size_t>(AClientes), -1);
    std::barrier largada(AClientes);
    std::vector<std::thread> threads;
    for (int c = 0; c < AClientes; ++c)
      threads.emplace_back([&, c] {
        const int fd = Conectar(APorta);
        fds[static_cast<size_t>(c)] = fd;
        largada.arrive_and_wait();
        if (fd < 0) return;
        const int job = base + c;
        char cabecalho[16];
        std::snprintf(cabecalho, sizeof cabecalho, "%08d", job);
        Enviar(fd, cabecalho, 8);
        for (uint64_t posicao = 8; posicao < ATamanho;) {
          const size_t k = (padrao.Inicio(job) + static_cast<size_t>(posicao)) % TPadrao::N;
          const size_t n = static_cast<size_t>(
              std::min<uint64_t>({ATamanho - posicao, TPadrao::N - k, 64 * 1024}));
          if (!Enviar(fd, reinterpret_cast<const char*>(&padrao.Bytes[k]), n)) break;
          posicao += n;
        }
        ::close(fd);
      });
    for (auto& t : threads) t.join();
    (void)!::write(ASinais, "f", 1);
  };
  TMain main(TModoMain::Servico);
  // The program's budget, shared to be watched.
  auto orcamento = std::make_shared<TOrcamentoMemoria>(ORCAMENTO_MEMORIA_PADRAO);
  auto spooler = std::make_shared<TSpoolerConferente>(padrao, ATamanho);
  TBancada bancada(main, spooler, "Bench", {.OrcamentoMemoria = orcamento});
  AguardarClientes(10s);
  const long ocioso = MemoriaKb("VmRSS");
  for (int rajada = 1; rajada <= ARajadas; ++rajada) {
    const long finalizadosAntes = spooler->Finalizados();
    const long intactosAntes = spooler->Intactos();
    base = (rajada - 1) * AClientes;
    TProcessoClientes processo(clientes);
    ZerarPico();
    const auto inicio = steady_clock::now();
    processo.Iniciar(bancada.Porta);
    long rssMaximo = ocioso;
    size_t orcamentoMaximo = 0;
    const bool todos = main.Servir(
        [&] {
          rssMaximo = std::max(rssMaximo, MemoriaKb("VmRSS"));
          orcamentoMaximo = std::max(orcamentoMaximo, orcamento->EmUso());
          return spooler->Finalizados() - finalizadosAntes >= AClientes;
        },
        600s);
    const double segundos = duration<double>(steady_clock::now() - inicio).count();
    const long pico = MemoriaKb("VmHWM");
    processo.Sinal();
    main.Servir([] { return ClientesEmExecucao() == 0; }, 60s);
    const long depois = MemoriaKb("VmRSS");
    std::printf(
        "| burst %d of %d: %d clients each sending a %.0f MiB job at once (checking fake "
        "spooler) | %s in %.1f s; resident memory +%.0f MiB over idle at its peak (VmHWM; goal "
        "<= 128 MiB), +%.0f MiB once the burst was over | %ld of %d jobs arrived intact, %ld "
        "twice; job memory in use peaked at %.0f of %.0f MiB (the budget), the rest went to "
        "temporary files |\n",
        rajada, ARajadas, AClientes, static_cast<double>(ATamanho) / 1048576.0,
        todos ? "all handed over" : "NOT all", segundos,
        static_cast<double>(pico - ocioso) / 1024.0, static_cast<double>(depois - ocioso) / 1024.0,
        spooler->Intactos() - intactosAntes, AClientes, spooler->Repetidos(),
        static_cast<double>(orcamentoMaximo) / 1048576.0,
        static_cast<double>(orcamento->Total()) / 1048576.0);
    (void)rssMaximo;
  }
  bancada.Manager.PararTodos();
  AguardarClientes(60s);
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
  TMain main(TModoMain::Servico);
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
    const int clientes = ClientesEmExecucao();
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
    FecharClientesOciosos();
    AguardarClientes(60s);
    bancada.Manager.PararTodos();
  }
  ::setrlimit(RLIMIT_NOFILE, &anterior);
}

// A connection to APorta on 127.0.0.1 from AOrigem (an address of 127/8),
// given up after a fifth of a second when ARapida (as the kernel's own
// retries otherwise decide); -1 on failure.
int ConectarDe(const char* AOrigem, int32_t APorta, bool ARapida) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const timeval prazo{0, 200000};
  if (ARapida) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &prazo, sizeof prazo);
  sockaddr_in origem{};
  origem.sin_family = AF_INET;
  ::inet_pton(AF_INET, AOrigem, &origem.sin_addr);
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_port = htons(static_cast<uint16_t>(APorta));
  destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&origem), sizeof origem) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&destino), sizeof destino) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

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
    for (int i = 0; i < APorEndereco && steady_clock::now() < prazoAbertura; ++i)
      for (size_t e = 0; e < origens.size(); ++e) {
        const int fd = ConectarDe(origens[e].c_str(), APorta, true);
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
          if (lenta.Fd >= 0 && ::send(lenta.Fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) continue;
          if (lenta.Fd >= 0) ::close(lenta.Fd);
          lenta.Fd =
              reabertas++ < 300 ? ConectarDe(origens[lenta.Origem].c_str(), APorta, true) : -1;
        }
        std::this_thread::sleep_until(proxima);
      }
    });
    // Past the first measure of their speed.
    std::this_thread::sleep_for(3s);
    long abertas = 0;
    for (const TLenta& lenta : lentas) abertas += lenta.Fd >= 0;
    (void)!::write(ASinais, &abertas, sizeof abertas);
    std::barrier largada(AHonestos + 1);
    std::vector<std::thread> honestos;
    for (int j = 0; j < AHonestos; ++j)
      honestos.emplace_back([&, j] {
        std::string ticket = "honesto " + std::to_string(j) + " ";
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
    fim = true;
    gotejar.join();
    for (const TLenta& lenta : lentas)
      if (lenta.Fd >= 0) ::close(lenta.Fd);
  });
  rlimit anterior;
  ::getrlimit(RLIMIT_NOFILE, &anterior);
  rlimit limite = anterior;
  limite.rlim_cur = static_cast<rlim_t>(ADescritores);
  ::setrlimit(RLIMIT_NOFILE, &limite);
  auto spooler = std::make_shared<TFakeSpooler>();  // keeps the tickets, to find their tags
  TMain main(TModoMain::Servico);
  {
    TBancada bancada(main, spooler, "Bench");
    const long ocioso = MemoriaKb("VmRSS");
    processo->Iniciar(bancada.Porta);
    std::atomic<long> abertas{-1};
    std::atomic<bool> largados{false};
    std::thread leitor([&] {
      long n = 0;
      abertas = ::read(processo->Sinais, &n, sizeof n) == sizeof n ? n : 0;
      largados = processo->Sinal() == 'h';
      TMainThread::Notify();
    });
    main.Servir([&] { return largados.load(); }, 300s);
    const auto inicio = steady_clock::now();
    const int conexoesNoAtaque = ClientesEmExecucao();
    std::map<std::string, double> atrasos;  // tag -> seconds after the release
    uint64_t vistos = 0;
    main.Servir(
        [&] {
          if (spooler->TotalTrabalhos() == vistos) return false;
          vistos = spooler->TotalTrabalhos();
          for (const auto& trabalho : spooler->Trabalhos()) {
            const std::string dados(
                trabalho.Dados.begin(),
                trabalho.Dados.begin() +
                    static_cast<std::ptrdiff_t>(std::min<size_t>(trabalho.Dados.size(), 12)));
            if (!dados.starts_with("honesto ")) continue;
            atrasos.try_emplace(dados.substr(0, dados.find(' ', 8)),
                                duration<double>(steady_clock::now() - inicio).count());
          }
          return atrasos.size() >= static_cast<size_t>(AHonestos);
        },
        120s);
    leitor.join();
    std::vector<double> tempos;
    for (const auto& [tag, tempo] : atrasos) tempos.push_back(tempo);
    std::sort(tempos.begin(), tempos.end());
    long lentasFechadas = 0, ociosasFechadas = 0;
    for (const std::string& m : bancada.Contagem.Mensagens) {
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
        "the server to make room; resident memory +%.0f MiB over idle |\n",
        AEnderecos, APorEndereco, ADescritores, AHonestos, tempos.size(), AHonestos,
        tempos.empty() ? 0.0 : tempos[tempos.size() / 2], tempos.empty() ? 0.0 : tempos.back(),
        abertas.load(), conexoesNoAtaque, lentasFechadas, ociosasFechadas,
        static_cast<double>(rss - ocioso) / 1024.0);
    processo.reset();  // the attack ends
    FecharClientesOciosos();
    AguardarClientes(120s);
    bancada.Manager.PararTodos();
  }
  ::setrlimit(RLIMIT_NOFILE, &anterior);
}

int Principal(int argc, char** argv) {
  std::string fila;
  std::string medidas = "rate,window,idle,closing,large,burst,memory,descriptors,slow";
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
  if (medir("memory")) {
    MemoriaMuitosClientes(300, 2ull * 1024 * 1024, 5);
    MemoriaMuitosClientes(300, 5ull * 1024 * 1024);
  }
  if (medir("descriptors")) OciosasSemDescritores(1024, 1500, 20);
  if (medir("slow"))
    for (int descritores : {4096, 16384}) AtaqueLento(descritores, 3, 4500, 25);
  return 0;
}

}  // namespace
}  // namespace spoolhub

int main(int argc, char** argv) { return spoolhub::Principal(argc, argv); }
