#include "ui/fake_principal_view.h"

#include "ui/principal.h"

namespace spoolhub {

// Like the real check boxes: a change of state runs the click handler.
void TFakePrincipalView::Marcar(TControle ACheckBox, bool AMarcado) {
  if (Marcado(ACheckBox) == AMarcado) return;
  Checked[ACheckBox] = AMarcado;
  if (!Form) return;
  if (ACheckBox == TControle::chkIniciarWindows) Form->chkIniciarWindowsClick();
  if (ACheckBox == TControle::chkIniciarServicos) Form->chkIniciarServicosClick();
}

}  // namespace spoolhub
