#pragma once

#include <mutex>
#include <string>

namespace spoolhub {

/// A printer's lock: held by one client thread for its whole job.
using TCriticalSection = std::mutex;

/// The key under which a printer's lock is kept: the name upper-cased by the
/// user's locale (from the environment; C.UTF-8 where that locale does not
/// case letters beyond ASCII), character by character on wide characters, so
/// "Cozinha" and "COZINHA", "ção" and "ÇÃO" give one key. Bytes that are not
/// valid UTF-8 are kept as they are.
std::string ChaveImpressora(const std::string& ANomeImpressora);

/// The lock of the printer ANomeImpressora, created on first use; names with
/// the same key share one lock. Any thread, at any time. Locks are never
/// destroyed, so a client thread still running while the program ends never
/// meets a lock that is gone.
TCriticalSection& ObterLockImpressora(const std::string& ANomeImpressora);

}  // namespace spoolhub
