/*
 * A background thread polls a spooler for each watched printer's state and for whether each
 * followed job is finished, and turns every change into a log event and a change callback, both
 * run through the main thread. Vigiar installs a sorted, deduplicated name list and wakes the
 * thread. Acompanhar adds jobs; it is reached for all live watches through AcompanharTrabalho and
 * a process-wide registry. All shared state lives under FMutex, but spooler queries and handler
 * calls run with the mutex released, so Volta rechecks that a name or job still exists after each
 * query. The destructor unregisters the watch, signals the end and joins the thread.
 */
#include "engine/vigia_impressoras.h"

#include <algorithm>

#include "base/main_thread.h"
#include "engine/mensagens.h"

namespace spoolhub {
namespace {

using TRelogio = std::chrono::steady_clock;

/// The watches that exist, for AcompanharTrabalho. Never destroyed.
struct TVigias {
  std::mutex Mutex;
  std::vector<TVigiaImpressoras*> Todas;
};

// A function-local static pointer to a heap object: it is built on first use from any thread and
// is never freed.
TVigias& Vigias() {
  static auto* vigias = new TVigias;
  return *vigias;
}

}  // namespace

TVigiaImpressoras::TVigiaImpressoras(std::shared_ptr<TSpooler> ASpooler, TOpcoes AOpcoes)
    : FSpooler(std::move(ASpooler)), FOpcoes(AOpcoes) {
  // The thread starts with FNomes empty, so it goes straight into its untimed wait until Vigiar
  // names a printer.
  FThread = std::thread([this] { Executar(); });
  auto& v = Vigias();
  std::lock_guard guarda(v.Mutex);
  v.Todas.push_back(this);
}

TVigiaImpressoras::~TVigiaImpressoras() {
  {
    auto& v = Vigias();
    std::lock_guard guarda(v.Mutex);
    // Unregistering first means AcompanharTrabalho can hand this watch no more jobs while it shuts
    // down.
    std::erase(v.Todas, this);
  }
  {
    std::lock_guard guarda(FMutex);
    FFim = true;
  }
  FAcordar.notify_all();
  // Its last lines may wait for the main thread.
  if (TMainThread::IsCurrent()) {
    TMainThread::RunUntil([this] {
      std::lock_guard guarda(FMutex);
      return FTerminou;
    });
  }
  FThread.join();
}

void TVigiaImpressoras::Vigiar(std::vector<std::string> ANomes) {
  // Sorting keeps FNomes valid for binary_search; duplicates go, so {"Bar","Cozinha","Bar"}
  // becomes {"Bar","Cozinha"}. FNovos becomes true only when the list really differs, so passing
  // the same set again forces no early round.
  std::sort(ANomes.begin(), ANomes.end());
  ANomes.erase(std::unique(ANomes.begin(), ANomes.end()), ANomes.end());
  {
    std::lock_guard guarda(FMutex);
    FNovos = FNovos || ANomes != FNomes;
    FNomes = std::move(ANomes);
    std::erase_if(FEstados, [&](const auto& AItem) {
      return !std::binary_search(FNomes.begin(), FNomes.end(), AItem.first);
    });
    std::erase_if(FTrabalhos, [&](const TTrabalho& ATrabalho) {
      return !std::binary_search(FNomes.begin(), FNomes.end(), ATrabalho.Nome);
    });
  }
  FAcordar.notify_all();
}

void TVigiaImpressoras::Acompanhar(const std::string& ANome, int AId) {
  std::lock_guard guarda(FMutex);
  // Jobs for printers this watch does not watch are ignored, so every watch can be offered every
  // job.
  if (!std::binary_search(FNomes.begin(), FNomes.end(), ANome)) return;
  FTrabalhos.push_back({ANome, AId, TRelogio::now(), false});
}

std::string TVigiaImpressoras::Resumo() const {
  std::lock_guard guarda(FMutex);
  std::string resumo;
  for (const auto& [nome, estado] : FEstados) {
    if (estado.Pronta()) continue;
    if (!resumo.empty()) resumo += "; ";
    resumo += mensagens::ImpressoraNaoImprime(nome, mensagens::DescreverEstado(estado));
  }
  return resumo;
}

std::map<std::string, std::string> TVigiaImpressoras::Problemas() const {
  std::lock_guard guarda(FMutex);
  std::map<std::string, std::string> problemas;
  for (const auto& [nome, estado] : FEstados)
    if (!estado.Pronta()) problemas[nome] = mensagens::DescreverEstado(estado);
  // Only warned jobs appear. A job's text follows the printer's own description after ", ", or
  // stands alone when the printer is ready.
  for (const TTrabalho& trabalho : FTrabalhos) {
    if (!trabalho.Avisado) continue;
    std::string& texto = problemas[trabalho.Nome];
    texto += texto.empty() ? "" : ", ";
    texto += mensagens::TrabalhoEsperando(trabalho.Id, FOpcoes.LimiteEspera);
  }
  return problemas;
}

TEstadoImpressora TVigiaImpressoras::Estado(const std::string& ANome) const {
  std::lock_guard guarda(FMutex);
  const auto item = FEstados.find(ANome);
  return item == FEstados.end() ? TEstadoImpressora{} : item->second;
}

uint64_t TVigiaImpressoras::Voltas() const {
  std::lock_guard guarda(FMutex);
  return FVoltas;
}

void TVigiaImpressoras::Executar() {
  std::unique_lock guarda(FMutex);
  while (!FFim) {
    if (FNomes.empty()) {
      // Nothing to watch: no wake-up at all.
      FAcordar.wait(guarda, [this] { return FFim || !FNomes.empty(); });
      continue;
    }
    // FNovos is cleared before the round, so a Vigiar made during the round ends the following
    // wait at once instead of after Intervalo.
    FNovos = false;
    guarda.unlock();
    Volta();
    guarda.lock();
    ++FVoltas;
    // A printer newly watched is looked at at once.
    FAcordar.wait_for(guarda, FOpcoes.Intervalo, [this] { return FFim || FNovos; });
  }
  // FTerminou is what the destructor's RunUntil waits for; Notify lets the main thread recheck it.
  FTerminou = true;
  guarda.unlock();
  TMainThread::Notify();
}

void TVigiaImpressoras::Volta() {
  // Working on a copy lets each spooler query run without holding FMutex.
  std::vector<std::string> nomes;
  {
    std::lock_guard guarda(FMutex);
    nomes = FNomes;
  }
  for (const std::string& nome : nomes) {
    const TEstadoImpressora estado = FSpooler->Estado(nome);
    TEstadoImpressora anterior;
    bool visto = false;
    {
      std::lock_guard guarda(FMutex);
      // A printer dropped by Vigiar during the query is skipped, so its state does not reappear in
      // FEstados.
      if (!std::binary_search(FNomes.begin(), FNomes.end(), nome)) continue;
      auto [item, novo] = FEstados.try_emplace(nome, estado);
      visto = !novo;
      anterior = item->second;
      item->second = estado;
    }
    const std::string descricao = mensagens::DescreverEstado(estado);
    // On first sight, only a printer that is not ready counts. Later, a change in readiness
    // counts, and so does a new description while not ready. "parada" to "parada, sem papel" is
    // reported; ready to ready is not.
    const bool mudou =
        !visto ? !estado.Pronta()
               : anterior.Pronta() != estado.Pronta() ||
                     (!estado.Pronta() && mensagens::DescreverEstado(anterior) != descricao);
    if (!mudou) continue;
    Avisar(estado.Pronta() ? mensagens::ImpressoraVoltou(nome)
                           : mensagens::AvisoImpressoraParada(nome, descricao));
    if (FOnMudanca) TMainThread::Synchronize([&] { FOnMudanca(nome, estado); });
  }

  std::vector<TTrabalho> trabalhos;
  {
    std::lock_guard guarda(FMutex);
    trabalhos = FTrabalhos;
  }
  for (const TTrabalho& trabalho : trabalhos) {
    // An empty result (the spooler no longer knows the job) is treated as finished through
    // value_or(true).
    const std::optional<bool> concluido = FSpooler->TrabalhoConcluido(trabalho.Nome, trabalho.Id);
    // Only jobs not yet warned can run out of time, so each job is warned of at most once.
    const bool esgotado =
        !trabalho.Avisado && TRelogio::now() - trabalho.Desde >= FOpcoes.LimiteEspera;
    {
      std::lock_guard guarda(FMutex);
      const auto item = std::find_if(FTrabalhos.begin(), FTrabalhos.end(), [&](const auto& AItem) {
        return AItem.Nome == trabalho.Nome && AItem.Id == trabalho.Id;
      });
      if (item == FTrabalhos.end()) continue;
      // Finished, or the spooler no longer knows it: nothing more to follow.
      if (concluido.value_or(true)) {
        FTrabalhos.erase(item);
        // A job finished before any warning is dropped silently; only a warned job gets a
        // "printed" line.
        if (!trabalho.Avisado) continue;
      } else if (esgotado) {
        item->Avisado = true;
      } else {
        continue;
      }
    }
    if (concluido.value_or(true)) {
      Avisar(mensagens::TrabalhoImpresso(trabalho.Id, trabalho.Nome));
    } else {
      Avisar(mensagens::AvisoTrabalhoEsperando(
          trabalho.Id, trabalho.Nome, FOpcoes.LimiteEspera,
          mensagens::DescreverEstado(FSpooler->Estado(trabalho.Nome))));
    }
    if (FOnMudanca) {
      // Estado takes FMutex itself, so it runs only after the guarded block has closed.
      const TEstadoImpressora estado = Estado(trabalho.Nome);
      TMainThread::Synchronize([&] { FOnMudanca(trabalho.Nome, estado); });
    }
  }
}

void TVigiaImpressoras::Avisar(const TEventoLog& AEvento) {
  TMainThread::Synchronize([&] {
    if (FOnLog) FOnLog(AEvento);
  });
}

void AcompanharTrabalho(const std::string& ANome, int AId) {
  auto& v = Vigias();
  std::lock_guard guarda(v.Mutex);
  for (TVigiaImpressoras* vigia : v.Todas) vigia->Acompanhar(ANome, AId);
}

}  // namespace spoolhub
