#include "engine/client_thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/main_thread.h"
#include "engine/mensagens.h"
#include "engine/print_job.h"
#include "engine/printer_locks.h"

namespace spoolhub {

/// A running connection as the registry sees it. Fields guarded by the
/// registry's mutex.
struct TConexaoRegistrada {
  TSocket Socket = SOCKET_NENHUM;  // SOCKET_NENHUM once the owner is closing it
  bool ComTrabalho = false;        // bytes of a job held, or the job is printing
  bool FechadaOciosa = false;      // closed by FecharClientesOciosos
};

namespace {

// Large reads: a busy client fills the socket's buffer faster than 4 KiB
// pieces could drain it, and each read costs a system call.
constexpr size_t TAMANHO_RECEPCAO = 256 * 1024;
constexpr int PERIODO_ESPERA_MS = 2000;

/// The client threads: their count, and the registry of their connections.
/// Never destroyed: the program may end while some still run.
struct TClientes {
  std::mutex Mutex;
  std::condition_variable Fim;
  int Total = 0;
  std::vector<TConexaoRegistrada*> Conexoes;
};

TClientes& Clientes() {
  static auto* clientes = new TClientes;
  return *clientes;
}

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

/// Keeps a connection in the registry for as long as it lives. Sair, or the
/// destructor, takes it out; only after that may the owner close the socket,
/// so that FecharClientesOciosos never touches a descriptor number that has
/// been closed and perhaps reused.
class TRegistro {
 public:
  explicit TRegistro(TSocket ASocket) {
    FConexao.Socket = ASocket;
    auto& c = Clientes();
    std::lock_guard guarda(c.Mutex);
    c.Conexoes.push_back(&FConexao);
  }
  ~TRegistro() { Sair(); }
  TRegistro(const TRegistro&) = delete;
  TRegistro& operator=(const TRegistro&) = delete;

  void Sair() {
    auto& c = Clientes();
    std::lock_guard guarda(c.Mutex);
    if (FConexao.Socket == SOCKET_NENHUM) return;
    FConexao.Socket = SOCKET_NENHUM;
    std::erase(c.Conexoes, &FConexao);
  }

  TConexaoRegistrada& Conexao() { return FConexao; }

 private:
  TConexaoRegistrada FConexao;
};

/// Marks AConexao as holding a job or not. False when the connection was
/// closed as idle before it could take a job.
bool MarcarTrabalho(TConexaoRegistrada& AConexao, bool AComTrabalho) {
  std::lock_guard guarda(Clientes().Mutex);
  if (AComTrabalho && AConexao.FechadaOciosa) return false;
  AConexao.ComTrabalho = AComTrabalho;
  return true;
}

bool FechadaOciosa(TConexaoRegistrada& AConexao) {
  std::lock_guard guarda(Clientes().Mutex);
  return AConexao.FechadaOciosa;
}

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
  TRegistro registro(FClientSocket);
  Log(mensagens::ClienteConectado);
  TAoSair fechamento([&] {
    registro.Sair();
    SocketFechar(FClientSocket);
    FClientSocket = SOCKET_NENHUM;
    Log(mensagens::ClienteDesconectado);
  });

