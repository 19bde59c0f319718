#include "engine/listener_thread.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "engine/client_thread.h"
#include "engine/mensagens.h"

namespace spoolhub {

TListenerThread::TListenerThread(int32_t APorta, const std::string& ANomeImpressora,
                                 std::shared_ptr<TSpooler> ASpooler)
    : FPorta(APorta), FNomeImpressora(ANomeImpressora), FSpooler(std::move(ASpooler)) {
  SetFreeOnTerminate(false);
}

TListenerThread::~TListenerThread() {
  Parar();
  WaitFor();
}

void TListenerThread::Parar() {
  Terminate();
  std::lock_guard guarda(FSocketMutex);
  if (FServerSocket != SOCKET_NENHUM) SocketAcordarAccept(FServerSocket);
  FAcordar.notify_all();
}

void TListenerThread::Execute() {
  if (FPorta < 1 || FPorta > 65535) {
    // bind would take only the low 16 bits: 70000 would quietly serve 4464,
    // and 0 a port the system picks, where no client would ever look.
    Log(mensagens::PortaInvalida);
    SetAtivo(false);
    return;
  }
  IniciarSockets();
  const TSocket socket = SocketCriar();
  if (socket == SOCKET_NENHUM) {
    const int erro = UltimoErroSocket();
    Log(mensagens::ErroCriarSocket(CodigoErroSocket(erro)));
    SetAtivo(false);  // the window shows the server as failed
    return;
  }
  {
    std::lock_guard guarda(FSocketMutex);
    FServerSocket = socket;
  }
  // A Parar that came before the socket existed found nothing to wake; the
  // Terminated test before each accept catches it.
  try {
    Atender();
  } catch (...) {
    FecharServerSocket();
    FEstado = TEstadoServidor::Encerrado;
    throw;
  }
  FecharServerSocket();
  SetAtivo(false);
  Log(mensagens::ServidorParado);
}

void TListenerThread::Atender() {
  SocketReusarEndereco(FServerSocket);
  if (SocketBind(FServerSocket, static_cast<uint16_t>(FPorta)) != 0) {
    const int erro = UltimoErroSocket();
    Log(mensagens::ErroBind(CodigoErroSocket(erro)));
    return;
  }
  if (SocketListen(FServerSocket, SocketBacklogMaximo()) != 0) {
    const int erro = UltimoErroSocket();
    Log(mensagens::ErroListen(CodigoErroSocket(erro)));
    return;
  }
  Log(mensagens::ServidorIniciado(FNomeImpressora));
  SetAtivo(true);
  ConferirImpressora();
  AceitarConexoes();
}

void TListenerThread::ConferirImpressora() {
  // A mapping made elsewhere, or a queue renamed since, would otherwise show
  // only at the first job. Asked on this thread: the spooler may be slow.
  if (Terminated()) return;
  const std::vector<std::string> impressoras = FSpooler->Impressoras();
  if (std::find(impressoras.begin(), impressoras.end(), FNomeImpressora) != impressoras.end())
    return;
  Log(mensagens::ImpressoraNaoEncontrada(FNomeImpressora));
}

void TListenerThread::AceitarConexoes() {
  using namespace std::chrono;
  using namespace std::chrono_literals;
  // Out of descriptors or memory, accept fails while the listening socket is
  // fine and the connections wait in its queue; they are taken once jobs end
  // and free what they hold. Meanwhile accept is retried after a pause that
  // doubles up to a second. One log line opens the episode and one closes it,
  // after a second without a failure: draining the queue fills the process
  // again for a moment, and each round must not tell the story anew.
  bool emFalta = false;
  milliseconds pausa{0};  // 0 while the last accept succeeded
  steady_clock::time_point ultimaFalha;
  while (!Terminated()) {
    if (emFalta && pausa == 0ms) {
      const auto resta = duration_cast<milliseconds>(ultimaFalha + 1s - steady_clock::now());
      if (resta <= 0ms ||
          SocketAguardarLeitura(FServerSocket, static_cast<int>(resta.count())) == 0) {
        emFalta = false;
        Log(mensagens::ConexoesVoltaram);
        continue;
      }
    }
    const TSocket cliente = SocketAccept(FServerSocket);
    if (cliente == SOCKET_NENHUM) {
      const int erro = UltimoErroSocket();
      if (Terminated()) return;
      if (!ErroSocketFaltaRecursos(erro)) {
        Log(mensagens::ErroAccept(CodigoErroSocket(erro)));
        return;
      }
      if (!emFalta) Log(mensagens::ErroAcceptAguardando(CodigoErroSocket(erro)));
      emFalta = true;
      pausa = pausa == 0ms ? 10ms : std::min<milliseconds>(pausa * 2, 1s);
      ultimaFalha = steady_clock::now();
      Aguardar(pausa);
      continue;
    }
    pausa = 0ms;
    auto thread = std::make_unique<TClientThread>(cliente, FNomeImpressora, FPorta, FSpooler);
    thread->SetOnLog(FOnLog);
    try {
      thread->Start();
      thread.release();  // it owns itself now
    } catch (const std::system_error& e) {
      // No thread to serve it: the connection is closed with the object.
      Log(mensagens::ErroCriarThreadCliente(e.code().value()));
    }
  }
}

void TListenerThread::Aguardar(std::chrono::milliseconds ATempo) {
  std::unique_lock guarda(FSocketMutex);
  FAcordar.wait_for(guarda, ATempo, [this] { return Terminated(); });
}

void TListenerThread::FecharServerSocket() {
  TSocket socket;
  {
    std::lock_guard guarda(FSocketMutex);
    socket = FServerSocket;
    FServerSocket = SOCKET_NENHUM;
  }
  if (socket != SOCKET_NENHUM) SocketFechar(socket);
}

void TListenerThread::Log(std::string AMsg) {
  if (Terminated()) return;  // silent once stopped
  ReportarLog(FOnLog, FPorta, std::move(AMsg));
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
