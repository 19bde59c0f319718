#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anuncio_rede.h"
#include "engine/events.h"
#include "engine/listener_thread.h"
#include "engine/opcoes_engine.h"
#include "engine/spooler.h"

namespace spoolhub {

/// The set of running servers, one listener per port value: the only way the
/// program starts, stops and asks about them. Main thread only. Stopping
/// through the manager is silent: the caller reports the stop itself.
/// How long the program's end waits for the jobs still in flight
/// (EncerrarClientes), in the window program and the service alike.
inline constexpr std::chrono::seconds ESPERA_TRABALHOS_NO_FIM{20};

class TSpoolhubManager {
 public:
  /// Every listener and client thread it makes works with AOpcoes.
  explicit TSpoolhubManager(TOpcoesEngine AOpcoes = {});

  /// PararTodos.
  ~TSpoolhubManager();

  TSpoolhubManager(const TSpoolhubManager&) = delete;
  TSpoolhubManager& operator=(const TSpoolhubManager&) = delete;

  /// Handed to each listener at its creation; later changes do not reach
  /// listeners that already exist. Set them before the first IniciarServidor.
  const TLogEvent& OnLog() const { return FOnLog; }
  void SetOnLog(TLogEvent AOnLog) { FOnLog = std::move(AOnLog); }
  const TStatusEvent& OnStatus() const { return FOnStatus; }
  void SetOnStatus(TStatusEvent AOnStatus) { FOnStatus = std::move(AOnStatus); }

  /// One server to start: a mapping's port, printer, description, and where
  /// it listens and whom it serves.
  struct TPedido {
    int32_t Porta;
    std::string NomeImpressora;
    std::string Descricao;
    TEnderecosServidor Enderecos = {};
  };

  /// Starts a listener for APorta serving ANomeImpressora, unless the port is
  /// present. A present listener that ended by itself (Encerrado) is stopped
  /// and replaced, which is how the user retries a port. True if it started
  /// one; whether it manages to listen is reported later through the handlers.
  /// Replacing waits for the old listener and serves hand-overs meanwhile.
  /// ADescricao names the announcement on the network (SetAnunciarRede).
  bool IniciarServidor(int32_t APorta, const std::string& ANomeImpressora,
                       const std::string& ADescricao = {});

  /// The same for APedido, whose listener also gets its addresses.
  bool IniciarServidor(const TPedido& APedido);

  /// Starts the server of each of APedidos that is stopped or whose listener
  /// gave up, in order. A port that an earlier one already gave is reported
  /// through ALog (main thread, at once) and skipped. Returns the ports
  /// asked for, each once.
  std::vector<int32_t> IniciarServidores(const std::vector<TPedido>& APedidos,
                                         const TLogEvent& ALog);

  /// Stops and frees the listener of APorta, if any; returns once its thread
  /// has ended, having served hand-overs meanwhile. The port is absent during
  /// that wait. Jobs already accepted run on.
  void PararServidor(int32_t APorta);

  /// Stops every listener side by side and returns once all have ended. Every
  /// port stays present until the last one has ended.
  void PararTodos();

  /// True while the manager holds a listener for APorta, whether or not it
  /// listens (one whose bind failed still counts); EstadoServidor says whether
  /// it listens.
  bool ServidorAtivo(int32_t APorta) const;

  /// The state of the listener held for APorta; Parado when none is held.
  TEstadoServidor EstadoServidor(int32_t APorta) const;

  // --- Client connections --------------------------------------------------
  // Client threads outlive the listeners that made them: PararServidor and
  // PararTodos leave them running. These see and end all of them (those of
  // every engine sharing this one's TOpcoesEngine::Clientes), so that the
  // program's end can wait for jobs in flight.

  /// Client threads still running (jobs being received or printed).
  int ClientesEmExecucao() const;

  /// Client threads that hold a job: bytes of a job received and not yet
  /// handed over, or a job being handed to the spooler.
  int ClientesComTrabalho() const;

  /// Closes at once every client connection that holds no job; connections
  /// with a job run on. Any thread.
  void FecharClientesOciosos();

  /// Waits up to ATempo for every client thread to end; true if none is left.
  /// On the main thread it keeps serving their hand-overs meanwhile.
  bool AguardarClientes(std::chrono::milliseconds ATempo);

  /// The client threads of this manager's engine, which outlive it: what
  /// waits for them once the manager is gone.
  std::shared_ptr<TClientes> Clientes() const;

  /// The program's end, once the listeners have stopped: closes the
  /// connections that hold no job at once, then waits up to AEspera for the
  /// jobs still being received or printed, closing each connection whose job
  /// has been handed over. ALog gets how many jobs it waits for and how many
  /// it cut off (mensagens::AguardandoConexoes, ConexoesInterrompidas).
  /// AInterromper, asked every 100 ms, ends the wait early when it returns
  /// true. Main thread; serves hand-overs meanwhile. True if no client is left.
  bool EncerrarClientes(std::chrono::milliseconds AEspera, const TLogEvent& ALog,
                        const std::function<bool()>& AInterromper = {});

  // --- Announcement on the network (DNS-SD) ---------------------------------

  /// On: each server is announced from its listener's report that it listens
  /// until it is stopped or ends by itself, through the system's announcer
  /// (AnuncioRedeSistema), which logs through OnLog, on the interface and
  /// family of its address (AlcanceAnuncio: a loopback-only server is not
  /// announced). Turned on, the servers that listen now are announced at
  /// once; off (the default) withdraws everything and closes the announcer.
  /// Setting the state it is in changes nothing.
  void SetAnunciarRede(bool AAnunciar);
  bool AnunciarRede() const;

  /// Announces through AAnuncio instead (tests); null is off. What the
  /// announcer before it announced is withdrawn first.
  void SetAnuncioRede(std::unique_ptr<TAnuncioRede> AAnuncio);

  /// The description that names the server of APorta on the network: a
  /// server announced now is announced again under the new name, without a
  /// stop of its listener. Nothing when no server is held for APorta.
  void SetDescricao(int32_t APorta, const std::string& ADescricao);

 private:
  void AoMudarEscuta(const TListenerThread* AServidor, bool AAtivo);
  void RetirarAnuncios();

  std::vector<std::unique_ptr<TListenerThread>> FServidores;
  TLogEvent FOnLog;
  TStatusEvent FOnStatus;
  std::shared_ptr<const TOpcoesEngine> FOpcoes;  // resolved (ResolverOpcoes), never null
  std::unique_ptr<TAnuncioRede> FAnuncio;
  std::map<int32_t, std::string> FDescricoes;  // of each held server's port
};

/// APedidos in order, less each one whose port an earlier one already gave;
/// those are told through ALog (mensagens::PortaRepetida), if set.
std::vector<TSpoolhubManager::TPedido> SemPortasRepetidas(
    std::vector<TSpoolhubManager::TPedido> APedidos, const TLogEvent& ALog);

}  // namespace spoolhub
