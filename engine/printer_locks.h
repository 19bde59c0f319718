#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace spoolhub {

/// A printer's lock: held by one client thread for its whole job, and handed
/// on first come, first served, so the tickets of a printer reach the spooler
/// in the order in which their jobs asked for it.
class TCriticalSection {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  /// Waits, without a time limit, behind every thread that asked before.
  void lock();
  /// Hands the lock to the thread that has waited longest, if any.
  void unlock();
  /// Takes the lock only if nobody holds it (then nobody waits either).
  bool try_lock();

  /// AAcao runs in each thread that asks for the lock (lock or a successful
  /// try_lock), at the moment it takes its place in the line, so the calls
  /// come in line order. It must not touch this lock. For tests; an empty
  /// function removes it.
  void AoPedir(std::function<void()> AAcao);

 private:
  /// One thread waiting in line; lives on that thread's stack.
  struct TEspera {
    std::condition_variable Vez;
    bool Chegou = false;  // the lock was handed to it
    TEspera* Proxima = nullptr;
  };

  std::mutex FMutex;  // guards everything below
  bool FPreso = false;
  TEspera* FPrimeira = nullptr;  // the line, oldest first
  TEspera* FUltima = nullptr;
  std::function<void()> FAoPedir;
};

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
