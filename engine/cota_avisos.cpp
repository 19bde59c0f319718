/*
 * Limits log lines per period under a mutex, counting the refused lines until the next one is
 * allowed.
 */
#include "engine/cota_avisos.h"

namespace spoolhub {

bool TCotaAvisos::Permitir(TRelogio::time_point AAgora, uint64_t& AOmitidas) {
  std::lock_guard guarda(FMutex);
  if (FDitas == 0 || AAgora - FInicio >= FIntervalo) {
    FInicio = AAgora;
    FDitas = 0;
  }
  if (FDitas >= FLinhas) {
    ++FOmitidas;
    return false;
  }
  ++FDitas;
  // Each held-back count is reported once, with the next allowed line, then starts again from
  // zero.
  AOmitidas = FOmitidas;
  FOmitidas = 0;
  return true;
}

}  // namespace spoolhub
