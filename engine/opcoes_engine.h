#pragma once

#include <memory>

#include "engine/spooler.h"

namespace spoolhub {

/// What the engine is built with, handed once to TSpoolhubManager, which
/// passes it on to each listener and client thread: the one way settings
/// reach the engine. Settings the engine gains go here, each with its default
/// initializer (callers name only the fields they set).
struct TOpcoesEngine {
  /// Receives every job; null means the system's spooler (CUPS or winspool).
  std::shared_ptr<TSpooler> Spooler = nullptr;
  /// How long and how often a job waits for a spooler that is briefly
  /// unavailable.
  TEsperaSpooler EsperaSpooler = {};
};

}  // namespace spoolhub
