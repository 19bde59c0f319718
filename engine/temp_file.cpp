/*
 * Holds a process-wide jobs' folder set by DefinirPastaTrabalhos under one mutex; PastaTrabalhos
 * returns that, or PastaTrabalhosPadrao until one is set.
 */
#include "engine/temp_file.h"

#include <mutex>

#include "engine/engine_test_knobs.h"

namespace spoolhub {
namespace {

std::mutex PastaMutex;
std::string* PastaDefinida = nullptr;  // guarded by PastaMutex; never freed

}  // namespace

std::string PastaTrabalhos() {
  {
    std::lock_guard guarda(PastaMutex);
    // The copy is made under the lock, so a later DefinirPastaTrabalhos cannot change it.
    if (PastaDefinida) return *PastaDefinida;
  }
  return PastaTrabalhosPadrao();
}

void DefinirPastaTrabalhos(const std::string& APasta) {
  std::lock_guard guarda(PastaMutex);
  if (PastaDefinida)
    *PastaDefinida = APasta;
  else
    PastaDefinida = new std::string(APasta);
}

}  // namespace spoolhub
