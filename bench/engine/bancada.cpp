/*
 * Shared tools of the engine benchmarks. They make raw loopback sockets, read process memory and
 * listen-queue overflows from /proc, count jobs at a sink, and build TBancada, a TSpoolhubManager
 * listener on a free port whose log events are tallied in TContagem. TrabalhosPorSegundo and
 * AbrirOciosas drive client threads against it while the main thread serves hand-overs through
 * TLacoPrincipal::Servir. Those client threads call TMainThread::Notify when their state changes,
 * so the condition is tested again. Every engine shares the ClientesBancada registry, so one
 * scenario can wait for client threads an earlier one left running.
 */
#include "bench/engine/bancada.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/main_thread.h"
#include "engine/client_thread.h"

namespace spoolhub::bancada {

using namespace std::chrono;

// sin_port stays 0 from the zeroed struct, so the kernel picks the port and getsockname reads it
// back; the socket is closed before the listener binds that port.
int32_t PortaLivre() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Every address, as the listener binds: a port still held on another
  // loopback address (a connection of an earlier measure's clients from
  // 127.0.0.2, closing) would make its bind fail.
  a.sin_addr.s_addr = htonl(INADDR_ANY);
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
  // Up to 100 tries 10 ms apart, about one second in all, before giving up with -1.
  for (int tentativa = 0; tentativa < 100; ++tentativa) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    std::this_thread::sleep_for(10ms);  // backlog full: the listener catches up
  }
  ::close(fd);
  return -1;
}

bool Enviar(int AFd, const char* ADados, size_t ATamanho) {
  while (ATamanho > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; short sends loop
    // until every byte is out.
    const ssize_t r = ::send(AFd, ADados, ATamanho, MSG_NOSIGNAL);
    if (r <= 0) return false;
    ADados += r;
    ATamanho -= static_cast<size_t>(r);
  }
  return true;
}

long MemoriaKb(const char* ACampo) {
  std::ifstream in("/proc/self/status");
  std::string linha;
  while (std::getline(in, linha))
    if (linha.rfind(ACampo, 0) == 0) return std::stol(linha.substr(std::strlen(ACampo) + 1));
  return -1;
}

