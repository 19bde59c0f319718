#include "engine/job_buffer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace spoolhub {
namespace {

// Job memory of this size and more is mapped from the system directly. A
// freed block of malloc's above its threshold makes glibc raise that
// threshold, after which such blocks come from the per-thread arenas and stay
// there when freed: with hundreds of client threads the process would keep far
// more than the budget. A mapping goes back to the system when unmapped, and
// grows without a copy.
constexpr size_t MEMORIA_MAPEADA = 128 * 1024;

#if defined(__linux__)
/// AAnterior (ATamanhoAnterior bytes, mapped when AMapeado) grown to ATamanho
/// bytes, mapped; null on failure, AAnterior untouched.
void* Mapear(void* AAnterior, size_t ATamanhoAnterior, bool AMapeado, size_t ATamanho) {
  if (AMapeado) {
    void* novo = ::mremap(AAnterior, ATamanhoAnterior, ATamanho, MREMAP_MAYMOVE);
    return novo == MAP_FAILED ? nullptr : novo;
  }
  void* novo =
      ::mmap(nullptr, ATamanho, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (novo == MAP_FAILED) return nullptr;
  if (AAnterior) {
    std::memcpy(novo, AAnterior, ATamanhoAnterior);
    std::free(AAnterior);
  }
  return novo;
}

void Desmapear(void* ADados, size_t ATamanho) { ::munmap(ADados, ATamanho); }
#else
// Elsewhere the system's heap already gives large blocks back.
void* Mapear(void* AAnterior, size_t, bool, size_t ATamanho) {
  return std::realloc(AAnterior, ATamanho);
}
void Desmapear(void* ADados, size_t) { std::free(ADados); }
#endif

}  // namespace

#if defined(__linux__)
void PrepararMemoriaTrabalhos() {
  static const bool feito = [] { return mallopt(M_MMAP_THRESHOLD, MEMORIA_MAPEADA) == 1; }();
  (void)feito;
}

void DevolverMemoriaLivre(bool AUltima) {
  // Trimming walks every arena: after a burst, not after each ticket.
  static std::atomic<uint32_t> desdeUltima{0};
  if (desdeUltima.fetch_add(1) + 1 < 32 || !AUltima) return;
  desdeUltima = 0;
  (void)malloc_trim(0);
}
#else
void PrepararMemoriaTrabalhos() {}
void DevolverMemoriaLivre(bool) {}
#endif

bool TOrcamentoMemoria::Reservar(size_t ABytes, bool APequeno) {
  const size_t total = APequeno ? FTotal : FTotal - FReserva;
  size_t usado = FEmUso.load();
  do {
    if (usado > total || ABytes > total - usado) return false;
  } while (!FEmUso.compare_exchange_weak(usado, usado + ABytes));
  return true;
}

TBufferTrabalho::~TBufferTrabalho() { LiberarMemoria(); }

void TBufferTrabalho::LiberarMemoria() {
  if (FCapacidade >= MEMORIA_MAPEADA)
    Desmapear(FDados, FCapacidade);
  else
    std::free(FDados);
  FOrcamento.Devolver(FCapacidade);
  FDados = nullptr;
  FCapacidade = 0;
}

TBufferTrabalho::TAcrescimo TBufferTrabalho::Acrescentar(const unsigned char* AChunk,
                                                         size_t ATamanho) {
  if (ATamanho > FLimites.Maximo - FTamanho) return TAcrescimo::GrandeDemais;
  const auto falhaArquivo = [&] {
    return ErroDiscoCheio(FErro) ? TAcrescimo::SemDisco : TAcrescimo::ErroArquivo;
  };
  if (!EmArquivo()) {
    const size_t tamanho = static_cast<size_t>(FTamanho) + ATamanho;
    const bool pequeno = tamanho <= TRABALHO_PEQUENO;
    bool semMemoria = false;
    // A ticket that finds the budget taken asks for room once: slow senders
    // give their memory up before it goes to a file.
    if (tamanho <= FLimite &&
        (tamanho <= FCapacidade || Crescer(tamanho, semMemoria) ||
         (pequeno && !semMemoria && FAoFaltar && FAoFaltar() && Crescer(tamanho, semMemoria)))) {
      std::memcpy(FDados + FTamanho, AChunk, ATamanho);
      FTamanho += ATamanho;
      return TAcrescimo::Ok;
    }
    if (semMemoria) return TAcrescimo::SemMemoria;
    // Past the job's limit, or past what the budget of all jobs has left:
    // the job goes on in its file.
    if (!CabeNoDisco(tamanho)) return TAcrescimo::AbaixoReservaDisco;
    if (!PassarParaArquivo(FErro) && !(pequeno && ErroSemDescritores(FErro) && FAoFaltar &&
                                       FAoFaltar() && PassarParaArquivo(FErro)))
      return falhaArquivo();
  } else if (FTamanho + ATamanho >= FProximaConferencia && !CabeNoDisco(FTamanho + ATamanho)) {
    return TAcrescimo::AbaixoReservaDisco;
  }
  if (!FArquivo.Gravar(AChunk, ATamanho, FErro)) return falhaArquivo();
  FTamanho += ATamanho;
  return TAcrescimo::Ok;
}

bool TBufferTrabalho::CabeNoDisco(uint64_t ATamanho) {
  if (FLimites.ReservaDisco == 0) return true;
  constexpr uint64_t PASSO = 1024 * 1024;
  // Up to the next question, and the spooler's copy of all of it.
  const uint64_t ate = std::min(ATamanho + PASSO, FLimites.Maximo);
  const uint64_t noArquivo = EmArquivo() ? FTamanho : 0;
  FProximaConferencia = ATamanho + PASSO;
  uint64_t livre = 0;
  if (!EspacoLivre(FPasta, livre)) return true;  // a folder not made yet: Criar tells
  const uint64_t precisa = (ate - noArquivo) + ate;
  return livre >= precisa && livre - precisa >= FLimites.ReservaDisco;
}

bool TBufferTrabalho::Crescer(size_t AMinimo, bool& ASemMemoria) {
  // Geometric growth up to the limit: linear time, memory close to size. The
  // first piece is what arrived, so that a connection sending a byte at a
  // time holds little of the budget.
  size_t capacidade = std::max<size_t>(FCapacidade + FCapacidade / 2, 1024);
  capacidade = std::max<size_t>(std::min(capacidade, FLimite), AMinimo);
  if (!FOrcamento.Reservar(capacidade - FCapacidade, capacidade <= TRABALHO_PEQUENO)) {
    capacidade = AMinimo;  // what is needed now may still fit
    if (!FOrcamento.Reservar(capacidade - FCapacidade, capacidade <= TRABALHO_PEQUENO))
      return false;
  }
  void* novo = capacidade < MEMORIA_MAPEADA
                   ? std::realloc(FDados, capacidade)
                   : Mapear(FDados, FCapacidade, FCapacidade >= MEMORIA_MAPEADA, capacidade);
  if (!novo) {
    FOrcamento.Devolver(capacidade - FCapacidade);
    ASemMemoria = true;
    return false;
  }
  FDados = static_cast<unsigned char*>(novo);
  FCapacidade = capacidade;
  return true;
}

bool TBufferTrabalho::PassarParaArquivo(int& AErro) {
  TCriacaoArquivo criacao = FArquivo.Criar(FPasta);
  FRecusa = std::move(criacao.Recusa);
  if (!criacao.Criado()) {
    AErro = criacao.Erro;
    return false;
  }
  if (FTamanho > 0 && !FArquivo.Gravar(FDados, static_cast<size_t>(FTamanho), AErro)) return false;
  LiberarMemoria();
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
  LiberarMemoria();
  FTamanho = 0;
  FProximaConferencia = 0;
  FArquivo.Fechar();
}

}  // namespace spoolhub
