/*
 * Runs one listening socket for a port on its own thread and hands each accepted connection to a
 * TClientThread that owns itself and keeps the listener's printer, port, spooler and log handler.
 * Execute creates the socket, and Atender binds, listens and accepts until a stop. Parar sets
 * Terminated and wakes a blocked accept. Log and SetAtivo reach the handlers through Synchronize,
 * and they stay silent once Terminated is set, so a stop never reports "Servidor parado" or an
 * inactive status.
 */
#include "engine/spoolhub_thread.h"

#include <system_error>

#include "engine/client_thread.h"

namespace spoolhub {

TSpoolhubThread::TSpoolhubThread(int32_t APorta, const std::string& ANomeImpressora,
                                 std::shared_ptr<TSpooler> ASpooler)
    : FPorta(APorta), FNomeImpressora(ANomeImpressora), FSpooler(std::move(ASpooler)) {
  SetFreeOnTerminate(false);
}

TSpoolhubThread::~TSpoolhubThread() {
  // Deleting a running listener blocks here until Execute has returned.
  Parar();
  WaitFor();
}

void TSpoolhubThread::Parar() {
  Terminate();
  // The same mutex guards FecharServerSocket, so the wake never reaches a socket that has already
  // been closed.
  std::lock_guard guarda(FSocketMutex);
  if (FServerSocket != SOCKET_NENHUM) SocketAcordarAccept(FServerSocket);
}

void TSpoolhubThread::Execute() {
  IniciarSockets();
  const TSocket socket = SocketCriar();
  if (socket == SOCKET_NENHUM) {
    const int erro = UltimoErroSocket();
    // This returns before SetAtivo and the "Servidor parado" line, so this message is the only
    // report.
    Log("Erro ao criar socket: " + std::to_string(erro));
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
    throw;
  }
  FecharServerSocket();
  // This runs after every end of Atender: a failed bind, listen or accept, or a stop. After a
  // stop, Terminated suppresses both reports.
  SetAtivo(false);
  Log("Servidor parado");
}

void TSpoolhubThread::Atender() {
  SocketReusarEndereco(FServerSocket);
  // Only the low 16 bits are bound. For example, 65536 + 9100 listens on 9100, but the messages
  // and status reports carry the whole value.
  if (SocketBind(FServerSocket, static_cast<uint16_t>(FPorta & 0xFFFF)) != 0) {
    const int erro = UltimoErroSocket();
    Log("Erro no bind: " + std::to_string(erro));
    return;
  }
  if (SocketListen(FServerSocket, 5) != 0) {
    const int erro = UltimoErroSocket();
    Log("Erro no listen: " + std::to_string(erro));
    return;
  }
  Log("Servidor iniciado - Redirecionando para: " + FNomeImpressora);
  SetAtivo(true);

  // This check also catches a Parar that came before FServerSocket was set, which had no accept to
  // wake.
  while (!Terminated()) {
    const TSocket cliente = SocketAccept(FServerSocket);
    if (cliente == SOCKET_NENHUM) {
      const int erro = UltimoErroSocket();
      // After Parar, a failing accept is the expected wake and is not logged.
      if (!Terminated()) Log("Erro no accept: " + std::to_string(erro));
      return;
    }
    auto thread = std::make_unique<TClientThread>(cliente, FNomeImpressora, FPorta, FSpooler);
    thread->SetOnLog(FOnLog);
    try {
      thread->Start();
      thread.release();  // it owns itself now
    } catch (const std::system_error& e) {
      // No thread to serve it: the connection is closed with the object.
      Log("Erro ao criar thread do cliente: " + std::to_string(e.code().value()));
    }
  }
}

void TSpoolhubThread::FecharServerSocket() {
  TSocket socket;
  {
    std::lock_guard guarda(FSocketMutex);
    socket = FServerSocket;
    FServerSocket = SOCKET_NENHUM;
  }
  if (socket != SOCKET_NENHUM) SocketFechar(socket);
}

void TSpoolhubThread::Log(const std::string& AMsg) {
  // The text waits in FLogMsg until DoLog reads it inside Synchronize.
  if (Terminated()) return;
  FLogMsg = "[Porta " + std::to_string(FPorta) + "] " + AMsg;
  Synchronize([this] { DoLog(); });
}

void TSpoolhubThread::SetAtivo(bool AAtivo) {
  // FAtivo changes even after a stop; only the report is skipped.
  FAtivo = AAtivo;
  if (Terminated()) return;
  Synchronize([this] { DoStatus(); });
}

void TSpoolhubThread::DoLog() {
  if (FOnLog) FOnLog(FLogMsg);
}

void TSpoolhubThread::DoStatus() {
  if (FOnStatus) FOnStatus(FPorta, FAtivo);
}

}  // namespace spoolhub
