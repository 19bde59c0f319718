#include "engine/client_thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ao_sair.h"
#include "base/main_thread.h"
#include "engine/mensagens.h"
#include "engine/print_job.h"
#include "engine/printer_locks.h"
#include "engine/sockets.h"
#include "engine/status_escpos.h"

namespace spoolhub {

/// A running connection as the registry sees it. Fields guarded by the
/// registry's mutex. Socket is borrowed from the client thread's
/// TSocketProprio, so that another thread can end its reception; the owner
/// takes it out of the registry before it closes the socket.
struct TConexaoRegistrada {
  TRegistroClientes* Registro = nullptr;  // the registry it is in
  TSocket Socket = SOCKET_NENHUM;         // SOCKET_NENHUM once the owner is closing it
  bool ComTrabalho = false;               // bytes of a job held, or the job is printing
  bool Recebeu = false;                   // a byte has arrived on it, ever
  bool FechadaOciosa = false;             // closed as idle by the program
  bool Imprimindo = false;                // its job is being handed to the spooler
  bool Descartada = false;                // closed as too slow by the program
  std::string Endereco;                   // the client's address, as the log writes it
  std::chrono::steady_clock::time_point InicioTrabalho{};  // first byte of the job
  std::atomic<uint64_t> Recebidos{0};  // bytes of the job; written by its thread only
};

namespace {

// Large reads: a busy client fills the socket's buffer faster than 4 KiB
// pieces could drain it, and each read costs a system call. Not larger: every
// connection that receives fast keeps this much resident, outside the jobs'
// memory budget.
constexpr size_t TAMANHO_RECEPCAO = 64 * 1024;
constexpr int PERIODO_ESPERA_MS = 2000;
/// Below this many bytes a second, over at least TEMPO_MEDICAO, a job arrives
/// far slower than any printer prints (a serial receipt printer takes about
/// 1,000): when resources run short such a connection gives way like an idle
/// one.
constexpr uint64_t BYTES_POR_SEGUNDO_LENTO = 256;
constexpr auto TEMPO_MEDICAO = std::chrono::seconds(2);
// How long a new connection may take to show whether it only asks for status
// before it is told in the log: a till asks at once.
constexpr std::chrono::milliseconds ESPERA_ANUNCIO{500};

}  // namespace

/// What TClientes keeps: the client threads' count, and the registry of their
/// connections.
struct TRegistroClientes {
  std::mutex Mutex;
  std::condition_variable Fim;  // a client thread ended or closed its connection
  int Total = 0;
  uint64_t Fechadas = 0;                                  // connections closed so far, ever
  std::vector<TConexaoRegistrada*> Conexoes;              // oldest first
  std::unordered_map<std::string, uint64_t> PorEndereco;  // open connections per address
  std::map<int32_t, std::string> UltimosStatus;           // the status last answered, per port

  /// True when ADescricao differs from the status last answered on APorta
  /// (and remembers it).
  bool UltimoStatusMudou(int32_t APorta, const std::string& ADescricao) {
    std::lock_guard guarda(Mutex);
    auto [item, novo] = UltimosStatus.try_emplace(APorta, ADescricao);
    if (novo) return true;
    if (item->second == ADescricao) return false;
    item->second = ADescricao;
    return true;
  }
};

TClientes::TClientes() : FRegistro(std::make_unique<TRegistroClientes>()) {}

TClientes::~TClientes() = default;

/// Keeps a connection in the registry for as long as it lives, from the
/// moment it was accepted, so that the registry's order is the connections'
/// age. Sair, or the destructor, takes it out; only after that may the owner
/// close the socket, so that FecharClientesOciosos never touches a descriptor
/// number that has been closed and perhaps reused.
class TClientThread::TRegistro {
 public:
  TRegistro(TRegistroClientes& AClientes, TSocket ASocket, std::string AEndereco) {
    FConexao.Registro = &AClientes;
    FConexao.Socket = ASocket;
    FConexao.Endereco = std::move(AEndereco);
    auto& c = AClientes;
    std::lock_guard guarda(c.Mutex);
    c.Conexoes.push_back(&FConexao);
    ++c.PorEndereco[FConexao.Endereco];
  }
  ~TRegistro() { Sair(); }
  TRegistro(const TRegistro&) = delete;
  TRegistro& operator=(const TRegistro&) = delete;

