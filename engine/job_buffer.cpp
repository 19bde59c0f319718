#include "engine/job_buffer.h"
#include "engine/engine_test_knobs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace spoolhub {
namespace {

std::atomic<size_t> Limite{4 * 1024 * 1024};

}  // namespace

size_t LimiteMemoriaTrabalho() { return Limite.load(); }

void DefinirLimiteMemoriaTrabalho(size_t ABytes) { Limite.store(ABytes); }

TBufferTrabalho::~TBufferTrabalho() { std::free(FDados); }

TBufferTrabalho::TAcrescimo TBufferTrabalho::Acrescentar(const unsigned char* AChunk,
                                                         size_t ATamanho) {
  if (!EmArquivo()) {
    const size_t limite = LimiteMemoriaTrabalho();
    if (FTamanho + ATamanho > limite) {
      if (!PassarParaArquivo(FErro))
        return ErroDiscoCheio(FErro) ? TAcrescimo::SemDisco : TAcrescimo::ErroArquivo;
    } else {
      if (FTamanho + ATamanho > FCapacidade) {
        // Geometric growth up to the limit: linear time, memory close to size.
        size_t capacidade = std::max<size_t>(FCapacidade + FCapacidade / 2, 64 * 1024);
        capacidade = std::max<size_t>(std::min(capacidade, limite), FTamanho + ATamanho);
        void* novo = std::realloc(FDados, capacidade);
        if (!novo) return TAcrescimo::SemMemoria;
        FDados = static_cast<unsigned char*>(novo);
        FCapacidade = capacidade;
      }
      std::memcpy(FDados + FTamanho, AChunk, ATamanho);
      FTamanho += ATamanho;
      return TAcrescimo::Ok;
    }
  }
  if (!FArquivo.Gravar(AChunk, ATamanho, FErro))
    return ErroDiscoCheio(FErro) ? TAcrescimo::SemDisco : TAcrescimo::ErroArquivo;
  FTamanho += ATamanho;
  return TAcrescimo::Ok;
}

bool TBufferTrabalho::PassarParaArquivo(int& AErro) {
  if (!FArquivo.Criar(AErro)) return false;
  if (FTamanho > 0 && !FArquivo.Gravar(FDados, static_cast<size_t>(FTamanho), AErro)) return false;
  std::free(FDados);
  FDados = nullptr;
  FCapacidade = 0;
  return true;
}

TBufferTrabalho::TPercurso TBufferTrabalho::Percorrer(
    const std::function<bool(std::span<const unsigned char>)>& AEscrever) const {
  if (!EmArquivo()) {
    if (FTamanho == 0) return TPercurso::Ok;
    return AEscrever({FDados, static_cast<size_t>(FTamanho)}) ? TPercurso::Ok : TPercurso::Recusado;
  }
  const auto pedaco = std::make_unique_for_overwrite<unsigned char[]>(TAMANHO_PEDACO);
  for (uint64_t inicio = 0; inicio < FTamanho;) {
    const size_t querido =
        static_cast<size_t>(std::min<uint64_t>(TAMANHO_PEDACO, FTamanho - inicio));
    const long lido = FArquivo.Ler(inicio, pedaco.get(), querido, FErro);
    if (lido < 0) return TPercurso::ErroLeitura;
    if (lido == 0) {  // the file is shorter than what was written to it
      FErro = EIO;
      return TPercurso::ErroLeitura;
    }
    if (!AEscrever({pedaco.get(), static_cast<size_t>(lido)})) return TPercurso::Recusado;
    inicio += static_cast<uint64_t>(lido);
  }
  return TPercurso::Ok;
}

void TBufferTrabalho::Liberar() {
  std::free(FDados);
  FDados = nullptr;
  FCapacidade = 0;
  FTamanho = 0;
  FArquivo.Fechar();
}

}  // namespace spoolhub
