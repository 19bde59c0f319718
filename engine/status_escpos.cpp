#include "engine/status_escpos.h"

namespace spoolhub {
namespace {

constexpr unsigned char DLE = 0x10, EOT = 0x04, GS = 0x1D, R = 0x72;

// Bits 1 and 4 of every DLE EOT answer are fixed at 1, the others at 0.
constexpr unsigned char BASE_TEMPO_REAL = 0x12;

bool NValido(unsigned char AComando, unsigned char AN) {
  if (AComando == DLE) return AN >= 1 && AN <= 4;
  return AN == 1 || AN == 2 || AN == 49 || AN == 50;
}

}  // namespace

unsigned char RespostaStatus(TPedidoStatus APedido, const TEstadoImpressora& AEstado) {
  const bool parada = AEstado.Parada || AEstado.SemPapel || AEstado.TampaAberta || AEstado.Erro;
  unsigned char b = BASE_TEMPO_REAL;
  if (APedido.Comando == GS) {
    // GS r 1/49: paper sensor (bits 0-1 near end, bits 2-3 end); GS r 2/50:
    // drawer kick-out connector, which the spooler knows nothing of.
    if (APedido.N == 2 || APedido.N == 50) return 0x00;
    unsigned char p = 0x00;
    if (AEstado.PoucoPapel || AEstado.SemPapel) p |= 0x03;
    if (AEstado.SemPapel) p |= 0x0C;
    return p;
  }
  switch (APedido.N) {
    case 1:  // printer status: bit 3 offline
      if (parada) b |= 0x08;
      break;
    case 2:  // offline cause: bit 2 cover open, bit 5 paper end stop, bit 6 error
      if (AEstado.TampaAberta) b |= 0x04;
      if (AEstado.SemPapel) b |= 0x20;
      if (AEstado.Erro) b |= 0x40;
      break;
    case 3:  // error cause: bit 6 auto-recoverable error
      if (AEstado.Erro) b |= 0x40;
      break;
    case 4:  // roll paper sensor: bits 2-3 near end, bits 5-6 end
      if (AEstado.PoucoPapel || AEstado.SemPapel) b |= 0x0C;
      if (AEstado.SemPapel) b |= 0x60;
      break;
    default:
      break;
  }
  return b;
}

size_t TLeitorStatus::Ler(std::span<const unsigned char> ADados,
                          std::vector<TPedidoStatus>& APedidos) {
  if (!FAtivo) return 0;
  for (size_t i = 0; i < ADados.size(); ++i) {
    const unsigned char c = ADados[i];
    bool cabe = false;
    switch (FQuantos) {
      case 0:
        cabe = c == DLE || c == GS;
        break;
      case 1:
        cabe = (FPendentes[0] == DLE && c == EOT) || (FPendentes[0] == GS && c == R);
        break;
      default:
        cabe = NValido(FPendentes[0], c);
        break;
    }
    if (!cabe) {
      FAtivo = false;
      return i;
    }
    if (FQuantos < 2) {
      FPendentes[FQuantos++] = c;
      continue;
    }
    APedidos.push_back({FPendentes[0], c});
    FQuantos = 0;
  }
  return ADados.size();
}

}  // namespace spoolhub