  void Sair() {
    auto& c = *FConexao.Registro;
    std::lock_guard guarda(c.Mutex);
    if (FConexao.Socket == SOCKET_NENHUM) return;
    FConexao.Socket = SOCKET_NENHUM;
    std::erase(c.Conexoes, &FConexao);
    if (auto it = c.PorEndereco.find(FConexao.Endereco);
        it != c.PorEndereco.end() && --it->second == 0)
      c.PorEndereco.erase(it);
  }

  /// Sair, then closes ASocket and tells who waits for a connection to close.
  void Fechar(TSocketProprio& ASocket) {
    Sair();
    if (!ASocket) return;
    ASocket.Fechar();
    auto& c = *FConexao.Registro;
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

/// What is told when the job could not be kept, by the cause.
TEventoLog MotivoDescarte(TBufferTrabalho::TAcrescimo AAcrescimo,
                          const TBufferTrabalho& ATrabalho) {
  const int erro = ATrabalho.Erro();
  switch (AAcrescimo) {
    case TBufferTrabalho::TAcrescimo::SemMemoria:
      return mensagens::SemMemoriaTrabalho();
    case TBufferTrabalho::TAcrescimo::SemDisco:
      return mensagens::SemDiscoTrabalho(ATrabalho.Pasta());
    case TBufferTrabalho::TAcrescimo::GrandeDemais:
      return mensagens::TrabalhoGrandeDemais(ATrabalho.Limites().Maximo);
    case TBufferTrabalho::TAcrescimo::AbaixoReservaDisco:
      return mensagens::AbaixoReservaDisco(ATrabalho.Pasta(), ATrabalho.Limites().ReservaDisco);
    default:
      if (ErroSemDescritores(erro)) return mensagens::SemDescritoresTrabalho();
      return mensagens::ErroGravarTrabalho(ATrabalho.Pasta(), erro, ATrabalho.Recusa());
  }
}

/// Marks AConexao as holding a job or not. Bytes that were read in the
/// instant the connection was closed as idle are a job too: nothing read is
/// ever thrown away.
void MarcarTrabalho(TConexaoRegistrada& AConexao, bool AComTrabalho) {
  std::lock_guard guarda(AConexao.Registro->Mutex);
  AConexao.ComTrabalho = AComTrabalho;
  AConexao.Imprimindo = false;
  AConexao.Recebidos.store(0, std::memory_order_relaxed);
  if (AComTrabalho) {
    AConexao.Recebeu = true;
    AConexao.InicioTrabalho = std::chrono::steady_clock::now();
  }
}

void MarcarImpressao(TConexaoRegistrada& AConexao) {
  std::lock_guard guarda(AConexao.Registro->Mutex);
  AConexao.Imprimindo = true;
}

bool Descartada(TConexaoRegistrada& AConexao) {
  std::lock_guard guarda(AConexao.Registro->Mutex);
  return AConexao.Descartada;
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
  std::lock_guard guarda(AConexao.Registro->Mutex);
  return AConexao.FechadaOciosa;
}

}  // namespace

TClientThread::TContador::TContador(std::shared_ptr<TClientes> AClientes)
    : FClientes(std::move(AClientes)) {
  auto& c = Registro();
  std::lock_guard guarda(c.Mutex);
  ++c.Total;
}

TClientThread::TContador::~TContador() {
  auto& c = Registro();
  bool ultimo;
  {
    std::lock_guard guarda(c.Mutex);
    ultimo = --c.Total == 0;
  }
  DevolverMemoriaLivre(ultimo);
  c.Fim.notify_all();
  TMainThread::Notify();
}

TClientThread::TClientThread(TSocketProprio AClientSocket, const std::string& ANomeImpressora,
                             int32_t APorta, std::shared_ptr<const TOpcoesEngine> AOpcoes,
                             std::string AEndereco, bool AResponderStatus)
    : FContador(AOpcoes->Clientes),
      FClientSocket(std::move(AClientSocket)),
      FNomeImpressora(ANomeImpressora),
      FPorta(APorta),
      FOpcoes(std::move(AOpcoes)),
      FEnderecoCliente(AEndereco),
      FResponderStatus(AResponderStatus) {
  SetFreeOnTerminate(true);
  // If this throws, FClientSocket closes the socket: it was never registered.
  FRegistro = std::make_unique<TRegistro>(FContador.Registro(), FClientSocket.Handle(),
                                          std::move(AEndereco));
}

TClientThread::~TClientThread() {
  // Only when the thread never started; the body closes its own socket.
  if (FClientSocket) FRegistro->Fechar(FClientSocket);
}

void TClientThread::Execute() {
  TRegistro& registro = *FRegistro;
  FInicio = FUltimosDados = std::chrono::steady_clock::now();
  // Whether it only asks for the printer's status is seen in its first bytes.
  if (!FResponderStatus) Anunciar();
  TAoSair fechamento([&] {
    registro.Fechar(FClientSocket);
    LogConexao(mensagens::ClienteDesconectado());
  });

  // A ticket that finds no memory or descriptor left asks the slowest
  // connection of the busiest address to make room, and waits for it a while.
  const auto abrirEspaco = [&clientes = *FOpcoes->Clientes] {
    const uint64_t marca = clientes.Fechadas();
    if (!clientes.CederLugar()) return false;
    return clientes.AguardarFechada(marca, std::chrono::milliseconds(500));
  };
  TBufferTrabalho trabalho(*FOpcoes->OrcamentoMemoria, FOpcoes->LimiteMemoriaTrabalho,
                           FOpcoes->PastaTrabalhos,
                           {FOpcoes->TamanhoMaximoTrabalho, FOpcoes->ReservaDisco}, abrirEspaco);
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(TAMANHO_RECEPCAO);
  bool imprimindo = false;
  try {
    // A job ended by a silence may be followed by more: the client only
    // paused, or sends its next ticket minutes later on the same connection.
    for (;;) {
      if (FResponderStatus) {
        FLeitor.Reiniciar();
      } else {
        FLeitor.Encerrar();
      }
      const TFimRecepcao fim = ReceberTrabalho(registro.Conexao(), trabalho, buffer.get());
      if (fim == TFimRecepcao::Ociosa || fim == TFimRecepcao::Inativa) {
        // Its descriptor goes back at once: a new connection may wait for it.
        registro.Fechar(FClientSocket);
        LogConexao(fim == TFimRecepcao::Ociosa
                       ? mensagens::ConexaoOciosaFechada()
                       : mensagens::ConexaoInativaFechada(FOpcoes->LimiteOcioso));
        break;
      }
      // A job read and then dropped: the client must not take the close for
      // the end of a job that was taken.
      bool descartado = fim == TFimRecepcao::Descartado;
      if (!descartado && trabalho.Tamanho() > 0) {
        Log(mensagens::TotalRecebido(trabalho.Tamanho()));
        MarcarImpressao(registro.Conexao());
        imprimindo = true;
        descartado = !EnviarParaImpressora(trabalho);
        imprimindo = false;
      }
      trabalho.Liberar();
      MarcarTrabalho(registro.Conexao(), false);
      if (descartado) {
        SocketFecharComReset(FClientSocket.Handle());
        break;
      }
      if (fim != TFimRecepcao::Silencio) break;
      FUltimosDados = std::chrono::steady_clock::now();  // idle from the end of the job
    }
  } catch (...) {
    // Whatever was read is still printed where it can be; the connection then
    // ends, with a reset if the job was lost.
    const std::string descricao = DescreverExcecao(std::current_exception());
    const bool salvo = SalvarAposErro(trabalho, imprimindo, descricao);
    trabalho.Liberar();
    MarcarTrabalho(registro.Conexao(), false);
    if (!salvo) SocketFecharComReset(FClientSocket.Handle());
  }
}

bool TClientThread::SalvarAposErro(TBufferTrabalho& ATrabalho, bool AImprimindo,
                                   const std::string& ADescricao) {
  const TEventoLog erro = mensagens::ErroInesperadoConexao(ADescricao);
  if (AImprimindo) {
    // The spooler may hold part of it or all of it: handed over again it
    // could print twice.
    Log(erro + mensagens::ImpressaoIncerta + mensagens::ConexaoEncerradaComErro);
    return false;
  }
  const bool vazio = ATrabalho.Tamanho() == 0;
  const std::span<const unsigned char> retidos = std::exchange(FRetidos, {});
  const std::span<const unsigned char> pendentes(FPendentes, std::exchange(FQuantosPendentes, 0));
  FLeitor.Encerrar();
  for (const std::span<const unsigned char> dados : {pendentes, retidos}) {
    if (dados.empty()) continue;
    const TBufferTrabalho::TAcrescimo acrescimo = ATrabalho.Acrescentar(dados.data(), dados.size());
    if (acrescimo != TBufferTrabalho::TAcrescimo::Ok) {
      Log(erro + " - " + MotivoDescarte(acrescimo, ATrabalho).Texto +
          mensagens::BytesDescartados(ATrabalho.Tamanho() + dados.size()) +
          mensagens::ConexaoEncerradaComErro);
      return false;
    }
  }
  Anunciar();
  if (ATrabalho.Tamanho() == 0) {
    Log(erro);
    return true;
  }
  if (vazio) FChegada = std::chrono::steady_clock::now();
  Log(erro + mensagens::ImprimindoRecebidos(ATrabalho.Tamanho()));
  Log(mensagens::TotalRecebido(ATrabalho.Tamanho()));
  // Counted as a job, so that no idle close or shortage takes it meanwhile.
  MarcarTrabalho(FRegistro->Conexao(), true);
  MarcarImpressao(FRegistro->Conexao());
  return EnviarParaImpressora(ATrabalho);
}

void TClientThread::Falhou(const std::string& ADescricao) noexcept {
  // Before the job's buffer existed, or while the connection was being closed.
  try {
    Log(mensagens::ErroInesperadoConexao(ADescricao));
  } catch (...) {
    // Nothing is left to tell it with.
  }
}

TClientThread::TFimRecepcao TClientThread::ReceberTrabalho(TConexaoRegistrada& AConexao,
                                                           TBufferTrabalho& ATrabalho,
                                                           unsigned char* ABuffer) {
  using namespace std::chrono;
  const auto restante = [](steady_clock::time_point APrazo) {
    const auto ms = duration_cast<milliseconds>(APrazo - steady_clock::now()).count();
    return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT32_MAX));
  };
  std::vector<TPedidoStatus> pedidos;
  // Reads until nothing is left, and waits only then: a steady stream costs
  // one system call per buffer, not two.
  while (!Terminated()) {
    const long r = SocketReceberDisponivel(FClientSocket.Handle(), ABuffer, TAMANHO_RECEPCAO);
    if (r == SOCKET_SEM_DADOS) {
      const bool comDados = ATrabalho.Tamanho() > 0 || !FLeitor.Pendentes().empty();
      // Until a job's first byte or a status request, the connection is told
      // after a moment: a client that only asks makes no lines.
      const bool aAnunciar = !FAnunciada && !FRespondeu;
      const auto prazoAnuncio = FInicio + ESPERA_ANUNCIO;
      const auto prazoOcioso = FUltimosDados + FOpcoes->LimiteOcioso;
      const int espera = comDados    ? PERIODO_ESPERA_MS
                         : aAnunciar ? restante(std::min(prazoAnuncio, prazoOcioso))
                                     : restante(prazoOcioso);
      const int pronto = SocketAguardarLeitura(FClientSocket.Handle(), espera);
      if (pronto < 0) {
        const int erro = UltimoErroSocket();
        LogConexao(mensagens::ErroSelect(erro));
        TomarPendentes(AConexao, ATrabalho);
        return TFimRecepcao::Fim;
      }
      if (pronto == 0) {
        if (comDados) {
          if (!TomarPendentes(AConexao, ATrabalho)) return TFimRecepcao::Fim;
          Log(mensagens::TimeoutProcessando(ATrabalho.Tamanho()));
          return TFimRecepcao::Silencio;
        }
        if (aAnunciar && steady_clock::now() >= prazoAnuncio) Anunciar();
        if (steady_clock::now() >= prazoOcioso) return TFimRecepcao::Inativa;
      }
      continue;
    }
    if (r > 0) {
      const std::span<const unsigned char> dados(ABuffer, static_cast<size_t>(r));
      FUltimosDados = steady_clock::now();
      if (FLeitor.Ativo()) {
        pedidos.clear();
        const size_t lidos = FLeitor.Ler(dados, pedidos);
        if (!pedidos.empty()) Responder(pedidos);
        if (lidos == dados.size()) continue;
        FRetidos = dados.subspan(lidos);
        // The job begins: a request begun before it is its first bytes.
        if (!TomarPendentes(AConexao, ATrabalho)) {
          FRetidos = {};
          return TFimRecepcao::Descartado;
        }
      } else {
        FRetidos = dados;
      }
      const bool aceito = Acrescentar(AConexao, ATrabalho, FRetidos);
      FRetidos = {};
      if (!aceito) return TFimRecepcao::Descartado;
      continue;
    }
    if (r == 0 && Descartada(AConexao)) {
      Log(mensagens::ConexaoLentaFechada(AConexao.Endereco) +
          mensagens::BytesDescartados(ATrabalho.Tamanho()) + mensagens::ConexaoEncerradaComErro);
      ATrabalho.Liberar();
      return TFimRecepcao::Descartado;
    }
    if (r == 0) {
      if (!TomarPendentes(AConexao, ATrabalho)) return TFimRecepcao::Fim;
      if (!FechadaOciosa(AConexao)) {
        LogConexao(mensagens::ConexaoFechadaCliente());
        return TFimRecepcao::Fim;
      }
      if (ATrabalho.Tamanho() == 0) return TFimRecepcao::Ociosa;
      // Closed as idle while the first bytes of a job were being read: they
      // are printed.
      Log(mensagens::ConexaoOciosaFechada());
      return TFimRecepcao::Fim;
    }
    const int erro = UltimoErroSocket();
    LogConexao(mensagens::ErroReceber(erro));
    TomarPendentes(AConexao, ATrabalho);
    return TFimRecepcao::Fim;
  }
  return TFimRecepcao::Fim;
}

