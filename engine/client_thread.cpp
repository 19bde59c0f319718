#include "engine/client_thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ao_sair.h"
#include "base/main_thread.h"
#include "engine/mensagens.h"
#include "engine/print_job.h"
#include "engine/printer_locks.h"

namespace spoolhub {

/// A running connection as the registry sees it. Fields guarded by the
/// registry's mutex. Socket is borrowed from the client thread's
/// TSocketProprio, so that another thread can end its reception; the owner
/// takes it out of the registry before it closes the socket.
struct TConexaoRegistrada {
  TSocket Socket = SOCKET_NENHUM;  // SOCKET_NENHUM once the owner is closing it
  bool ComTrabalho = false;        // bytes of a job held, or the job is printing
  bool Recebeu = false;            // a byte has arrived on it, ever
  bool FechadaOciosa = false;      // closed as idle by the program
};

namespace {

// Large reads: a busy client fills the socket's buffer faster than 4 KiB
// pieces could drain it, and each read costs a system call. Not larger: every
// connection that receives fast keeps this much resident, outside the jobs'
// memory budget.
constexpr size_t TAMANHO_RECEPCAO = 64 * 1024;
constexpr int PERIODO_ESPERA_MS = 2000;

/// The client threads: their count, and the registry of their connections.
/// Never destroyed: the program may end while some still run.
struct TClientes {
  std::mutex Mutex;
  std::condition_variable Fim;  // a client thread ended or closed its connection
  int Total = 0;
  uint64_t Fechadas = 0;                      // connections closed so far, ever
  std::vector<TConexaoRegistrada*> Conexoes;  // oldest first
};

TClientes& Clientes() {
  static auto* clientes = new TClientes;
  return *clientes;
}

}  // namespace

/// Keeps a connection in the registry for as long as it lives, from the
/// moment it was accepted, so that the registry's order is the connections'
/// age. Sair, or the destructor, takes it out; only after that may the owner
/// close the socket, so that FecharClientesOciosos never touches a descriptor
/// number that has been closed and perhaps reused.
class TClientThread::TRegistro {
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

  /// Sair, then closes ASocket and tells who waits for a connection to close.
  void Fechar(TSocketProprio& ASocket) {
    Sair();
    if (!ASocket) return;
    ASocket.Fechar();
    auto& c = Clientes();
    {
      std::lock_guard guarda(c.Mutex);
      ++c.Fechadas;
    }
    c.Fim.notify_all();
  }

  TConexaoRegistrada& Conexao() { return FConexao; }

