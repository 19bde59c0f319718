#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/enderecos.h"
#include "base/thread.h"
#include "engine/events.h"
#include "engine/opcoes_engine.h"
#include "engine/sockets.h"
#include "engine/spooler.h"

namespace spoolhub {

/// Where a server stands, as the window shows it. Parado is a port the manager
/// holds no listener for; Encerrado is a listener that ended by itself (port
/// refused, socket, bind or listen failed, accept failed for good).
enum class TEstadoServidor { Parado, Iniciando, Escutando, Encerrado };

/// Where a mapping's server listens and whom it serves, as the user wrote them
/// (spoolhub.ini's EnderecoEscuta and PermitirDe); checked by the listener.
struct TEnderecosServidor {
  /// One local address, IPv4 or IPv6; empty: every address of both families.
  std::string EnderecoEscuta = {};
  /// Addresses and CIDR networks whose connections are served, separated by
  /// commas and/or blanks; empty: everyone.
  std::string PermitirDe = {};
  /// Answer the clients' ESC/POS status requests (TClientThread).
  bool ResponderStatus = true;

  bool operator==(const TEnderecosServidor&) const = default;
};

/// The server of one printer mapping: listens on the mapping's port (with the
/// system's longest backlog, SocketBacklogMaximo) and starts
/// one TClientThread per accepted connection. Reports its messages and its
/// listening state to the main thread; once stopped with Parar it reports
/// nothing more. A port outside 1..65535 is refused before any socket exists:
/// one message, then (port, false). When descriptors or threads run short,
/// connections that have sent nothing make room for new ones, the oldest
/// first; with none to close, accepting is only delayed. Other accept
/// failures end it. When stopped, it still accepts and serves the connections
/// already waiting in its queue before it closes the socket, so no client that
/// got through is reset. Owned by TSpoolhubManager.
///
/// Without an address it listens on IPv6 and IPv4 alike: one dual-stack
/// socket, or one socket per family where the system offers no such socket
/// (IPv4 alone where it has no IPv6). With AEnderecos.EnderecoEscuta, on that
/// address only; one that is not an address literal is told and the listener
/// ends at once, as after a failed bind. With AEnderecos.PermitirDe, a
/// connection from elsewhere is closed as soon as it is accepted, before any
/// byte is read, and told at most once a minute per address; a list that
/// cannot be read is told at start and refuses everyone.
class TListenerThread final : public TThread {
 public:
  /// The thread does not run until Start; attach OnLog and OnStatus before.
  /// AOpcoes, resolved (ResolverOpcoes), goes on to its client threads.
  TListenerThread(int32_t APorta, const std::string& ANomeImpressora,
                  std::shared_ptr<const TOpcoesEngine> AOpcoes, TEnderecosServidor AEnderecos = {});

  /// Parar, then waits for the body (serving hand-overs on the main thread).
  ~TListenerThread() override;

  int32_t Porta() const { return FPorta; }
  const std::string& NomeImpressora() const { return FNomeImpressora; }
  const TEnderecosServidor& Enderecos() const { return FEnderecos; }

  const TLogEvent& OnLog() const { return FOnLog; }
  void SetOnLog(TLogEvent AOnLog) { FOnLog = std::move(AOnLog); }
  const TStatusEvent& OnStatus() const { return FOnStatus; }
  void SetOnStatus(TStatusEvent AOnStatus) { FOnStatus = std::move(AOnStatus); }

  /// Iniciando until the socket listens, then Escutando, and Encerrado once the
  /// body is over. Readable from any thread; each change is made before the
  /// status hand-over that announces it, so OnStatus already sees it.
  TEstadoServidor Estado() const { return FEstado.load(); }

  /// Asks the listener to stop and wakes its wait for connections (or the
  /// pause after a failed accept), leaving the listening socket and its queue
  /// alone. Silent from here on: no more messages, no status hand-over (Estado
  /// still ends as Encerrado). Any thread, any number of times, before, during
  /// or after the body; does not wait.
  void Parar();

 protected:
  void Execute() override;
  void Falhou(const std::string& ADescricao) noexcept override;

 private:
  /// A shortage of descriptors or threads for new connections. One episode
  /// lasts until a second passes without shortage; it is told in one line at
  /// its start, one when the first idle connection is closed, one at its end.
  struct TFalta {
    bool Ativa = false;
    bool Esperaram = false;  // accept failed, or no thread: connections had to wait
    int Fechadas = 0;        // idle connections closed to make room
    std::chrono::steady_clock::time_point Ultima;
    std::chrono::milliseconds Pausa{0};  // before the next try; 0 after a success
  };

