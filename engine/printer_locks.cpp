#include "engine/printer_locks.h"

namespace spoolhub {

void TCriticalSection::lock(const std::string& AOrigem) {
  std::unique_lock guarda(FMutex);
  if (FAoPedir) FAoPedir();
  if (!FPreso) {
    FPreso = true;
    return;
  }
  TEspera espera;
  espera.Origem = &AOrigem;
  espera.Lugares = &FLugares[AOrigem];  // elements of an unordered_map never move
  const size_t lugares = ++*espera.Lugares;
  if (lugares < LUGARES_POR_ORIGEM) {
    ++FLugaresNaoLotados;
  } else if (lugares == LUGARES_POR_ORIGEM) {
    FLugaresNaoLotados -= lugares - 1;  // the origin now crowds the line
  }
  (FUltima ? FUltima->Proxima : FPrimeira) = &espera;
  FUltima = &espera;
  // unlock hands the lock over directly (FPreso stays true), so no thread
  // arriving later can slip in ahead of the one that waited.
  espera.Vez.wait(guarda, [&] { return espera.Chegou; });
}

void TCriticalSection::unlock() {
  std::lock_guard guarda(FMutex);
  if (!FPrimeira) {
    FPreso = false;
    return;
  }
  // The oldest of an origin that does not crowd the line; the oldest of all
  // when every origin does.
  TEspera* anterior = nullptr;
  TEspera* proxima = FPrimeira;
  if (FLugaresNaoLotados > 0) {
    for (TEspera *item = FPrimeira, *antes = nullptr; item; antes = item, item = item->Proxima) {
      if (*item->Lugares < LUGARES_POR_ORIGEM) {
        proxima = item;
        anterior = antes;
        break;
      }
    }
  }
  (anterior ? anterior->Proxima : FPrimeira) = proxima->Proxima;
  if (FUltima == proxima) FUltima = anterior;
  const size_t lugares = (*proxima->Lugares)--;
  if (lugares < LUGARES_POR_ORIGEM) {
    --FLugaresNaoLotados;
  } else if (lugares == LUGARES_POR_ORIGEM) {
    FLugaresNaoLotados += lugares - 1;  // no longer crowding
  }
  if (lugares == 1) FLugares.erase(*proxima->Origem);
  proxima->Chegou = true;
  // Under FMutex: once it may see Chegou, the waiter may leave and take its
  // condition variable with it.
  proxima->Vez.notify_one();
}

bool TCriticalSection::try_lock() {
  std::lock_guard guarda(FMutex);
  if (FPreso) return false;
  if (FAoPedir) FAoPedir();
  FPreso = true;
  return true;
}

void TCriticalSection::AoPedir(std::function<void()> AAcao) {
  std::lock_guard guarda(FMutex);
  FAoPedir = std::move(AAcao);
}

TCriticalSection& TLocksImpressoras::Obter(const std::string& ANomeImpressora) {
  const std::string chave = ChaveImpressora(ANomeImpressora);  // outside the registry's lock
  std::lock_guard guarda(FMutex);
  // std::map nodes never move, so the reference stays valid while the
  // registry lives.
  return FLocks[chave];
}

}  // namespace spoolhub
