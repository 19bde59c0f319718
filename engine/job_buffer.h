#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/temp_file.h"

namespace spoolhub {

/// Bytes of memory that jobs together may keep: each growth of a job's memory
/// is taken from it and given back when the job lets it go. An eighth of it is
/// kept for small jobs (tickets), so that large or many slow jobs cannot take
/// the memory a ticket needs. Any thread.
class TOrcamentoMemoria {
 public:
  explicit TOrcamentoMemoria(size_t ABytes) : FTotal(ABytes), FReserva(ABytes / 8) {}
  TOrcamentoMemoria(const TOrcamentoMemoria&) = delete;
  TOrcamentoMemoria& operator=(const TOrcamentoMemoria&) = delete;

  /// Takes ABytes; false, and nothing taken, if they do not fit. Only
  /// APequeno (a job that stays within TRABALHO_PEQUENO) may take the reserve.
  bool Reservar(size_t ABytes, bool APequeno = false);
  void Devolver(size_t ABytes) { FEmUso.fetch_sub(ABytes); }

  size_t Total() const { return FTotal; }
  /// Bytes taken now, by every job together.
  size_t EmUso() const { return FEmUso.load(); }

 private:
  const size_t FTotal;
  const size_t FReserva;
  std::atomic<size_t> FEmUso{0};
};

/// Makes the process's heap give memory back after bursts of jobs: large
/// blocks always come from the system directly (on glibc its threshold would
/// otherwise rise after the first large free, and later bursts would keep
/// their blocks). Idempotent; each engine calls it as it is made.
void PrepararMemoriaTrabalhos();

/// Called as each client connection ends (AUltima: no other is left): once
/// the last of many has ended, gives the free memory the heap still holds
/// back to the system, so that the process returns to its idle size after a
/// burst.
void DevolverMemoriaLivre(bool AUltima);

/// A job up to this size is small: a ticket or a label. It may use the
/// budget's reserve.
inline constexpr size_t TRABALHO_PEQUENO = 64 * 1024;

/// What a job may take beyond its memory: its largest size, and the free
/// space its file must leave on the jobs' file system.
struct TLimitesTrabalho {
  /// Largest job; a larger one is dropped.
  uint64_t Maximo = UINT64_MAX;
  /// Free space that must be left after the job and a copy of it (the
  /// spooler's, during hand-over); a job that would go below it is dropped.
  uint64_t ReservaDisco = 0;
};

/// The bytes of one job as they arrive: in memory up to a limit, beyond it in
/// an unnamed temporary file, so that a job of any size costs the process a
/// bounded amount of memory. The memory of all jobs together is bounded too:
/// each growth of a job's memory is taken from a budget that they share, and
/// a job whose growth does not fit moves to its file at once. Memory goes back
/// to the budget when the job moves to its file or is dropped.
class TBufferTrabalho {
 public:
  /// Outcome of Acrescentar.
  enum class TAcrescimo { Ok, SemMemoria, SemDisco, ErroArquivo, GrandeDemais, AbaixoReservaDisco };
  /// Outcome of Percorrer.
  enum class TPercurso { Ok, Recusado, ErroLeitura };

  /// Largest piece Percorrer hands over from the file.
  static constexpr size_t TAMANHO_PEDACO = 1024 * 1024;

  /// Keeps up to ALimiteMemoria bytes in memory, taken from AOrcamento (which
  /// must outlive it); files go to APasta. When a small job finds neither
  /// memory nor a descriptor for its file, AAoFaltar, if given, is asked to
  /// make room (true when it did) and the step is tried once more.
  TBufferTrabalho(TOrcamentoMemoria& AOrcamento, size_t ALimiteMemoria, std::string APasta,
                  TLimitesTrabalho ALimites = {}, std::function<bool()> AAoFaltar = {})
      : FOrcamento(AOrcamento),
        FLimite(ALimiteMemoria),
        FPasta(std::move(APasta)),
        FLimites(ALimites),
        FAoFaltar(std::move(AAoFaltar)) {}
  ~TBufferTrabalho();
  TBufferTrabalho(const TBufferTrabalho&) = delete;
  TBufferTrabalho& operator=(const TBufferTrabalho&) = delete;

  /// Appends AChunk. On failure the job is broken and must be dropped with
  /// Liberar; Erro gives the system's code for SemDisco and ErroArquivo.
  /// GrandeDemais: past TLimitesTrabalho::Maximo; AbaixoReservaDisco: its
  /// file would leave less than TLimitesTrabalho::ReservaDisco free.
  TAcrescimo Acrescentar(const unsigned char* AChunk, size_t ATamanho);

  /// Hands the bytes, in order, to AEscrever: the whole job in one piece while
  /// it is in memory, pieces of up to TAMANHO_PEDACO once it is in a file.
  /// Stops at the first piece that AEscrever refuses (returns false). For
  /// ErroLeitura, Erro gives the system's code.
  TPercurso Percorrer(const std::function<bool(std::span<const unsigned char>)>& AEscrever) const;

  /// Drops the bytes, gives their memory back and removes the file; the
  /// buffer is then empty and ready for another job.
  void Liberar();

  uint64_t Tamanho() const { return FTamanho; }
  bool EmArquivo() const { return FArquivo.Aberto(); }
  int Erro() const { return FErro; }
  /// When the jobs' folder was refused: what is wrong and what to do
  /// (TCriacaoArquivo::Recusa).
  const std::string& Recusa() const { return FRecusa; }
  /// The folder of its file, for messages.
  const std::string& Pasta() const { return FPasta; }
  const TLimitesTrabalho& Limites() const { return FLimites; }

 private:
  /// Grows the memory to at least AMinimo bytes (AMinimo <= FLimite), taking
  /// the growth from the budget. False when it does not fit the budget, or
  /// when the system has no memory (then ASemMemoria is set).
  bool Crescer(size_t AMinimo, bool& ASemMemoria);
  bool PassarParaArquivo(int& AErro);
  /// False when the file, grown to ATamanho bytes, would leave less free
  /// space than the reserve; asked at the file's start and once per MiB.
  bool CabeNoDisco(uint64_t ATamanho);
  /// Frees the memory and gives it back to the budget.
  void LiberarMemoria();

  TOrcamentoMemoria& FOrcamento;
  const size_t FLimite;
  const std::string FPasta;
  const TLimitesTrabalho FLimites;
  const std::function<bool()> FAoFaltar;
  uint64_t FProximaConferencia = 0;  // file size at which free space is asked again
  unsigned char* FDados = nullptr;   // while in memory
  size_t FCapacidade = 0;
  uint64_t FTamanho = 0;
  TArquivoTemporario FArquivo;
  mutable int FErro = 0;
  std::string FRecusa;
};

}  // namespace spoolhub
