#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/temp_file.h"

namespace spoolhub {

/// The bytes of one job as they arrive: in memory up to a limit
/// (LimiteMemoriaTrabalho), beyond it in an unnamed temporary file, so that a
/// job of any size costs the process a bounded amount of memory. The memory
/// of all jobs together is bounded too: each growth of a job's memory is taken
/// from one budget of the process (OrcamentoMemoriaTrabalhos), and a job whose
/// growth does not fit moves to its file at once. Memory goes back to the
/// budget when the job moves to its file or is dropped.
class TBufferTrabalho {
 public:
  /// Outcome of Acrescentar.
  enum class TAcrescimo { Ok, SemMemoria, SemDisco, ErroArquivo };
  /// Outcome of Percorrer.
  enum class TPercurso { Ok, Recusado, ErroLeitura };

  /// Largest piece Percorrer hands over from the file.
  static constexpr size_t TAMANHO_PEDACO = 1024 * 1024;

  TBufferTrabalho() = default;
  ~TBufferTrabalho();
  TBufferTrabalho(const TBufferTrabalho&) = delete;
  TBufferTrabalho& operator=(const TBufferTrabalho&) = delete;

  /// Appends AChunk. On failure the job is broken and must be dropped with
  /// Liberar; Erro gives the system's code for SemDisco and ErroArquivo.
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

 private:
  /// Grows the memory to at least AMinimo bytes (AMinimo <= ALimite), taking
  /// the growth from the budget. False when it does not fit the budget, or
  /// when the system has no memory (then ASemMemoria is set).
  bool Crescer(size_t AMinimo, size_t ALimite, bool& ASemMemoria);
  bool PassarParaArquivo(int& AErro);
  /// Frees the memory and gives it back to the budget.
  void LiberarMemoria();

  unsigned char* FDados = nullptr;  // while in memory
  size_t FCapacidade = 0;
  uint64_t FTamanho = 0;
  TArquivoTemporario FArquivo;
  mutable int FErro = 0;
};

/// How many bytes of a job are kept in memory before it moves to a file
/// (4 MiB; tests change it through engine/engine_test_knobs.h).
size_t LimiteMemoriaTrabalho();

/// How many bytes all jobs together may keep in memory (64 MiB unless set
/// with DefinirOrcamentoMemoriaTrabalhos).
size_t OrcamentoMemoriaTrabalhos();

/// Bytes of job memory taken from that budget now, by every job together.
size_t MemoriaTrabalhosEmUso();

}  // namespace spoolhub
