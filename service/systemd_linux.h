#pragma once

#include <memory>

#include "service/service.h"

namespace spoolhub {

/// Tells systemd through sd_notify (the unit's Type=notify): READY=1 with a
/// STATUS= line, RELOADING=1 with MONOTONIC_USEC= around a reload, STOPPING=1.
/// Outside systemd (no NOTIFY_SOCKET) every call does nothing.
std::unique_ptr<TNotificador> NotificadorSystemd();

/// True when standard output is the journal: JOURNAL_STREAM names the device
/// and inode of standard output (a redirected output inherits the variable
/// but is another file).
bool SaidaPadraoEhJournal();

}  // namespace spoolhub