bool TClientThread::Acrescentar(TConexaoRegistrada& AConexao, TBufferTrabalho& ATrabalho,
                                std::span<const unsigned char> ADados) {
  if (ADados.empty()) return true;
  if (ATrabalho.Tamanho() == 0) {
    Anunciar();
    if (FOpcoes->Ganchos.PrimeirosBytes) FOpcoes->Ganchos.PrimeirosBytes();
    MarcarTrabalho(AConexao, true);
    FChegada = std::chrono::steady_clock::now();
  }
  AConexao.Recebidos.fetch_add(ADados.size(), std::memory_order_relaxed);
  const TBufferTrabalho::TAcrescimo acrescimo = ATrabalho.Acrescentar(ADados.data(), ADados.size());
  if (acrescimo == TBufferTrabalho::TAcrescimo::Ok) return true;
  Log(MotivoDescarte(acrescimo, ATrabalho) +
      mensagens::BytesDescartados(ATrabalho.Tamanho() + ADados.size()) +
      mensagens::ConexaoEncerradaComErro);
  ATrabalho.Liberar();
  return false;
}

bool TClientThread::TomarPendentes(TConexaoRegistrada& AConexao, TBufferTrabalho& ATrabalho) {
  const std::span<const unsigned char> pendentes = FLeitor.Pendentes();
  std::copy(pendentes.begin(), pendentes.end(), FPendentes);
  FQuantosPendentes = pendentes.size();
  FLeitor.Encerrar();
  const bool aceito = Acrescentar(AConexao, ATrabalho, {FPendentes, FQuantosPendentes});
  FQuantosPendentes = 0;
  return aceito;
}

