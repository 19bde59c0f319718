/*
 * Implements a scripted spooler for tests. Abrir hands out printers that call back into the owning
 * TFakeSpooler at every step. Each step logs the call, then checks a counted temporary failure,
 * then the permanent failure set in FalharEm. Written documents become jobs in FTrabalhos,
 * addressed by a lasting index that FPrimeiroIndice keeps valid across Limpar. The call log, jobs,
 * states, lookup counters and finished ids share one mutex, so tests can read them from any thread
 * while jobs run.
 */
#include "engine/fake_spooler.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "engine/printer_locks.h"

namespace spoolhub {

/// A printer opened on the fake spooler.
class TImpressoraFake final : public TImpressoraSpooler {
 public:
  // Keeps a reference to the spooler, which holds every setting and all recorded state, so the
  // spooler must outlive each printer it opens.
  TImpressoraFake(TFakeSpooler& ASpooler, std::string ANome)
      : FSpooler(ASpooler), FNome(std::move(ANome)) {}
  // Destruction logs "Fechar" even when the caller only dropped the printer; FFechada keeps an
  // explicit Fechar followed by destruction from logging twice.
  ~TImpressoraFake() override { Fechar(); }

  bool IniciarDocumento(const std::string& ANomeDocumento, const std::string& ATipoDados) override {
    FSpooler.Registrar(FNome, "IniciarDocumento");
    // The temporary failure is checked before the name and data type, so a counted failure is used
    // up even by a document that would be refused anyway.
    if (FSpooler.FalhaTemporaria(TFakeSpooler::TPasso::IniciarDocumento, FErro)) return false;
    // Only a document named "RAW Document" of type "RAW" starts; any other pair fails without
    // setting FErro.
    return ANomeDocumento == "RAW Document" && ATipoDados == "RAW" &&
           Resultado(TFakeSpooler::TPasso::IniciarDocumento);
  }

  bool IniciarPagina() override {
    FSpooler.Registrar(FNome, "IniciarPagina");
    if (FSpooler.FalhaTemporaria(TFakeSpooler::TPasso::IniciarPagina, FErro)) return false;
    return Resultado(TFakeSpooler::TPasso::IniciarPagina);
  }

  bool Escrever(std::span<const unsigned char> ADados, uint64_t& AEscritos) override {
    FSpooler.Registrar(FNome, "Escrever");
    AEscritos = 0;
    if (FSpooler.Atraso.count() > 0) std::this_thread::sleep_for(FSpooler.Atraso);
    // FEscritas counts every call, failed ones included. With EscritasAntesDaFalha 2, calls 1 and
    // 2 pass this check, and call 3 is the first that may use up a temporary failure.
    if (FEscritas++ >= FSpooler.EscritasAntesDaFalha &&
        FSpooler.FalhaTemporaria(TFakeSpooler::TPasso::Escrever, FErro))
      return false;
    if (!Resultado(TFakeSpooler::TPasso::Escrever)) return false;
    // The reported count is capped: 10000 bytes with MaximoPorEscrita 4096 report 4096.
    AEscritos = std::min<uint64_t>(ADados.size(), FSpooler.MaximoPorEscrita);
    // A large job comes in several writes: still one job.
    if (FTrabalho) {
      FSpooler.ContinuarTrabalho(*FTrabalho, ADados);
      return true;
    }
    // The first successful write creates the job with its size, and FTrabalho keeps its index so
    // later writes, FinalizarDocumento and Abortar reach the same entry.
    TFakeSpooler::TTrabalho trabalho{FNome, {}, ADados.size()};
    if (FSpooler.GuardarDados) trabalho.Dados.assign(ADados.begin(), ADados.end());
    FTrabalho = FSpooler.GuardarTrabalho(std::move(trabalho));
    return true;
  }

  void FinalizarPagina() override { FSpooler.Registrar(FNome, "FinalizarPagina"); }

  bool FinalizarDocumento() override {
    FSpooler.Registrar(FNome, "FinalizarDocumento");
    if (FSpooler.FalhaTemporaria(TFakeSpooler::TPasso::FinalizarDocumento, FErro)) return false;
    if (!Resultado(TFakeSpooler::TPasso::FinalizarDocumento)) return false;
    // A document that never had a successful write has no job, so finishing it succeeds without
    // marking anything.
    if (FTrabalho) FSpooler.ConcluirTrabalho(*FTrabalho, true);
    return true;
  }

  void Abortar() override {
    FSpooler.Registrar(FNome, "Abortar");
    if (FTrabalho) FSpooler.ConcluirTrabalho(*FTrabalho, false);
  }

