/*
 * Plays the user's side of the fake view: changing a check box or selecting a row calls the
 * connected form's handler, and each question is recorded, then answered from Answers in order
 * before falling back to Answer.
 */
#include "ui/fake_principal_view.h"

#include "ui/principal.h"

namespace spoolhub {

// Like the real check boxes: a change of state runs the click handler.
void TFakePrincipalView::Marcar(TControle ACheckBox, bool AMarcado) {
  // An unchanged state returns early, so the handler fires only on a real change.
  if (Marcado(ACheckBox) == AMarcado) return;
  Checked[ACheckBox] = AMarcado;
  if (!Form) return;
  if (ACheckBox == TControle::chkIniciarWindows) Form->chkIniciarWindowsClick();
  if (ACheckBox == TControle::chkIniciarServicos) Form->chkIniciarServicosClick();
}

void TFakePrincipalView::Selecionar(int AIndice) {
  Selected = AIndice;
  if (Form) Form->lvImpressorasSelectItem(AIndice, AIndice >= 0);
}

bool TFakePrincipalView::Perguntar(const std::string& ATexto, const std::string& ATitulo) {
  Questions.emplace_back(ATexto, ATitulo);
  if (WhileAsking) WhileAsking();
  if (Answers.empty()) return Answer;
  const bool resposta = Answers.front();
  Answers.pop_front();
  return resposta;
}

}  // namespace spoolhub
