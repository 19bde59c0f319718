#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/printer_locks.h"
#include "engine/spooler.h"

namespace spoolhub {

/// A spooler for tests and benchmarks: records every call, can fail at any
/// step (for good, or for a while as an unreachable spooler does), take fewer
/// bytes than given, be slow, and keep or discard the data.
class TFakeSpooler final : public TSpooler {
 public:
  /// The step at which the spooler fails.
  enum class TPasso {
    Nenhum,
    Abrir,
    IniciarDocumento,
    IniciarPagina,
    Escrever,
    FinalizarDocumento
  };

  /// One call, as "Abrir", "IniciarDocumento", ... "Fechar", with the printer
  /// name it was made for.
  struct TChamada {
    std::string Impressora;
    std::string Operacao;
    std::chrono::steady_clock::time_point Quando;
    bool LockPreso = false;  // for "Fechar": the printer's lock in Locks was still held
    std::thread::id Thread;  // the thread that made the call
  };

  /// One job (document) that reached Escrever, with all its writes.
  struct TTrabalho {
    std::string Impressora;
    std::vector<unsigned char> Dados;  // empty unless GuardarDados
    uint64_t Tamanho = 0;
    bool Aceito = false;    // FinalizarDocumento succeeded: the spooler prints it
    bool Abortado = false;  // given up with Abortar: never printed
  };

  // Settings: set before use, while no job runs.
  TPasso FalharEm = TPasso::Nenhum;
  int CodigoErroAbrir = 1030;
  std::string ExplicacaoErro;  // TErroSpooler::Explicacao of every failure
  /// The next FalhasTemporarias calls of step FalhaTemporariaEm (any step)
  /// fail with TErroSpooler::Temporario and code CodigoErroTemporario; counts
  /// down as jobs run. At Escrever, a document's first EscritasAntesDaFalha
  /// writes succeed before it fails (a spooler lost in the middle of a job).
  TPasso FalhaTemporariaEm = TPasso::Abrir;
  std::atomic<int> FalhasTemporarias{0};
  int CodigoErroTemporario = 1282;
  int EscritasAntesDaFalha = 0;
  /// The next Ausencias calls of Abrir answer that the spooler has no printer
  /// of that name (TErroSpooler::ImpressoraAusente, code CodigoErroAbrir), as
  /// a scheduler reloading its queues does; counts down as jobs run.
  std::atomic<int> Ausencias{0};
  uint64_t MaximoPorEscrita = UINT64_MAX;  // bytes reported as taken, at most
  std::chrono::milliseconds Atraso{0};     // spent inside Escrever
  bool GuardarDados = true;
  bool RegistrarChamadas = true;
  /// The engine's printers' locks (TOpcoesEngine::LocksImpressoras), for
  /// TChamada::LockPreso; null leaves it false.
  std::shared_ptr<TLocksImpressoras> Locks;
  std::vector<std::string> ListaImpressoras;
  bool SpoolerAcessivel = true;

  std::unique_ptr<TImpressoraSpooler> Abrir(const std::string& ANome, TErroSpooler& AErro) override;
  std::vector<std::string> Impressoras() override {
    for (const auto& nome : ListaImpressoras) Conhecer(nome);
    return ListaImpressoras;
  }
  bool Acessivel() override { return SpoolerAcessivel; }
  /// Looks in ListaImpressoras; while lookups are held (SegurarConsultas),
  /// each waits there until they are let go.
  bool Existe(const std::string& ANome) override;
  void SegurarConsultas(bool ASegurar);
  /// Lookups begun so far (Existe), held ones included.
  int ConsultasExiste() const;

  /// What Estado answers for APrinter from now on; any thread, at any time.
  void DefinirEstado(const std::string& AImpressora, TEstadoImpressora AEstado);
  TEstadoImpressora Estado(const std::string& ANome) override;
  /// How many times Estado was asked.
  int ConsultasEstado() const;
  /// Jobs get numbers (IdTrabalho: their place among all jobs, from 1) and
  /// wait in the queue until ConcluirNaFila.
  bool NumerarTrabalhos = false;
  void ConcluirNaFila(int AId);
  std::optional<bool> TrabalhoConcluido(const std::string& ANome, int AId) override;

  std::vector<TChamada> Chamadas() const;
  std::vector<TTrabalho> Trabalhos() const;
  /// Only the operation names of Chamadas, in order.
  std::vector<std::string> Operacoes() const;
  uint64_t TotalTrabalhos() const;
  /// Forgets the calls and jobs recorded so far.
  void Limpar();

 private:
  friend class TImpressoraFake;
  void Registrar(const std::string& AImpressora, const std::string& AOperacao,
                 bool ALockPreso = false);
  /// Records a new job (its first write); returns its place in FTrabalhos.
  size_t GuardarTrabalho(TTrabalho ATrabalho);
  /// Adds a later write of the same document to the job at AIndice.
  void ContinuarTrabalho(size_t AIndice, std::span<const unsigned char> ADados);
  /// Marks the job at AIndice accepted (FinalizarDocumento) or aborted.
  void ConcluirTrabalho(size_t AIndice, bool AAceito);
  /// Counts down ACont; true if it was above 0.
  static bool Descontar(std::atomic<int>& ACont);
  /// True, and AErro filled, if step APasso is to fail for a while now.
  bool FalhaTemporaria(TPasso APasso, TErroSpooler& AErro);

  mutable std::mutex FMutex;
  std::vector<TChamada> FChamadas;
  std::vector<TTrabalho> FTrabalhos;
  size_t FPrimeiroIndice = 0;  // the lasting number of FTrabalhos[0]
  uint64_t FTotalTrabalhos = 0;
  std::map<std::string, TEstadoImpressora> FEstados;  // guarded by FMutex
  int FConsultasEstado = 0;                           // guarded by FMutex
  std::set<int> FConcluidos;                          // guarded by FMutex
  bool FConsultasSeguras = false;                     // guarded by FMutex
  int FConsultasExiste = 0;                           // guarded by FMutex
  std::condition_variable FSoltarConsultas;
};

}  // namespace spoolhub
