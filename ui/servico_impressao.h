#pragma once

namespace spoolhub {

/// The name by which a user knows the system's print service, for messages
/// that send him to it: "CUPS" on Linux, "Spooler de Impressão do Windows" on
/// Windows (one file per platform, chosen in CMake).
extern const char NomeServicoImpressao[];

}  // namespace spoolhub
