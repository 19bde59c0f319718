#include "engine/listener_thread.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/client_thread.h"
#include "engine/cota_avisos.h"
#include "engine/mensagens.h"

namespace spoolhub {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

/// Addresses remembered for telling refusals; past it, those told longer ago
/// than the interval go.
constexpr size_t MAXIMO_RECUSAS = 1024;

std::string SemBrancos(const std::string& ATexto) {
  const size_t inicio = ATexto.find_first_not_of(" \t");
  if (inicio == std::string::npos) return {};
  return ATexto.substr(inicio, ATexto.find_last_not_of(" \t") - inicio + 1);
}

/// Descriptors kept free of client connections, for what their jobs need
/// besides (a spooler connection, a temporary file) and for the listeners.
uint64_t ReservaDescritores(uint64_t ALimite) { return std::max<uint64_t>(64, ALimite / 32); }

/// How many connections one address may hold: its share of what the process
/// can hold, at least a few; UINT64_MAX without a known limit.
uint64_t ConexoesPermitidasPorEndereco(const TOpcoesEngine& AOpcoes) {
  const int percentual = AOpcoes.ConexoesPorEndereco;
  const uint64_t limite = AOpcoes.LimiteDescritores();
  if (limite == UINT64_MAX || percentual >= 100) return UINT64_MAX;
  const uint64_t reserva = ReservaDescritores(limite);
  const uint64_t capacidade = limite > reserva ? limite - reserva : 0;
  return std::max<uint64_t>(8, capacidade * static_cast<uint64_t>(std::max(percentual, 1)) / 100);
}

/// True when client connections leave less than the reserve free.
bool DescritoresEmFalta(const TOpcoesEngine& AOpcoes) {
  const uint64_t limite = AOpcoes.LimiteDescritores();
  const auto clientes = static_cast<uint64_t>(AOpcoes.Clientes->EmExecucao());
  return limite != UINT64_MAX && clientes + ReservaDescritores(limite) >= limite;
}

}  // namespace

TListenerThread::TListenerThread(int32_t APorta, const std::string& ANomeImpressora,
                                 std::shared_ptr<const TOpcoesEngine> AOpcoes,
                                 TEnderecosServidor AEnderecos)
    : FPorta(APorta),
      FNomeImpressora(ANomeImpressora),
      FEnderecos(std::move(AEnderecos)),
      FOpcoes(std::move(AOpcoes)) {
  SetFreeOnTerminate(false);
}

TListenerThread::~TListenerThread() {
  Parar();
  WaitFor();
}

void TListenerThread::Parar() {
  Terminate();
  std::lock_guard guarda(FMutex);
  FDespertador.Acordar();
  FAcordar.notify_all();
}

void TListenerThread::Execute() {
  if (FPorta < 1 || FPorta > 65535) {
    // bind would take only the low 16 bits: 70000 would quietly serve 4464,
    // and 0 a port the system picks, where no client would ever look.
    Log(mensagens::PortaInvalida());
    SetAtivo(false);
    return;
  }
  // Every C call would stop at a NUL: jobs would go to the queue named by the
  // part before it, and log lines would end there.
  if (FNomeImpressora.find('\0') != std::string::npos) {
    std::string visivel;
    for (const char c : FNomeImpressora) c == '\0' ? visivel.append("\\0") : visivel.append(1, c);
    Log(mensagens::NomeImpressoraInvalido(visivel));
    SetAtivo(false);
    return;
  }
  // An address that is not one would otherwise listen everywhere or nowhere
  // without saying why.
  TEnderecoIp endereco{true, {}};
  const std::string escuta = SemBrancos(FEnderecos.EnderecoEscuta);
  if (!escuta.empty()) {
    const auto lido = LerEnderecoIp(escuta);
    if (!lido) {
      Log(mensagens::EnderecoEscutaInvalido(escuta));
      SetAtivo(false);
      return;
    }
    // ::ffff:a.b.c.d stands for the IPv4 address, which is how PermitirDe
    // reads it too; bound as written, the system would refuse it.
    endereco = SemMapeamento(*lido);
  }
  // A list that cannot be read must not open the printer to everyone.
  const TListaRedes permitidos = LerListaRedes(FEnderecos.PermitirDe);
  FPermitidos = permitidos.Redes;
  FRecusarTodos = !permitidos.Valida();
  FPermitirInvalido = permitidos.Invalido;

  IniciarSockets();
  bool despertador;
  {
    // A Parar that came before this found nothing to wake; the Terminated
    // test before each wait catches it.
    std::lock_guard guarda(FMutex);
    despertador = FDespertador.Criar();
  }
  if (!despertador) {
    const int erro = UltimoErroSocket();
    Log(mensagens::ErroCriarSocket(CodigoErroSocket(erro)));
    SetAtivo(false);  // the window shows the server as failed
    return;
  }
  bool anunciarParada = false;
  try {
    if (Abrir(endereco, escuta.empty(), anunciarParada)) {
      anunciarParada = true;
      Atender(escuta.empty() ? nullptr : &endereco);
    }
  } catch (...) {
    FecharServerSockets();
    if (FConferencia.joinable()) FConferencia.join();
    FEstado = TEstadoServidor::Encerrado;
    throw;
  }
  FecharServerSockets();
  // Its warning, if any, comes before the end is told.
  if (FConferencia.joinable()) FConferencia.join();
  SetAtivo(false);  // the window shows the server as failed, or stopped
  if (anunciarParada) Log(mensagens::ServidorParado());
}

