#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "config/config_manager.h"
#include "engine/spoolhub_manager.h"

namespace spoolhub {

/// The headless form of the program: serves every active mapping of a
/// configuration until told to stop, writing each log line to a stream. It
/// never writes the configuration.
class TSpoolhubService {
 public:
  /// Exit status for a configuration that gives nothing to serve.
  static constexpr int kSemConfiguracao = 78;  // EX_CONFIG
  /// Exit status when no active mapping could listen (ports in use, refused):
  /// the service manager should restart it later.
  static constexpr int kNenhumaPorta = 69;  // EX_UNAVAILABLE

  /// AConfig is read, never written. Log lines go to ASaida, flushed each.
  TSpoolhubService(TConfigManager& AConfig, std::FILE* ASaida);

  /// How long a stop waits for connections that are still receiving or
  /// printing a job before it cuts them off.
  void SetEsperaClientes(std::chrono::milliseconds AEspera) { FEsperaClientes = AEspera; }

  /// Main thread (bound to TMainThread). Loads the configuration, starts all
  /// active mappings (a port given twice is served once, and the log says
  /// so), reports how many of them listen and ends with kNenhumaPorta when
  /// none does; else serves hand-overs until Parar has been called once;
  /// then stops the servers and waits for running jobs. A second Parar while
  /// waiting cuts them off. Returns the process's exit status.
  int Executar();

  /// Asks Executar to end. Any thread, but not from a signal handler: the
  /// program takes its signals on a thread of its own.
  void Parar();

  /// The log line for AMsg: timestamp, " - ", the message.
  void Log(const std::string& AMsg);

 private:
  void AguardarTrabalhos();

  TConfigManager& FConfig;
  std::FILE* FSaida;
  std::chrono::milliseconds FEsperaClientes{std::chrono::seconds(20)};
  std::atomic<int> FPedidosParada{0};
};

}  // namespace spoolhub