  void Fechar() override {
    if (FFechada) return;
    FFechada = true;
    // Asked from another thread: this one holds the lock, and a std::mutex
    // may not be tried by its holder.
    bool preso = false;
    if (FSpooler.RegistrarChamadas && FSpooler.Locks) {
      std::thread([&] {
        auto& lock = FSpooler.Locks->Obter(FNome);
        // A successful try_lock is undone at once, so the probe leaves the lock as it found it;
        // join returns before preso is read, which keeps the reference capture valid.
        preso = !lock.try_lock();
        if (!preso) lock.unlock();
      }).join();
    }
    FSpooler.Registrar(FNome, "Fechar", preso);
  }

  TErroSpooler UltimoErro() const override { return FErro; }

  int IdTrabalho() const override {
    // Ids are the lasting index plus 1, so the first job since the spooler was made is 1,
    // numbering goes on after Limpar, and 0 means no id.
    return FSpooler.NumerarTrabalhos && FTrabalho ? static_cast<int>(*FTrabalho) + 1 : 0;
  }

 private:
  // False, with FErro set, if the spooler is set to fail at APasso.
  bool Resultado(TFakeSpooler::TPasso APasso) {
    if (FSpooler.FalharEm != APasso) return true;
    // Step failures from FalharEm carry code 0 and neither the temporary nor the absent flag.
    FErro = {0, false, false, FSpooler.ExplicacaoErro};
    return false;
  }

