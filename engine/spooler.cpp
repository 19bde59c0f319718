#include "engine/spooler.h"

#include <algorithm>

namespace spoolhub {

bool TSpooler::Conhecida(const std::string& ANome) const {
  std::lock_guard guarda(FMutexConhecidas);
  return FConhecidas.contains(ANome);
}

void TSpooler::Conhecer(const std::string& ANome) {
  std::lock_guard guarda(FMutexConhecidas);
  FConhecidas.insert(ANome);
}

bool TSpooler::Existe(const std::string& ANome) {
  std::vector<std::string> impressoras;
  try {
    impressoras = Impressoras();
  } catch (...) {
    return false;  // a spooler that cannot list tells nothing of it
  }
  return std::find(impressoras.begin(), impressoras.end(), ANome) != impressoras.end();
}

std::string DescreverTempo(std::chrono::milliseconds ATempo) {
  const auto ms = ATempo.count();
  if (ms >= 60000 && ms % 60000 == 0)
    return std::to_string(ms / 60000) + (ms == 60000 ? " minuto" : " minutos");
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " segundo" : " segundos");
  return std::to_string(ms) + " ms";
}

}  // namespace spoolhub
