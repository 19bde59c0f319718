#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace spoolhub {

/// A limit on how many lines of one kind the log gets: at most ALinhas in
/// each period of AIntervalo; the lines held back are counted, and the next
/// line told carries the count. Shared by every listener of an engine, so
/// that a flood of refusals from ever new addresses cannot fill the log.
/// Any thread.
class TCotaAvisos {
 public:
  using TRelogio = std::chrono::steady_clock;

  TCotaAvisos(int ALinhas, std::chrono::milliseconds AIntervalo)
      : FLinhas(ALinhas), FIntervalo(AIntervalo) {}
  TCotaAvisos(const TCotaAvisos&) = delete;
  TCotaAvisos& operator=(const TCotaAvisos&) = delete;

  /// True when a line may be told at AAgora; AOmitidas is then the lines held
  /// back since the last one told. False counts the line as held back.
  bool Permitir(TRelogio::time_point AAgora, uint64_t& AOmitidas);

  int Linhas() const { return FLinhas; }
  std::chrono::milliseconds Intervalo() const { return FIntervalo; }

 private:
  const int FLinhas;
  const std::chrono::milliseconds FIntervalo;
  std::mutex FMutex;
  TRelogio::time_point FInicio{};  // of the current period
  int FDitas = 0;                  // lines told in it
  uint64_t FOmitidas = 0;          // held back since the last line told
};

}  // namespace spoolhub