void TListenerThread::Falhou(const std::string& ADescricao) noexcept {
  try {
    Log(mensagens::ErroInesperadoServidor(ADescricao));
    SetAtivo(false);  // the window shows the server as failed
  } catch (...) {
    // Nothing is left to tell it with.
  }
}

bool TListenerThread::Abrir(const TEnderecoIp& AEndereco, bool ATodos, bool& AAnunciarParada) {
  bool duplaPilha = false;
  if (!ATodos) {
    if (!AbrirSocket(AEndereco, false, false, duplaPilha, AAnunciarParada)) return false;
  } else {
    // IPv6 first, as one socket for both families where the system offers
    // it; otherwise a second one for IPv4. Without IPv6 at all, IPv4 alone.
    if (!AbrirSocket(TEnderecoIp{true, {}}, !FOpcoes->SemDuplaPilha, true, duplaPilha,
                     AAnunciarParada))
      return false;
    if (!duplaPilha && !AbrirSocket(TEnderecoIp{}, false, false, duplaPilha, AAnunciarParada))
      return false;
  }
  for (const TSocketProprio& socket : FServerSockets) {
    if (SocketListen(socket.Handle(), SocketBacklogMaximo()) != 0) {
      const int erro = UltimoErroSocket();
      Log(mensagens::ErroListen(CodigoErroSocket(erro)));
      AAnunciarParada = true;
      return false;
    }
  }
  return true;
}

bool TListenerThread::AbrirSocket(const TEnderecoIp& AEndereco, bool ADuplaPilha,
                                  bool ASemIpv6Tolerado, bool& ADuplaPilhaFeita,
                                  bool& AAnunciarParada) {
  ADuplaPilhaFeita = false;
  TSocketProprio socket = SocketCriar(AEndereco.Ipv6);
  if (!socket) {
    const int erro = UltimoErroSocket();
    if (ASemIpv6Tolerado && ErroSocketSemFamilia(erro)) return true;
    Log(mensagens::ErroCriarSocket(CodigoErroSocket(erro)));
    // The end of a server is told only once one of its sockets existed.
    AAnunciarParada = !FServerSockets.empty();
    return false;
  }
  if (AEndereco.Ipv6) {
    // Set either way: systems differ in their default (Windows: IPv6 only).
    ADuplaPilhaFeita = ADuplaPilha && SocketDuplaPilha(socket.Handle(), true);
    if (!ADuplaPilhaFeita) (void)SocketDuplaPilha(socket.Handle(), false);
  }
  SocketReusarEndereco(socket.Handle());
  if (SocketBind(socket.Handle(), AEndereco, static_cast<uint16_t>(FPorta)) != 0) {
    const int erro = UltimoErroSocket();
    socket.Fechar();
    ADuplaPilhaFeita = false;
    if (ASemIpv6Tolerado && ErroSocketSemFamilia(erro)) return true;  // IPv6 switched off
    Log(mensagens::ErroBind(CodigoErroSocket(erro)));
    AAnunciarParada = true;
    return false;
  }
  FServerSockets.push_back(std::move(socket));
  return true;
}

void TListenerThread::Atender(const TEnderecoIp* AEscuta) {
  Log(mensagens::ServidorIniciado(FNomeImpressora));
  SetAtivo(true);
  AnunciarRestricoes(AEscuta);
  ConferirImpressora();
  AceitarConexoes();
}