void TClientThread::Responder(const std::vector<TPedidoStatus>& APedidos) {
  const TEstadoImpressora estado = FOpcoes->Spooler->Estado(FNomeImpressora);
  std::vector<unsigned char> respostas;
  respostas.reserve(APedidos.size());
  for (const TPedidoStatus& pedido : APedidos) respostas.push_back(RespostaStatus(pedido, estado));
  // A client that does not read its answers gets no more than fit.
  (void)SocketEnviarDisponivel(FClientSocket.Handle(), respostas);
  FRespondeu = true;
  // Told when the answer changes, not at every poll of a till.
  const std::string descricao = mensagens::DescreverEstado(estado);
  if (FContador.Registro().UltimoStatusMudou(FPorta, descricao))
    Log(mensagens::StatusRespondido(FEnderecoCliente, descricao));
}

void TClientThread::Anunciar() {
  if (FAnunciada) return;
  FAnunciada = true;
  Log(mensagens::ClienteConectado(FEnderecoCliente));
}

void TClientThread::LogConexao(TEventoLog AEvento) {
  if (SomenteStatus()) return;
  Anunciar();
  Log(std::move(AEvento));
}

bool TClientThread::EnviarParaImpressora(const TBufferTrabalho& ATrabalho) {
  return ImprimirTrabalho(
      *FOpcoes->Spooler, *FOpcoes->LocksImpressoras, FNomeImpressora, ATrabalho,
      FOpcoes->EsperaSpooler, [this](TEventoLog AEvento) { Log(std::move(AEvento)); }, FChegada,
      FEnderecoCliente);
}

