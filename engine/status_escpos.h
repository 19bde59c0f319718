#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/spooler.h"

namespace spoolhub {

/// A status request of an ESC/POS printer that its client waits an answer
/// for: DLE EOT n (real-time status, n = 1..4) or GS r n (transmit status,
/// n = 1, 2, 49, 50).
struct TPedidoStatus {
  unsigned char Comando = 0;  // 0x10 (DLE) or 0x1D (GS)
  unsigned char N = 0;

  bool operator==(const TPedidoStatus&) const = default;
};

/// The byte an Epson-compatible printer answers to APedido while in
/// AEstado. A state the spooler could not tell is answered as online.
unsigned char RespostaStatus(TPedidoStatus APedido, const TEstadoImpressora& AEstado);

/// Reads the start of a job for status requests. While every byte so far is
/// part of a request it keeps reading them (a request cut between two reads
/// is held); at the first byte that is not, it stops for good and the job
/// begins with the held bytes (Pendentes) and that byte.
class TLeitorStatus {
 public:
  /// Reads ADados while it is still reading requests; appends the whole
  /// requests found to APedidos and returns how many of ADados's bytes they
  /// (and a request begun at the end) took. Fewer than ADados.size() means a
  /// job begins at that byte: Pendentes go before it, and Ativo is now false.
  size_t Ler(std::span<const unsigned char> ADados, std::vector<TPedidoStatus>& APedidos);

  /// Still nothing but requests since Reiniciar.
  bool Ativo() const { return FAtivo; }
  /// The bytes of a request begun and not finished.
  std::span<const unsigned char> Pendentes() const { return {FPendentes, FQuantos}; }
  /// Gives the held bytes up to the caller (who adds them to the job) and
  /// stops reading requests.
  void Encerrar() {
    FQuantos = 0;
    FAtivo = false;
  }
  /// Reads requests again: a new job begins.
  void Reiniciar() {
    FQuantos = 0;
    FAtivo = true;
  }

 private:
  bool FAtivo = true;
  unsigned char FPendentes[2] = {};
  size_t FQuantos = 0;
};

}  // namespace spoolhub