void TListenerThread::AnunciarRestricoes(const TEnderecoIp* AEscuta) {
  if (AEscuta) Log(mensagens::EscutandoSomenteEm(TextoEndereco(*AEscuta)));
  if (FRecusarTodos) {
    Log(mensagens::PermitirDeInvalido(FPermitirInvalido));
  } else if (!FPermitidos.empty()) {
    Log(mensagens::AceitandoSomenteDe(TextoListaRedes(FPermitidos)));
  }
}

int TListenerThread::Aceitar(TSocketProprio& ACliente, TEnderecoIp& AEndereco) {
  // In turn, so that a flood on one family does not starve the other.
  const size_t total = FServerSockets.size();
  for (size_t n = 0; n < total; ++n) {
    const size_t i = (FProximo + n) % total;
    const int r = SocketAccept(FServerSockets[i].Handle(), ACliente, &AEndereco);
    if (r == 0) continue;
    FProximo = (i + 1) % total;
    return r;
  }
  return 0;
}

bool TListenerThread::Admitir(TSocketProprio& ACliente, const TEnderecoIp& AEndereco) {
  if (!FRecusarTodos && EnderecoPermitido(FPermitidos, AEndereco)) return true;
  // Closed before anything is read from it: nothing of it is printed.
  ACliente.Fechar();
  const auto agora = steady_clock::now();
  const milliseconds intervalo = FOpcoes->IntervaloRecusas;
  if (FRecusas.size() >= MAXIMO_RECUSAS) {
    std::erase_if(FRecusas,
                  [&](const auto& AItem) { return agora - AItem.second.Ultima >= intervalo; });
    // A flood from ever new addresses: their lines are not held back.
    if (FRecusas.size() >= MAXIMO_RECUSAS) FRecusas.clear();
  }
  const std::string endereco = TextoEndereco(AEndereco);
  auto [item, novo] = FRecusas.try_emplace(endereco, TRecusa{agora, 0});
  if (!novo && agora - item->second.Ultima < intervalo) {
    ++item->second.Omitidas;
    return false;
  }
  // Each address at most once per interval, and all of them together a few
  // lines per interval: ever new addresses must not flood the log.
  uint64_t outras = 0;
  if (!FOpcoes->CotaRecusas->Permitir(agora, outras)) {
    if (novo) item->second.Omitidas = 0;
    ++item->second.Omitidas;
    item->second.Ultima = agora;
    return false;
  }
  TEventoLog linha =
      mensagens::ConexaoRecusada(endereco, FRecusarTodos, novo ? 0 : item->second.Omitidas);
  if (outras > 0)
    linha += mensagens::RecusasNaoInformadas(outras, FOpcoes->CotaRecusas->Linhas(),
                                             FOpcoes->CotaRecusas->Intervalo());
  Log(std::move(linha));
  item->second = TRecusa{agora, 0};
  return false;
}

void TListenerThread::ConferirImpressora() {
  // A mapping made elsewhere, or a queue renamed since, would otherwise show
  // only at the first job. Asked beside the accept loop: the spooler may be
  // slow to answer (a network lookup), and no client waits for it.
  if (Terminated()) return;
  const auto conferir = [this] {
    if (!FOpcoes->Spooler->Existe(FNomeImpressora))
      Log(mensagens::ImpressoraNaoEncontrada(FNomeImpressora));
  };
  try {
    FConferencia = std::jthread(conferir);
  } catch (const std::system_error&) {
    conferir();  // no thread to spare: asked here, before the first connection
  }
}

void TListenerThread::AceitarConexoes() {
  TFalta falta;
  while (!Terminated()) {
    // In a shortage, a second without one ends the episode.
    int espera = -1;
    if (falta.Ativa) {
      const auto resta = duration_cast<milliseconds>(falta.Ultima + 1s - steady_clock::now());
      if (resta <= 0ms) {
        Log(mensagens::FimFaltaRecursos(falta.Esperaram, falta.Fechadas));
        falta = TFalta();
        continue;
      }
      espera = static_cast<int>(resta.count());
    }
    if (falta.Pausa == 0ms) {
      const int pronto = SocketAguardarConexao(FServerSockets, FDespertador, espera);
      if (pronto == 0) continue;
      if (pronto < 0) {
        const int erro = UltimoErroSocket();
        if (Terminated()) break;
        Log(mensagens::ErroAccept(CodigoErroSocket(erro)));
        return;
      }
    }
    TEnderecoIp endereco;
    TSocketProprio cliente;
    const int aceita = Aceitar(cliente, endereco);
    if (aceita == 0) {
      falta.Pausa = 0ms;
      continue;
    }
    if (aceita < 0) {
      const int erro = UltimoErroSocket();
      if (Terminated()) break;
      if (!FalhaAccept(erro, falta)) return;
      continue;
    }
    falta.Pausa = 0ms;
    if (Admitir(cliente, endereco)) Entregar(std::move(cliente), endereco, falta);
  }
  AceitarPendentes(falta);
}