  TFakeSpooler& FSpooler;
  std::string FNome;
  bool FFechada = false;
  std::optional<size_t> FTrabalho;  // this document's job, once it was written to
  int FEscritas = 0;                // calls of Escrever on this document
  TErroSpooler FErro;
};

std::unique_ptr<TImpressoraSpooler> TFakeSpooler::Abrir(const std::string& ANome,
                                                        TErroSpooler& AErro) {
  Registrar(ANome, "Abrir");
  // Checks run in order: counted temporary failure, then counted absence, then permanent failure.
  // A counted failure is used up even when FalharEm would fail this step too.
  if (FalhaTemporaria(TPasso::Abrir, AErro)) return nullptr;
  if (Descontar(Ausencias)) {
    AErro = {CodigoErroAbrir, false, true, ExplicacaoErro};
    return nullptr;
  }
  if (FalharEm == TPasso::Abrir) {
    AErro = {CodigoErroAbrir, false, false, ExplicacaoErro};
    return nullptr;
  }
  return std::make_unique<TImpressoraFake>(*this, ANome);
}

bool TFakeSpooler::Descontar(std::atomic<int>& ACont) {
  // A failed compare_exchange_weak reloads restantes, so a concurrent decrement is retried against
  // the fresh value and the counter never drops below 0. Two threads racing on 1 get one true and
  // one false.
  int restantes = ACont.load();
  do {
    if (restantes <= 0) return false;
  } while (!ACont.compare_exchange_weak(restantes, restantes - 1));
  return true;
}

bool TFakeSpooler::FalhaTemporaria(TPasso APasso, TErroSpooler& AErro) {
  // The counter is only decremented when APasso matches, so failures meant for Escrever are not
  // used up by Abrir calls.
  if (FalhaTemporariaEm != APasso || !Descontar(FalhasTemporarias)) return false;
  AErro = {CodigoErroTemporario, true, false, ExplicacaoErro};
  return true;
}

void TFakeSpooler::Registrar(const std::string& AImpressora, const std::string& AOperacao,
                             bool ALockPreso) {
  // With recording off, the call takes no lock and the log stays empty.
  if (!RegistrarChamadas) return;
  std::lock_guard guarda(FMutex);
  FChamadas.push_back({AImpressora, AOperacao, std::chrono::steady_clock::now(), ALockPreso,
                       std::this_thread::get_id()});
}

size_t TFakeSpooler::GuardarTrabalho(TTrabalho ATrabalho) {
  std::lock_guard guarda(FMutex);
  ++FTotalTrabalhos;
  // The total still counts when recording is off, but the job is dropped and SIZE_MAX is returned,
  // an index that the range checks in ContinuarTrabalho and ConcluirTrabalho never accept.
  if (!RegistrarChamadas) return SIZE_MAX;
  FTrabalhos.push_back(std::move(ATrabalho));
  return FPrimeiroIndice + FTrabalhos.size() - 1;
}

void TFakeSpooler::ContinuarTrabalho(size_t AIndice, std::span<const unsigned char> ADados) {
  std::lock_guard guarda(FMutex);
  // Not kept, or forgotten by Limpar since (its place may hold a newer job).
  if (AIndice < FPrimeiroIndice || AIndice - FPrimeiroIndice >= FTrabalhos.size()) return;
  TTrabalho& trabalho = FTrabalhos[AIndice - FPrimeiroIndice];
  trabalho.Tamanho += ADados.size();
  if (GuardarDados) trabalho.Dados.insert(trabalho.Dados.end(), ADados.begin(), ADados.end());
}

void TFakeSpooler::ConcluirTrabalho(size_t AIndice, bool AAceito) {
  std::lock_guard guarda(FMutex);
  if (AIndice < FPrimeiroIndice || AIndice - FPrimeiroIndice >= FTrabalhos.size()) return;
  TTrabalho& trabalho = FTrabalhos[AIndice - FPrimeiroIndice];
  (AAceito ? trabalho.Aceito : trabalho.Abortado) = true;
}

std::vector<TFakeSpooler::TChamada> TFakeSpooler::Chamadas() const {
  std::lock_guard guarda(FMutex);
  // Returns a copy made under the lock, so the caller can walk it while other threads keep
  // logging.
  return FChamadas;
}

std::vector<TFakeSpooler::TTrabalho> TFakeSpooler::Trabalhos() const {
  std::lock_guard guarda(FMutex);
  return FTrabalhos;
}

std::vector<std::string> TFakeSpooler::Operacoes() const {
  std::vector<std::string> nomes;
  for (const auto& c : Chamadas()) nomes.push_back(c.Operacao);
  return nomes;
}

uint64_t TFakeSpooler::TotalTrabalhos() const {
  std::lock_guard guarda(FMutex);
  return FTotalTrabalhos;
}

void TFakeSpooler::Limpar() {
  std::lock_guard guarda(FMutex);
  FChamadas.clear();
  // Advancing by the number dropped keeps indices unique. With 3 jobs kept from 0, Limpar sets
  // this to 3, a printer still holding index 1 is ignored, and the next job gets 3.
  FPrimeiroIndice += FTrabalhos.size();
  FTrabalhos.clear();
  // FEstados, FConcluidos and the lookup counters are left as they are.
  FTotalTrabalhos = 0;
}

void TFakeSpooler::DefinirEstado(const std::string& AImpressora, TEstadoImpressora AEstado) {
  std::lock_guard guarda(FMutex);
  FEstados[AImpressora] = std::move(AEstado);
}

TEstadoImpressora TFakeSpooler::Estado(const std::string& ANome) {
  std::lock_guard guarda(FMutex);
  ++FConsultasEstado;
  const auto item = FEstados.find(ANome);
  // A printer never given a state gets a default-constructed TEstadoImpressora.
  return item == FEstados.end() ? TEstadoImpressora{} : item->second;
}

bool TFakeSpooler::Existe(const std::string& ANome) {
  {
    std::unique_lock guarda(FMutex);
    // The count rises before the wait, so a test can see that a lookup is parked while lookups are
    // held.
    ++FConsultasExiste;
    // The predicate is checked again after each wakeup, so a spurious wakeup keeps the caller
    // waiting; the lock is released before TSpooler::Existe is asked.
    FSoltarConsultas.wait(guarda, [this] { return !FConsultasSeguras; });
  }
  return TSpooler::Existe(ANome);
}

void TFakeSpooler::SegurarConsultas(bool ASegurar) {
  {
    std::lock_guard guarda(FMutex);
    FConsultasSeguras = ASegurar;
  }
  // Notifies after releasing the mutex; setting false frees every waiting lookup.
  FSoltarConsultas.notify_all();
}

int TFakeSpooler::ConsultasExiste() const {
  std::lock_guard guarda(FMutex);
  return FConsultasExiste;
}

int TFakeSpooler::ConsultasEstado() const {
  std::lock_guard guarda(FMutex);
  return FConsultasEstado;
}

void TFakeSpooler::ConcluirNaFila(int AId) {
  std::lock_guard guarda(FMutex);
  FConcluidos.insert(AId);
}

std::optional<bool> TFakeSpooler::TrabalhoConcluido(const std::string& ANome, int AId) {
  (void)ANome;
  // Without numbering the answer is unknown rather than false; ids alone identify jobs.
  if (!NumerarTrabalhos) return std::nullopt;
  std::lock_guard guarda(FMutex);
  return FConcluidos.contains(AId);
}

}  // namespace spoolhub