void TClientThread::Log(TEventoLog AEvento) { ReportarLog(FOnLog, FPorta, std::move(AEvento)); }

int TClientes::EmExecucao() const {
  auto& c = *FRegistro;
  std::lock_guard guarda(c.Mutex);
  return c.Total;
}

bool TClientes::Aguardar(std::chrono::milliseconds ATempo) {
  if (TMainThread::IsCurrent())
    return TMainThread::RunUntil([this] { return EmExecucao() == 0; }, ATempo);
  auto& c = *FRegistro;
  std::unique_lock guarda(c.Mutex);
  return c.Fim.wait_for(guarda, ATempo, [&] { return c.Total == 0; });
}

int TClientes::ComTrabalho() const {
  auto& c = *FRegistro;
  std::lock_guard guarda(c.Mutex);
  return static_cast<int>(
      std::count_if(c.Conexoes.begin(), c.Conexoes.end(),
                    [](const auto* AConexao) { return AConexao->ComTrabalho; }));
}

void TClientes::FecharOciosos() {
  auto& c = *FRegistro;
  std::lock_guard guarda(c.Mutex);
  for (TConexaoRegistrada* conexao : c.Conexoes) FecharSeOciosa(*conexao);
}

namespace {

/// How readily AConexao gives way when resources run short, lowest first: 0
/// kept idle after its jobs (its client reconnects when it next prints), 1
/// never sent a byte, 2 plus its speed in bytes a second for a job arriving
/// far slower than any printer prints; below 0 when it does not give way
/// (printing, a job arriving at a printer's pace, already closing). Under the
/// registry's mutex.
double Lentidao(const TConexaoRegistrada& AConexao, std::chrono::steady_clock::time_point AAgora) {
  if (AConexao.Socket == SOCKET_NENHUM || AConexao.FechadaOciosa || AConexao.Descartada ||
      AConexao.Imprimindo)
    return -1;
  if (!AConexao.ComTrabalho) return AConexao.Recebeu ? 0 : 1;
  const auto tempo = std::chrono::duration<double>(AAgora - AConexao.InicioTrabalho);
  if (tempo < TEMPO_MEDICAO) return -1;
  const double velocidade =
      static_cast<double>(AConexao.Recebidos.load(std::memory_order_relaxed)) / tempo.count();
  return velocidade < BYTES_POR_SEGUNDO_LENTO ? 2 + velocidade : -1;
}

}  // namespace

