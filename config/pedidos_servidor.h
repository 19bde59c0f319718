#pragma once

// Where the configuration store meets the server manager: the servers its
// mappings ask for. A library of its own, above both, so that neither the
// store nor the engine depends on the other.

#include <vector>

#include "config/config_manager.h"
#include "engine/spoolhub_manager.h"

namespace spoolhub {

/// What the server of AConfig needs: its port, printer, description, and
/// where it listens and whom it serves, as written in the file. Whether the
/// mapping is active does not matter here. AResponderStatus is what "Geral"
/// says of status answers, for a mapping that says nothing itself.
TSpoolhubManager::TPedido PedidoDe(const TPrinterConfig& AConfig, bool AResponderStatus = true);

/// The request of each active mapping of ALista, in list order: what "start
/// all" serves. A port given twice comes twice; the caller decides.
std::vector<TSpoolhubManager::TPedido> PedidosAtivos(const TListaImpressoras& ALista,
                                                     bool AResponderStatus = true);

/// AOpcoes with the limits ALimites gives (spoolhub.ini's [Geral]); those it
/// does not give keep AOpcoes' values.
TOpcoesEngine ComLimites(TOpcoesEngine AOpcoes, const TConfigManager::TLimites& ALimites);

}  // namespace spoolhub