long TransbordosDeFila() {
  std::ifstream in("/proc/net/netstat");
  std::string nomes, valores;
  // The file comes in pairs of lines, names and then values, matched by position within the TcpExt
  // pair; 0 when the counter is absent.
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

long ArquivosNoSink(const std::string& AFila) {
  const char* raiz = std::getenv("SPOOLHUB_SINK_ROOT");
  if (raiz == nullptr) return -1;
  std::error_code erro;
  long total = 0;
  // A missing directory sets erro and yields no entries, so the count is 0 rather than -1.
  for (const auto& item :
       std::filesystem::directory_iterator(std::string(raiz) + "/" + AFila, erro))
    if (item.path().filename().string().starts_with("job-")) ++total;
  return total;
}

int ConectarDe(const char* AOrigem, int32_t APorta, bool ARapida) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // 200000 microseconds is the fifth of a second; on Linux SO_SNDTIMEO also bounds a blocking
  // connect.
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

void TContagem::Contar(const TEventoLog& AEvento) {
  const std::string& AMsg = AEvento.Texto;
  if (AEvento.Tipo == TTipoEvento::ClienteDesconectado) ++Desconectados;
  if (AEvento.Tipo == TTipoEvento::Enviado) ++Enviados;
  // Only messages that contain one of these words are kept, and the break stores each at most
  // once.
  for (const char* chave : {"ociosa", "lenta", "Erro", "recusada", "Faltam", "voltaram"})
    if (AMsg.find(chave) != std::string::npos) {
      Mensagens.push_back(AMsg);
      break;
    }
}

TLogEvent TLacoPrincipal::Log(TContagem& AContagem) {
  // Captures the counter by reference, so the handler must not run after the TContagem is gone.
  return [&AContagem](const TEventoLog& AEvento) { AContagem.Contar(AEvento); };
}

bool TLacoPrincipal::Servir(const std::function<bool()>& ACondicao, milliseconds ATempo) {
  // The deadline is checked only between 20 ms RunUntil slices, so a timeout can overshoot ATempo
  // by up to one slice.
  const auto prazo = steady_clock::now() + ATempo;
  while (!TMainThread::RunUntil(ACondicao, 20ms))
    if (steady_clock::now() > prazo) return false;
  return true;
}

std::shared_ptr<TClientes> ClientesBancada() {
  // A function-local static: one registry for the whole process, shared by every TBancada.
  static const auto clientes = std::make_shared<TClientes>();
  return clientes;
}

namespace {
TOpcoesEngine ComSpooler(TOpcoesEngine AOpcoes, std::shared_ptr<TSpooler> ASpooler) {
  AOpcoes.Spooler = std::move(ASpooler);
  AOpcoes.Clientes = ClientesBancada();
  return AOpcoes;
}
}  // namespace

TBancada::TBancada(TLacoPrincipal& AMain, std::shared_ptr<TSpooler> ASpooler,
                   const std::string& AImpressora, TOpcoesEngine AOpcoes)
    : Main(AMain),
      Manager(ComSpooler(std::move(AOpcoes), std::move(ASpooler))),
      Porta(PortaLivre()) {
  // The log handler is set before the server starts, so the first events are counted too.
  Manager.SetOnLog(Main.Log(Contagem));
  Manager.IniciarServidor(Porta, AImpressora);
  Main.Servir([] { return false; }, 100ms);  // lets the listener start
}

double TrabalhosPorSegundo(TLacoPrincipal& AMain, std::shared_ptr<TSpooler> ASpooler,
                           const std::string& AImpressora, int AClientes, long ATotal,
                           long& ATransbordos, long& AJobs, double* ATaxa99) {
  TBancada bancada(AMain, ASpooler, AImpressora);

  // Every client sends the same 2048-byte ticket.
  const std::string ticket(2048, 'T');
  std::atomic<long> proximo{0};
  std::atomic<int> terminados{0};
  std::mutex mutexFim;
  std::vector<steady_clock::time_point> fins;  // when each client saw its job done
  const auto inicio = steady_clock::now();
  std::vector<std::thread> clientes;
  for (int c = 0; c < AClientes; ++c)
    clientes.emplace_back([&] {
      // fetch_add hands out job numbers, so all clients together try at most ATotal jobs; a failed
      // Conectar still uses up a number.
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
  // A baseline for the system-wide counter, so only the overflows during this measure are
  // reported.
  const long overflows = TransbordosDeFila();
  // Served until every client is done: they wait for their job to be printed.
  const bool completo = AMain.Servir([&] { return terminados.load() == AClientes; }, 120s);
  const double segundos = duration<double>(steady_clock::now() - inicio).count();
  for (auto& t : clientes) t.join();
  ATransbordos = TransbordosDeFila() - overflows;
  bancada.Manager.PararTodos();
  ClientesBancada()->Aguardar(60s);  // their log handler points at this frame
  if (!completo) std::fprintf(stderr, "  (not every job was printed)\n");
  // Jobs are counted from the listener's Enviado events, not from the connections the clients
  // made.
  AJobs = bancada.Contagem.Enviados;
  if (ATaxa99 && !fins.empty()) {
    std::sort(fins.begin(), fins.end());
    // n is 99% of the finishes rounded up: 4000 finishes give (396000 + 99) / 100 = 3960, so the
    // rate is 3960 jobs over the time of the 3960th finish.
    const size_t n = (fins.size() * 99 + 99) / 100;
    *ATaxa99 = static_cast<double>(n) / duration<double>(fins[n - 1] - inicio).count();
  }
  // Over the whole served time, including the wait for the last job to be printed.
  return static_cast<double>(bancada.Contagem.Enviados) / segundos;
}

std::vector<int> AbrirOciosas(TLacoPrincipal& AMain, int32_t APorta, int ATotal) {
  std::vector<int> conexoes;
  std::atomic<bool> abertas{false};
  // Client threads already running, left by earlier scenarios, are subtracted from later counts.
  const int antes = ClientesBancada()->EmExecucao();
  std::thread abridor([&] {
    const auto prazo = steady_clock::now() + 120s;
    for (int i = 0; i < ATotal && steady_clock::now() < prazo; ++i) {
      const int fd = Conectar(APorta);
      if (fd < 0) break;
      conexoes.push_back(fd);
      // Pacing: the next connection opens only while at most four opened ones lack a client
      // thread. With none accepted, the loop stops after the fifth and waits.
      while (ClientesBancada()->EmExecucao() - antes + 4 < static_cast<int>(conexoes.size()) &&
             steady_clock::now() < prazo)
        std::this_thread::sleep_for(100us);
    }
    abertas = true;
    TMainThread::Notify();
  });
  AMain.Servir([&] { return abertas.load(); }, 300s);
  abridor.join();
  // Then waits until each opened connection has its own client thread.
  AMain.Servir(
      [&] { return ClientesBancada()->EmExecucao() - antes >= static_cast<int>(conexoes.size()); },
      60s);
  AMain.Servir([] { return false; }, 500ms);  // every "Cliente conectado" served
  return conexoes;
}

}  // namespace spoolhub::bancada
