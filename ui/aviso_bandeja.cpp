#include "ui/aviso_bandeja.h"

#include <algorithm>

namespace spoolhub {

void TAvisoBandeja::Atualizar(const std::map<std::string, std::string>& AProblemas) {
  // A printer already told of is not told again while only the words of its
  // trouble change: the tip and the log keep the details.
  for (const auto& [nome, descricao] : AProblemas) {
    if (FProblemas.contains(nome)) continue;
    FView.NotificarBandeja("Impressora " + nome + " não está imprimindo",
                           "A impressora " + nome + " não está imprimindo: " + descricao +
                               ". Os trabalhos aguardam na fila.",
                           true);
  }
  const bool antes = !FProblemas.empty();
  const bool agora = !AProblemas.empty();
  if (antes && !agora) {
    FView.NotificarBandeja("Impressoras imprimindo",
                           FProblemas.size() == 1
                               ? "A impressora " + FProblemas.begin()->first + " voltou a imprimir."
                               : std::string("Todas as impressoras voltaram a imprimir."),
                           false);
  } else {
    for (const auto& [nome, descricao] : FProblemas) {
      if (AProblemas.contains(nome)) continue;
      FView.NotificarBandeja("Impressora " + nome + " imprimindo",
                             "A impressora " + nome + " voltou a imprimir.", false);
    }
  }
  if (antes != agora)
    FView.DefinirIconeBandeja(agora ? TIconeBandeja::Atencao : TIconeBandeja::Normal);
  FProblemas = AProblemas;
}

void TAvisoBandeja::Manter(const std::vector<std::string>& AVigiadas) {
  if (FProblemas.empty()) return;
  std::erase_if(FProblemas, [&](const auto& AItem) {
    return std::find(AVigiadas.begin(), AVigiadas.end(), AItem.first) == AVigiadas.end();
  });
  if (FProblemas.empty()) FView.DefinirIconeBandeja(TIconeBandeja::Normal);
}

}  // namespace spoolhub
