#include "engine/client_thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "engine/main_thread.h"
#include "engine/printer_locks.h"

namespace spoolhub {
namespace {

constexpr size_t TAMANHO_RECEPCAO = 4096;
constexpr int PERIODO_ESPERA_MS = 2000;

/// The count of client threads. Never destroyed: the program may end while
/// some still run.
struct TClientes {
  std::mutex Mutex;
  std::condition_variable Fim;
  int Total = 0;
};

TClientes& Clientes() {
  static auto* clientes = new TClientes;
  return *clientes;
}

std::atomic<uint64_t> TamanhoMaximo{std::numeric_limits<uint64_t>::max()};

/// Runs a step of the clean-up when it goes out of scope, on every way out.
template <typename F>
class TAoSair {
 public:
  explicit TAoSair(F AAcao) : FAcao(std::move(AAcao)) {}
  ~TAoSair() {
    try {
      FAcao();
    } catch (...) {
      // Clean-up goes on; a log line that could not be made is lost.
    }
  }
  TAoSair(const TAoSair&) = delete;
  TAoSair& operator=(const TAoSair&) = delete;

 private:
  F FAcao;
};

/// The bytes of one job as they arrive. Grows geometrically through realloc,
/// which for large blocks moves pages instead of copying them, so collecting a
/// job costs linear time and its memory stays close to its size.
class TBufferTrabalho {
 public:
  TBufferTrabalho() = default;
  ~TBufferTrabalho() { std::free(FDados); }
  TBufferTrabalho(const TBufferTrabalho&) = delete;
  TBufferTrabalho& operator=(const TBufferTrabalho&) = delete;

  /// Appends AChunk; false when the job cannot grow (memory, or the maximum
  /// set by DefinirTamanhoMaximoTrabalho), leaving the job as it was.
  bool Acrescentar(const unsigned char* AChunk, size_t ATamanho) {
    if (ATamanho > TamanhoMaximo.load() - FTamanho) return false;
    if (FTamanho + ATamanho > FCapacidade) {
      size_t capacidade = std::max<size_t>(FCapacidade + FCapacidade / 2, 64 * 1024);
      capacidade = std::max(capacidade, FTamanho + ATamanho);
      void* novo = std::realloc(FDados, capacidade);
      if (!novo) return false;
      FDados = static_cast<unsigned char*>(novo);
      FCapacidade = capacidade;
    }
    std::memcpy(FDados + FTamanho, AChunk, ATamanho);
    FTamanho += ATamanho;
    return true;
  }

  /// Drops the bytes and gives their memory back.
  void Liberar() {
    std::free(FDados);
    FDados = nullptr;
    FTamanho = FCapacidade = 0;
  }

  uint64_t Tamanho() const { return FTamanho; }
  std::span<const unsigned char> Dados() const { return {FDados, FTamanho}; }

