#include "engine/printer_locks.h"

#include <map>

namespace spoolhub {
namespace {

/// The registry of printer locks. Never destroyed (see ObterLockImpressora).
struct TRegistroLocks {
  std::mutex LockRegistro;  // guards LocksImpressora; never held with a printer lock
  std::map<std::string, TCriticalSection> LocksImpressora;
};

TRegistroLocks& Registro() {
  static auto* registro = new TRegistroLocks;
  return *registro;
}

}  // namespace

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

TCriticalSection& ObterLockImpressora(const std::string& ANomeImpressora) {
  const std::string chave = ChaveImpressora(ANomeImpressora);  // outside the registry's lock
  auto& registro = Registro();
  std::lock_guard guarda(registro.LockRegistro);
  // std::map nodes never move, so the reference stays valid for good.
  return registro.LocksImpressora[chave];
}

}  // namespace spoolhub