  TBufferTrabalho trabalho;
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(TAMANHO_RECEPCAO);
  // A job ended by a silence may be followed by more: the client only paused,
  // or sent the next job while this one printed. Those bytes are the next job;
  // the connection ends when a silence brings nothing.
  for (bool primeiro = true;; primeiro = false) {
    const TFimRecepcao fim = ReceberTrabalho(registro.Conexao(), trabalho, buffer.get(), primeiro);
    if (trabalho.Tamanho() > 0) {
      Log(mensagens::TotalRecebido(trabalho.Tamanho()));
      EnviarParaImpressora(trabalho);
    }
    trabalho.Liberar();
    MarcarTrabalho(registro.Conexao(), false);
    if (fim != TFimRecepcao::Silencio) break;
  }
}

TClientThread::TFimRecepcao TClientThread::ReceberTrabalho(TConexaoRegistrada& AConexao,
                                                           TBufferTrabalho& ATrabalho,
                                                           unsigned char* ABuffer, bool APrimeiro) {
  // Reads until nothing is left, and waits only then: a steady stream costs
  // one system call per buffer, not two.
  while (!Terminated()) {
    const long r = SocketReceberDisponivel(FClientSocket, ABuffer, TAMANHO_RECEPCAO);
    if (r == SOCKET_SEM_DADOS) {
      const int pronto = SocketAguardarLeitura(FClientSocket, PERIODO_ESPERA_MS);
      if (pronto < 0) {
        const int erro = UltimoErroSocket();
        Log(mensagens::ErroSelect(erro));
        return TFimRecepcao::Fim;
      }
      if (pronto == 0) {
        if (ATrabalho.Tamanho() > 0) {
          Log(mensagens::TimeoutProcessando(ATrabalho.Tamanho()));
          return TFimRecepcao::Silencio;
        }
        // Nothing yet: the first job is waited for without limit; after a
        // job, a silence means the client is done.
        if (APrimeiro) continue;
        return TFimRecepcao::Fim;
      }
      continue;
    }
    if (r > 0) {
      const size_t n = static_cast<size_t>(r);
      if (ATrabalho.Tamanho() == 0 && !MarcarTrabalho(AConexao, true)) {
        // These bytes came in the instant the connection was closed as idle.
        Log(mensagens::ConexaoOciosaFechada + mensagens::BytesDescartados(n));
        return TFimRecepcao::Fim;
      }
      const TBufferTrabalho::TAcrescimo acrescimo = ATrabalho.Acrescentar(ABuffer, n);
      if (acrescimo == TBufferTrabalho::TAcrescimo::Ok) continue;
      const std::string descartados = mensagens::BytesDescartados(ATrabalho.Tamanho() + n);
      const int erro = ATrabalho.Erro();
      ATrabalho.Liberar();
      switch (acrescimo) {
        case TBufferTrabalho::TAcrescimo::SemMemoria:
          Log(mensagens::SemMemoriaTrabalho + descartados);
          break;
        case TBufferTrabalho::TAcrescimo::SemDisco:
          Log(mensagens::SemDiscoTrabalho + descartados);
          break;
        default:
          Log(mensagens::ErroGravarTrabalho(PastaTrabalhos(), erro) + descartados);
          break;
      }
      return TFimRecepcao::Fim;
    }
    if (r == 0) {
      Log(FechadaOciosa(AConexao) ? mensagens::ConexaoOciosaFechada
                                  : mensagens::ConexaoFechadaCliente);
      return TFimRecepcao::Fim;
    }
    const int erro = UltimoErroSocket();
    Log(mensagens::ErroReceber(erro));
    return TFimRecepcao::Fim;
  }
  return TFimRecepcao::Fim;
}

void TClientThread::EnviarParaImpressora(const TBufferTrabalho& ATrabalho) {
  ImprimirTrabalho(*FSpooler, FNomeImpressora, ATrabalho,
                   [this](std::string AMsg) { Log(std::move(AMsg)); });
}

void TClientThread::Log(std::string AMsg) { ReportarLog(FOnLog, FPorta, std::move(AMsg)); }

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

int ClientesComTrabalho() {
  auto& c = Clientes();
  std::lock_guard guarda(c.Mutex);
  return static_cast<int>(
      std::count_if(c.Conexoes.begin(), c.Conexoes.end(),
                    [](const auto* AConexao) { return AConexao->ComTrabalho; }));
}

void FecharClientesOciosos() {
  auto& c = Clientes();
  std::lock_guard guarda(c.Mutex);
  for (TConexaoRegistrada* conexao : c.Conexoes) {
    if (conexao->ComTrabalho || conexao->FechadaOciosa) continue;
    // Bytes already waiting are a job that has begun: its thread will take
    // them, so count it as one rather than lose them.
    if (SocketTemDadosPendentes(conexao->Socket)) {
      conexao->ComTrabalho = true;
      continue;
    }
    conexao->FechadaOciosa = true;
    SocketEncerrarRecepcao(conexao->Socket);
  }
}

}  // namespace spoolhub
