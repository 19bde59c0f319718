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

// AClientes clients released together on a barrier, each sending one small
// job with its own tag; the tags are checked at the spooler.
void ClientesSimultaneos(int AClientes) {
  auto spooler = std::make_shared<TFakeSpooler>();  // keeps each job's bytes
  TLacoPrincipal main;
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
  ClientesBancada()->Aguardar(60s);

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

namespace {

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

}  // namespace

// ARajadas bursts, one after another, of AClientes clients each sending one job
// of ATamanho bytes, released together; every job is checked at the spooler.
// Prints how the server's resident memory grew in each burst and what it
// kept once the burst was over: the jobs together keep at most their budget
// in memory, the rest goes to their files, and a burst's memory goes back.
void MemoriaMuitosClientes(int AClientes, uint64_t ATamanho, int ARajadas) {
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
  TLacoPrincipal main;
  // The program's budget, shared to be watched.
  auto orcamento = std::make_shared<TOrcamentoMemoria>(ORCAMENTO_MEMORIA_PADRAO);
  auto spooler = std::make_shared<TSpoolerConferente>(padrao, ATamanho);
  TBancada bancada(main, spooler, "Bench", {.OrcamentoMemoria = orcamento});
  ClientesBancada()->Aguardar(10s);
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
    main.Servir([] { return ClientesBancada()->EmExecucao() == 0; }, 60s);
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
  ClientesBancada()->Aguardar(60s);
}

}  // namespace spoolhub
