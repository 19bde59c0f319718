#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/events.h"
#include "engine/spooler.h"

namespace spoolhub {

/// Watches the printers of the running mappings, and every job handed to
/// them until the spooler finishes it, with a light poll of the spooler: one
/// question per printer and per job followed every Intervalo, and none at all
/// while it watches nothing. Tells the log (lines that begin "Aviso:" for the
/// journal's warning priority) when a printer stops and when it is ready
/// again, and when a job waits longer than LimiteEspera. Its handlers run on
/// the main thread.
class TVigiaImpressoras final {
 public:
  struct TOpcoes {
    std::chrono::milliseconds Intervalo = std::chrono::seconds(10);
    std::chrono::milliseconds LimiteEspera = std::chrono::minutes(1);
  };
  /// A printer's state changed (ANome, its new state), or one of its jobs
  /// began or ended to wait too long.
  using TMudancaEvent = std::function<void(const std::string& ANome, const TEstadoImpressora&)>;

  TVigiaImpressoras(std::shared_ptr<TSpooler> ASpooler, TOpcoes AOpcoes);
  explicit TVigiaImpressoras(std::shared_ptr<TSpooler> ASpooler)
      : TVigiaImpressoras(std::move(ASpooler), TOpcoes{}) {}
  /// Stops the watch; on the main thread it serves hand-overs meanwhile.
  ~TVigiaImpressoras();
  TVigiaImpressoras(const TVigiaImpressoras&) = delete;
  TVigiaImpressoras& operator=(const TVigiaImpressoras&) = delete;

  /// Set before the first Vigiar.
  void SetOnLog(TLogEvent AOnLog) { FOnLog = std::move(AOnLog); }
  void SetOnMudanca(TMudancaEvent AOnMudanca) { FOnMudanca = std::move(AOnMudanca); }

  /// The printers to watch from now on (the others are forgotten).
  void Vigiar(std::vector<std::string> ANomes);
  /// Follows job AId of ANome until the spooler finishes it.
  void Acompanhar(const std::string& ANome, int AId);
  /// The printers that do not print now, in words for a status line:
  /// "impressora Cozinha parada: sem papel"; empty when every one prints.
  std::string Resumo() const;
  /// Each printer that does not print, or holds a job waiting longer than
  /// LimiteEspera, with what is wrong in a few words.
  std::map<std::string, std::string> Problemas() const;
  /// The last state seen of ANome (unknown before the first look).
  TEstadoImpressora Estado(const std::string& ANome) const;
  /// Rounds of questions made so far: the watch's cost.
  uint64_t Voltas() const;

 private:
  struct TTrabalho {
    std::string Nome;
    int Id = 0;
    std::chrono::steady_clock::time_point Desde;
    bool Avisado = false;
  };
  void Executar();
  void Volta();
  void Avisar(const TEventoLog& AEvento);

  const std::shared_ptr<TSpooler> FSpooler;
  const TOpcoes FOpcoes;
  TLogEvent FOnLog;
  TMudancaEvent FOnMudanca;
  mutable std::mutex FMutex;
  std::condition_variable FAcordar;
  std::vector<std::string> FNomes;                    // guarded by FMutex
  std::map<std::string, TEstadoImpressora> FEstados;  // guarded by FMutex
  std::vector<TTrabalho> FTrabalhos;                  // guarded by FMutex
  uint64_t FVoltas = 0;                               // guarded by FMutex
  bool FNovos = false;     // the printers changed since the last round; guarded by FMutex
  bool FFim = false;       // guarded by FMutex
  bool FTerminou = false;  // guarded by FMutex
  std::thread FThread;     // last: started once everything else exists
};

/// Hands job AId of ANome to every watch that watches ANome: the engine calls
/// it for each job the spooler accepted. Any thread.
void AcompanharTrabalho(const std::string& ANome, int AId);

}  // namespace spoolhub