bool TClientes::CederLugar(const std::string* AEndereco) {
  auto& c = *FRegistro;
  std::lock_guard guarda(c.Mutex);
  const auto agora = std::chrono::steady_clock::now();
  for (;;) {
    // Oldest first, so that of equals the oldest goes.
    TConexaoRegistrada* escolhida = nullptr;
    uint64_t maisConexoes = 0;
    double menor = 0;
    for (TConexaoRegistrada* conexao : c.Conexoes) {
      if (AEndereco && conexao->Endereco != *AEndereco) continue;
      const double lentidao = Lentidao(*conexao, agora);
      if (lentidao < 0) continue;
      const uint64_t conexoes = c.PorEndereco[conexao->Endereco];
      if (!escolhida || conexoes > maisConexoes || (conexoes == maisConexoes && lentidao < menor)) {
        escolhida = conexao;
        maisConexoes = conexoes;
        menor = lentidao;
      }
    }
    if (!escolhida) return false;
    if (!escolhida->ComTrabalho) {
      // Bytes that just came make it a job, which is no longer a candidate.
      if (FecharSeOciosa(*escolhida)) return true;
      continue;
    }
    escolhida->Descartada = true;
    SocketEncerrarRecepcao(escolhida->Socket);
    return true;
  }
}

uint64_t TClientes::DoEndereco(const std::string& AEndereco) const {
  auto& c = *FRegistro;
  std::lock_guard guarda(c.Mutex);
  const auto it = c.PorEndereco.find(AEndereco);
  return it == c.PorEndereco.end() ? 0 : it->second;
}

uint64_t TClientes::Fechadas() const {
  auto& c = *FRegistro;
  std::lock_guard guarda(c.Mutex);
  return c.Fechadas;
}

bool TClientes::AguardarFechada(uint64_t AMarca, std::chrono::milliseconds ATempo) {
  auto& c = *FRegistro;
  std::unique_lock guarda(c.Mutex);
  return c.Fim.wait_for(guarda, ATempo, [&] { return c.Fechadas > AMarca; });
}

}  // namespace spoolhub