 private:
  TConexaoRegistrada FConexao;
};

namespace {

/// Marks AConexao as holding a job or not. Bytes that were read in the
/// instant the connection was closed as idle are a job too: nothing read is
/// ever thrown away.
void MarcarTrabalho(TConexaoRegistrada& AConexao, bool AComTrabalho) {
  std::lock_guard guarda(Clientes().Mutex);
  AConexao.ComTrabalho = AComTrabalho;
  if (AComTrabalho) AConexao.Recebeu = true;
}

/// Closes AConexao as idle unless bytes already wait on it, which its thread
/// will take as a job. Under the registry's mutex. True if it was closed.
bool FecharSeOciosa(TConexaoRegistrada& AConexao) {
  if (AConexao.ComTrabalho || AConexao.FechadaOciosa) return false;
  if (SocketTemDadosPendentes(AConexao.Socket)) {
    AConexao.ComTrabalho = true;
    AConexao.Recebeu = true;
    return false;
  }
  AConexao.FechadaOciosa = true;
  SocketEncerrarRecepcao(AConexao.Socket);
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

TClientThread::TClientThread(TSocketProprio AClientSocket, const std::string& ANomeImpressora,
                             int32_t APorta, std::shared_ptr<const TOpcoesEngine> AOpcoes)
    : FClientSocket(std::move(AClientSocket)),
      FNomeImpressora(ANomeImpressora),
      FPorta(APorta),
      FOpcoes(std::move(AOpcoes)) {
  SetFreeOnTerminate(true);
  // If this throws, FClientSocket closes the socket: it was never registered.
  FRegistro = std::make_unique<TRegistro>(FClientSocket.Handle());
}

TClientThread::~TClientThread() {
  // Only when the thread never started; the body closes its own socket.
  if (FClientSocket) FRegistro->Fechar(FClientSocket);
}

void TClientThread::Execute() {
  TRegistro& registro = *FRegistro;
  Log(mensagens::ClienteConectado);
  TAoSair fechamento([&] {
    registro.Fechar(FClientSocket);
    Log(mensagens::ClienteDesconectado);
  });

  TBufferTrabalho trabalho(*FOpcoes->OrcamentoMemoria, FOpcoes->LimiteMemoriaTrabalho,
                           FOpcoes->PastaTrabalhos);
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(TAMANHO_RECEPCAO);
  // A job ended by a silence may be followed by more: the client only paused,
  // or sent the next job while this one printed. Those bytes are the next job;
  // the connection ends when a silence brings nothing.
  for (bool primeiro = true;; primeiro = false) {
    const TFimRecepcao fim = ReceberTrabalho(registro.Conexao(), trabalho, buffer.get(), primeiro);
    if (fim == TFimRecepcao::Ociosa) {
      // Its descriptor goes back at once: a new connection may wait for it.
      registro.Fechar(FClientSocket);
      Log(mensagens::ConexaoOciosaFechada);
      break;
    }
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
    const long r = SocketReceberDisponivel(FClientSocket.Handle(), ABuffer, TAMANHO_RECEPCAO);
    if (r == SOCKET_SEM_DADOS) {
      const int pronto = SocketAguardarLeitura(FClientSocket.Handle(), PERIODO_ESPERA_MS);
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
      if (ATrabalho.Tamanho() == 0) {
        if (FOpcoes->Ganchos.PrimeirosBytes) FOpcoes->Ganchos.PrimeirosBytes();
        MarcarTrabalho(AConexao, true);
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
          Log(mensagens::ErroGravarTrabalho(ATrabalho.Pasta(), erro) + descartados);
          break;
      }
      return TFimRecepcao::Fim;
    }
    if (r == 0) {
      if (!FechadaOciosa(AConexao)) {
        Log(mensagens::ConexaoFechadaCliente);
        return TFimRecepcao::Fim;
      }
      if (ATrabalho.Tamanho() == 0) return TFimRecepcao::Ociosa;
      // Closed as idle while the first bytes of a job were being read: they
      // are printed.
      Log(mensagens::ConexaoOciosaFechada);
      return TFimRecepcao::Fim;
    }
    const int erro = UltimoErroSocket();
    Log(mensagens::ErroReceber(erro));
    return TFimRecepcao::Fim;
  }
  return TFimRecepcao::Fim;
}

void TClientThread::EnviarParaImpressora(const TBufferTrabalho& ATrabalho) {
  ImprimirTrabalho(*FOpcoes->Spooler, FNomeImpressora, ATrabalho, FOpcoes->EsperaSpooler,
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
  for (TConexaoRegistrada* conexao : c.Conexoes) FecharSeOciosa(*conexao);
}

bool FecharOciosaMaisAntiga() {
  auto& c = Clientes();
  std::lock_guard guarda(c.Mutex);
  for (TConexaoRegistrada* conexao : c.Conexoes)
    if (!conexao->Recebeu && FecharSeOciosa(*conexao)) return true;
  return false;
}

uint64_t ConexoesFechadas() {
  auto& c = Clientes();
  std::lock_guard guarda(c.Mutex);
  return c.Fechadas;
}

bool AguardarConexaoFechada(uint64_t AMarca, std::chrono::milliseconds ATempo) {
  auto& c = Clientes();
  std::unique_lock guarda(c.Mutex);
  return c.Fim.wait_for(guarda, ATempo, [&] { return c.Fechadas > AMarca; });
}

}  // namespace spoolhub