  /// A connection refused from one address: when it was last told, and how
  /// many were refused since without a word.
  struct TRecusa {
    std::chrono::steady_clock::time_point Ultima;
    uint64_t Omitidas = 0;
  };

  void Log(TEventoLog AEvento);
  /// Creates, binds and listens; false when the listener ends (told).
  /// AAnunciarParada is set when that end is told with "Servidor parado".
  bool Abrir(const TEnderecoIp& AEndereco, bool ATodos, bool& AAnunciarParada);
  /// One listening socket bound to AEndereco, added to FServerSockets. With
  /// ASemIpv6Tolerado a system without IPv6 is no failure: true without a
  /// socket. ADuplaPilhaFeita: it takes IPv4 too.
  bool AbrirSocket(const TEnderecoIp& AEndereco, bool ADuplaPilha, bool ASemIpv6Tolerado,
                   bool& ADuplaPilhaFeita, bool& AAnunciarParada);
  /// Tells what limits the server: AEscuta, the one address it listens on
  /// (null: all), and whom it serves.
  void AnunciarRestricoes(const TEnderecoIp* AEscuta);
  /// Takes a waiting connection of any listening socket, in turn; as
  /// SocketAccept.
  int Aceitar(TSocketProprio& ACliente, TEnderecoIp& AEndereco);
  /// Closes a connection that PermitirDe does not admit; false then.
  bool Admitir(TSocketProprio& ACliente, const TEnderecoIp& AEndereco);
  void SetAtivo(bool AAtivo);
  void DoStatus();
  void Atender(const TEnderecoIp* AEscuta);
  void AceitarConexoes();
  void AceitarPendentes(TFalta& AFalta);
  /// Handles a failed SocketAccept; false when the failure ends the listener.
  bool FalhaAccept(int AErro, TFalta& AFalta);
  void Entregar(TSocketProprio ACliente, const TEnderecoIp& AEndereco, TFalta& AFalta);
  /// In a shortage of descriptors, makes room for ACliente from AEndereco:
  /// within the address's share (TOpcoesEngine::ConexoesPorEndereco) as
  /// AbrirEspaco does; past it, one of the address's own idle or slow
  /// connections gives way, or ACliente is reset and the refusal told (false).
  bool AbrirEspacoPara(TSocketProprio& ACliente, const std::string& AEndereco, TFalta& AFalta);
  /// Makes room (CederLugar, of AEndereco only if given), telling it once per
  /// episode. False when there is nothing to close.
  bool AbrirEspaco(TFalta& AFalta, const std::string* AEndereco = nullptr);
  void ComecarFalta(TFalta& AFalta, const TEventoLog& AEvento);
  /// Asks the spooler for the printer on a thread of its own (FConferencia),
  /// and warns when it has none.
  void ConferirImpressora();
  /// A pause that Parar cuts short; once stopped, a whole pause.
  void Aguardar(std::chrono::milliseconds ATempo);
  void FecharServerSockets();

  int32_t FPorta;
  std::string FNomeImpressora;
  // Only the listener's own thread creates, passes to calls and closes the
  // socket; Parar merely wakes it through FDespertador. So its number is
  // never recycled while some thread may still use it, and its queue is never
  // reset under waiting clients.
  std::vector<TSocketProprio> FServerSockets;
  size_t FProximo = 0;  // the socket Aceitar tries first
  TEnderecosServidor FEnderecos;
  std::vector<TRedeIp> FPermitidos;
  bool FRecusarTodos = false;  // PermitirDe could not be read
  std::string FPermitirInvalido;
  std::unordered_map<std::string, TRecusa> FRecusas;
  // Guards FDespertador's creation against Parar, and with FAcordar makes
  // the pause after a failed accept wake when Parar is called.
  std::mutex FMutex;
  TDespertador FDespertador;
  std::condition_variable FAcordar;
  std::atomic<TEstadoServidor> FEstado{TEstadoServidor::Iniciando};
  TLogEvent FOnLog;
  TStatusEvent FOnStatus;
  std::shared_ptr<const TOpcoesEngine> FOpcoes;
  std::jthread FConferencia;  // the printer's lookup; last, so it ends first
};

}  // namespace spoolhub