void TListenerThread::AceitarPendentes(TFalta& AFalta) {
  // Clients that connected before the stop are waiting in the queue, some
  // with their whole job sent; closing the socket now would reset them. They
  // are served as usual. Bounded, so that a flood of new connections cannot
  // hold the stop up.
  const auto prazo = steady_clock::now() + 5s;
  const int maximo = SocketBacklogMaximo();
  for (int aceitas = 0; aceitas < maximo && steady_clock::now() < prazo;) {
    TEnderecoIp endereco;
    TSocketProprio cliente;
    const int aceita = Aceitar(cliente, endereco);
    if (aceita == 0) return;
    if (aceita < 0) {
      if (!FalhaAccept(UltimoErroSocket(), AFalta)) return;
      continue;
    }
    ++aceitas;
    if (Admitir(cliente, endereco)) Entregar(std::move(cliente), endereco, AFalta);
  }
}

bool TListenerThread::FalhaAccept(int AErro, TFalta& AFalta) {
  // Out of descriptors or memory, accept fails while the listening socket is
  // fine and the connections wait in its queue. A connection that has sent
  // nothing gives its place up; with none, accept is retried after a pause
  // that doubles up to a second, as jobs end and free what they hold.
  if (!ErroSocketFaltaRecursos(AErro)) {
    Log(mensagens::ErroAccept(CodigoErroSocket(AErro)));
    return false;
  }
  ComecarFalta(AFalta, mensagens::ErroAcceptAguardando(CodigoErroSocket(AErro)));
  AFalta.Esperaram = true;
  const uint64_t marca = FOpcoes->Clientes->Fechadas();
  if (AbrirEspaco(AFalta)) {
    // Its thread closes it at once; the descriptor is then free.
    FOpcoes->Clientes->AguardarFechada(marca, 200ms);
    AFalta.Pausa = 0ms;
    return true;
  }
  AFalta.Pausa = AFalta.Pausa == 0ms ? 10ms : std::min<milliseconds>(AFalta.Pausa * 2, 1s);
  Aguardar(AFalta.Pausa);
  return true;
}

void TListenerThread::ComecarFalta(TFalta& AFalta, const TEventoLog& AEvento) {
  if (!AFalta.Ativa) Log(AEvento);
  AFalta.Ativa = true;
  AFalta.Ultima = steady_clock::now();
}

bool TListenerThread::AbrirEspaco(TFalta& AFalta, const std::string* AEndereco) {
  if (!FOpcoes->Clientes->CederLugar(AEndereco)) return false;
  if (AFalta.Fechadas++ == 0) {
    AFalta.Ativa = true;
    Log(mensagens::FechandoOciosasParaNovas());
  }
  AFalta.Ultima = steady_clock::now();
  return true;
}

bool TListenerThread::AbrirEspacoPara(TSocketProprio& ACliente, const std::string& AEndereco,
                                      TFalta& AFalta) {
  const uint64_t permitidas = ConexoesPermitidasPorEndereco(*FOpcoes);
  const uint64_t marca = FOpcoes->Clientes->Fechadas();
  if (FOpcoes->Clientes->DoEndereco(AEndereco) < permitidas) {
    if (AbrirEspaco(AFalta)) FOpcoes->Clientes->AguardarFechada(marca, 200ms);
    return true;
  }
  // Past its share, the address makes room from its own connections only,
  // without a wait: a flood of its connections must not slow the queue that
  // other clients wait in.
  if (AbrirEspaco(AFalta, &AEndereco)) return true;
  SocketFecharComReset(ACliente.Handle());
  ACliente.Fechar();
  uint64_t outras = 0;
  if (FOpcoes->CotaRecusas->Permitir(steady_clock::now(), outras)) {
    TEventoLog linha = mensagens::ConexaoRecusadaLimiteEndereco(AEndereco, permitidas,
                                                                FOpcoes->ConexoesPorEndereco);
    if (outras > 0)
      linha += mensagens::RecusasNaoInformadas(outras, FOpcoes->CotaRecusas->Linhas(),
                                               FOpcoes->CotaRecusas->Intervalo());
    Log(std::move(linha));
  }
  return false;
}

