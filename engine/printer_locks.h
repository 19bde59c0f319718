#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace spoolhub {

/// A printer's lock: held by one client thread for its whole job, and handed
/// on first come, first served, so the tickets of a printer reach the spooler
/// in the order in which their jobs asked for it; except that an origin (a
/// client's address) with LUGARES_POR_ORIGEM or more jobs in the line lets
/// the jobs of other origins go first. Jobs of one origin keep their order.
/// So one host that floods a printer with jobs cannot hold the other hosts'
/// tickets behind all of its own.
class TCriticalSection {
 public:
  /// Places in the line an origin may hold before others go ahead of it.
  static constexpr size_t LUGARES_POR_ORIGEM = 8;

  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  /// Waits, without a time limit, behind every thread that asked before,
  /// as one of the jobs of no particular origin.
  void lock() { lock(std::string()); }
  /// Waits, without a time limit, for its turn as a job of AOrigem.
  void lock(const std::string& AOrigem);
  /// Hands the lock to the thread that has waited longest, unless its origin
  /// holds LUGARES_POR_ORIGEM places or more: then to the one that has waited
  /// longest of an origin that holds fewer, if any.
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
    size_t* Lugares = nullptr;  // its origin's places in the line (in FLugares)
    const std::string* Origem = nullptr;
  };

  std::mutex FMutex;  // guards everything below
  bool FPreso = false;
  TEspera* FPrimeira = nullptr;  // the line, oldest first
  TEspera* FUltima = nullptr;
  /// Places in the line per origin; an entry goes when its count does.
  std::unordered_map<std::string, size_t> FLugares;
  /// Places held by origins below LUGARES_POR_ORIGEM: while there are none,
  /// unlock need not look past the first in line.
  size_t FLugaresNaoLotados = 0;
  std::function<void()> FAoPedir;
};

/// The key under which a printer's lock is kept: the name upper-cased by the
/// user's locale (from the environment; C.UTF-8 where that locale does not
/// case letters beyond ASCII), character by character on wide characters, so
/// "Cozinha" and "COZINHA", "ção" and "ÇÃO" give one key. Bytes that are not
/// valid UTF-8 are kept as they are.
std::string ChaveImpressora(const std::string& ANomeImpressora);

/// The printers' locks of one engine (of one resolved TOpcoesEngine, which
/// holds it, as its client threads do while they print): a lock lives as long
/// as the registry, so a client thread still running while the program ends
/// never meets a lock that is gone.
class TLocksImpressoras {
 public:
  TLocksImpressoras() = default;
  TLocksImpressoras(const TLocksImpressoras&) = delete;
  TLocksImpressoras& operator=(const TLocksImpressoras&) = delete;

  /// The lock of the printer ANomeImpressora, created on first use; names
  /// with the same key share one lock. Any thread, at any time.
  TCriticalSection& Obter(const std::string& ANomeImpressora);

 private:
  std::mutex FMutex;  // guards FLocks; never held with a printer lock
  std::map<std::string, TCriticalSection> FLocks;
};

}  // namespace spoolhub