 private:
  unsigned char* FDados = nullptr;
  size_t FTamanho = 0;
  size_t FCapacidade = 0;
};

}  // namespace

TClientThread::TContador::TContador() {
  auto& c = Clientes();
  std::lock_guard guarda(c.Mutex);
  ++c.Total;
}

TClientThread::TContador::~TContador() {
  auto& c = Clientes();
  {
    std::lock_guard guarda(c.Mutex);
    --c.Total;
  }
  c.Fim.notify_all();
  TMainThread::Notify();
}

TClientThread::TClientThread(TSocket AClientSocket, const std::string& ANomeImpressora,
                             int32_t APorta, std::shared_ptr<TSpooler> ASpooler)
    : FClientSocket(AClientSocket),
      FNomeImpressora(ANomeImpressora),
      FPorta(APorta),
      FSpooler(std::move(ASpooler)) {
  SetFreeOnTerminate(true);
}

TClientThread::~TClientThread() {
  // Only when the thread never started; the body closes its own socket.
  if (FClientSocket != SOCKET_NENHUM) SocketFechar(FClientSocket);
}

void TClientThread::Execute() {
  Log("Cliente conectado");
  TBufferTrabalho dados;
  bool descartado = false;
  TAoSair fechamento([this] {
    SocketFechar(FClientSocket);
    FClientSocket = SOCKET_NENHUM;
    Log("Cliente desconectado");
  });

  unsigned char buffer[TAMANHO_RECEPCAO];
  while (!Terminated()) {
    const int pronto = SocketAguardarLeitura(FClientSocket, PERIODO_ESPERA_MS);
    if (pronto < 0) {
      const int erro = UltimoErroSocket();
      Log("Erro no select: " + std::to_string(erro));
      break;
    }
    if (pronto == 0) {
      if (dados.Tamanho() == 0) continue;  // nothing yet: wait without limit
      Log("Timeout - processando " + std::to_string(dados.Tamanho()) + " bytes recebidos");
      break;
    }
    const long r = SocketReceber(FClientSocket, buffer, sizeof buffer);
    if (r > 0) {
      if (!dados.Acrescentar(buffer, static_cast<size_t>(r))) {
        const uint64_t recebidos = dados.Tamanho() + static_cast<uint64_t>(r);
        dados.Liberar();
        descartado = true;
        Log("Erro: memória insuficiente para receber o trabalho - " + std::to_string(recebidos) +
            " bytes descartados");
        break;
      }
      continue;
    }
    if (r == 0) {
      Log("Conexão fechada pelo cliente");
      break;
    }
    const int erro = UltimoErroSocket();
    Log("Erro ao receber dados: " + std::to_string(erro));
    break;
  }

  if (!descartado && dados.Tamanho() > 0) {
    Log("Total recebido: " + std::to_string(dados.Tamanho()) +
        " bytes - Enviando para impressora...");
    EnviarParaImpressora(dados.Dados());
  }
}

void TClientThread::EnviarParaImpressora(std::span<const unsigned char> ADados) {
  if (ADados.empty()) return;
  TCriticalSection& lock = ObterLockImpressora(FNomeImpressora);
  lock.lock();
  TAoSair liberacao([&] {
    lock.unlock();
    Log("Impressão finalizada - liberando fila");
  });
  Log("Aguardando fila de impressão...");

  // A spooler that cannot be reached for a moment (a restart) must not cost
  // the ticket: while nothing of the job exists on it, the job waits for it,
  // keeping the printer's lock so that the tickets behind it keep their order.
  const TEsperaSpooler espera = EsperaSpooler();
  const auto desistencia = std::chrono::steady_clock::now() + espera.Limite;
  auto intervalo = espera.Primeira;
  bool aguardou = false;
  std::unique_ptr<TImpressoraSpooler> impressora;
  for (;;) {
    TErroSpooler erro;
    std::string falha;
    impressora = FSpooler->Abrir(FNomeImpressora, erro);
    if (!impressora) {
      falha = "Erro ao abrir impressora: " + FNomeImpressora +
              " - Erro: " + std::to_string(erro.Codigo);
    } else if (!impressora->IniciarDocumento("RAW Document", "RAW")) {
      erro = impressora->UltimoErro();
      falha = "Erro ao iniciar documento na impressora";
    } else {
      break;
    }
    if (!erro.Explicacao.empty()) falha += " - " + erro.Explicacao;
    const auto agora = std::chrono::steady_clock::now();
    if (!erro.Temporario || agora >= desistencia) {
      if (erro.Temporario)
        falha += " - trabalho descartado após " + DescreverTempo(espera.Limite) +
                 " aguardando o spooler";
      Log(falha);
      if (impressora) impressora->Fechar();
      return;
    }
    if (impressora) {
      impressora->Fechar();
      impressora.reset();
    }
    if (!aguardou) {
      Log("Spooler indisponível - aguardando para imprimir (novas tentativas por até " +
          DescreverTempo(espera.Limite) + ")");
      aguardou = true;
    }
    std::this_thread::sleep_for(
        std::min(intervalo, std::chrono::ceil<std::chrono::milliseconds>(desistencia - agora)));
    intervalo = std::min(intervalo * 2, espera.Maxima);
  }
  if (aguardou) Log("Spooler disponível novamente - imprimindo");
  TAoSair fechamento([&] { impressora->Fechar(); });

  TAoSair fimDocumento([&] {
    if (!impressora->FinalizarDocumento())
      Log("Erro ao finalizar documento na impressora - o trabalho não foi aceito pelo spooler");
  });

  if (!impressora->IniciarPagina()) {
    Log("Erro ao iniciar página na impressora");
    return;
  }
  TAoSair fimPagina([&] { impressora->FinalizarPagina(); });

  uint64_t escritos = 0;
  if (!impressora->Escrever(ADados, escritos)) {
    Log("Erro ao escrever na impressora");
    return;
  }
  Log("Enviado " + std::to_string(escritos) + " bytes para impressora " + FNomeImpressora);
}

void TClientThread::Log(const std::string& AMsg) {
  FLogMsg = "[Porta " + std::to_string(FPorta) + "] " + AMsg;
  Synchronize([this] { DoLog(); });
}

void TClientThread::DoLog() {
  if (FOnLog) FOnLog(FLogMsg);
}

int ClientesEmExecucao() {
  auto& c = Clientes();
  std::lock_guard guarda(c.Mutex);
  return c.Total;
}

bool AguardarClientes(std::chrono::milliseconds ATempo) {
  if (TMainThread::IsCurrent())
    return TMainThread::RunUntil([] { return ClientesEmExecucao() == 0; }, ATempo);
  auto& c = Clientes();
  std::unique_lock guarda(c.Mutex);
  return c.Fim.wait_for(guarda, ATempo, [&] { return c.Total == 0; });
}

void DefinirTamanhoMaximoTrabalho(uint64_t ABytes) { TamanhoMaximo.store(ABytes); }

}  // namespace spoolhub