void TListenerThread::Entregar(TSocketProprio ACliente, const TEnderecoIp& AEndereco,
                               TFalta& AFalta) {
  const std::string endereco = TextoEndereco(AEndereco);
  // Keeps descriptors free for what jobs need besides their connection: an
  // idle or slow connection gives its place up before the process runs out,
  // and its close is waited for, so that connections come in no faster than
  // idle ones go. An address past its share makes room from its own.
  if (DescritoresEmFalta(*FOpcoes) && !AbrirEspacoPara(ACliente, endereco, AFalta)) return;

  std::unique_ptr<TClientThread> thread;
  const char* motivo = nullptr;
  try {
    if (FOpcoes->Ganchos.CriacaoCliente) FOpcoes->Ganchos.CriacaoCliente(TEtapaCliente::Criar);
    thread = std::make_unique<TClientThread>(std::move(ACliente), FNomeImpressora, FPorta, FOpcoes,
                                             endereco, FEnderecos.ResponderStatus);
    thread->SetOnLog(FOnLog);
  } catch (const std::bad_alloc&) {
    motivo = mensagens::MemoriaInsuficiente;
  } catch (...) {
    motivo = mensagens::ErroInesperado;
  }
  if (motivo) {
    // Whoever holds the socket now (this call, or the object) closes it. The
    // listener goes on with the next connection.
    Log(mensagens::ErroCriarThreadClienteConexaoFechada(motivo));
    return;
  }

  // Out of threads: a connection that has sent nothing gives its thread up,
  // or the connection waits for one, for a while.
  const auto desistencia = steady_clock::now() + 10s;
  milliseconds pausa{0};
  for (;;) {
    int codigo = 0;
    try {
      if (FOpcoes->Ganchos.CriacaoCliente) FOpcoes->Ganchos.CriacaoCliente(TEtapaCliente::Iniciar);
      thread->Start();
      thread.release();  // it owns itself now
      return;
    } catch (const std::system_error& e) {
      codigo = e.code().value();
    } catch (...) {
      Log(mensagens::ErroCriarThreadClienteConexaoFechada(mensagens::MemoriaInsuficiente));
      return;  // the object closes the connection
    }
    if (steady_clock::now() >= desistencia) {
      Log(mensagens::ErroCriarThreadCliente(codigo));
      return;  // the object closes the connection
    }
    ComecarFalta(AFalta, mensagens::ErroCriarThreadClienteAguardando(codigo));
    const int antes = FOpcoes->Clientes->EmExecucao();
    if (AbrirEspaco(AFalta)) {
      // Wait for that thread to end (this one counts itself, so below antes).
      const auto limite = steady_clock::now() + 1s;
      while (FOpcoes->Clientes->EmExecucao() >= antes && steady_clock::now() < limite)
        FOpcoes->Clientes->AguardarFechada(FOpcoes->Clientes->Fechadas(), 10ms);
      pausa = 0ms;
      continue;
    }
    AFalta.Esperaram = true;
    pausa = pausa == 0ms ? 10ms : std::min<milliseconds>(pausa * 2, 1s);
    Aguardar(pausa);
  }
}

void TListenerThread::Aguardar(milliseconds ATempo) {
  if (Terminated()) {
    // Stopping, with queued connections still to serve: the pause must pass.
    std::this_thread::sleep_for(ATempo);
    return;
  }
  std::unique_lock guarda(FMutex);
  FAcordar.wait_for(guarda, ATempo, [this] { return Terminated(); });
}

void TListenerThread::FecharServerSockets() { FServerSockets.clear(); }

void TListenerThread::Log(TEventoLog AEvento) {
  if (Terminated()) return;  // silent once stopped
  ReportarLog(FOnLog, FPorta, std::move(AEvento));
}

void TListenerThread::SetAtivo(bool AAtivo) {
  FEstado = AAtivo ? TEstadoServidor::Escutando : TEstadoServidor::Encerrado;
  if (Terminated()) return;
  Synchronize([this] { DoStatus(); });
}

void TListenerThread::DoStatus() {
  if (FOnStatus) FOnStatus(FPorta, Estado() == TEstadoServidor::Escutando);
}

}  // namespace spoolhub
