#include "ui/formulario.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace spoolhub {
namespace {

// The declared form holds together on its own: unique names, every parent
// declared before its children, every placed control inside its parent's
// client area at 96 DPI, each of the behaviour's controls declared once.
TEST(Formulario, RowsHoldTogether) {
  std::set<std::string_view> vistos = {"frmPrincipal"};
  std::set<TControle> controles;
  for (const TItemFormulario& item : Formulario) {
    SCOPED_TRACE(std::string(item.Nome));
    EXPECT_TRUE(vistos.count(item.Pai)) << "parent " << item.Pai << " not declared before";
    EXPECT_TRUE(vistos.insert(item.Nome).second) << "declared twice";
    if (item.Controle) {
      EXPECT_TRUE(controles.insert(*item.Controle).second);
    }
    EXPECT_EQ(item.Tipo == TTipoControle::Botao, item.Imagem >= 0) << "a button has a picture";

    const TLugarFormulario& lugar = item.Lugar;
    EXPECT_GT(lugar.Largura, 0);
    EXPECT_GT(lugar.Altura, 0);
    const TLugarFormulario area = item.Pai == "frmPrincipal"
                                      ? TLugarFormulario{0, 0, LarguraFormulario, AlturaFormulario}
                                      : ItemFormulario(item.Pai).Lugar;
    EXPECT_GE(lugar.Esquerda, 0);
    EXPECT_GE(lugar.Topo, 0);
    EXPECT_LE(lugar.Direita(), area.Largura);
    EXPECT_LE(lugar.Base(), area.Altura);
  }
  EXPECT_EQ(controles.size(), static_cast<size_t>(TControle::mmoLog) + 1);
  EXPECT_THROW(ItemFormulario("Panel2"), std::out_of_range);
}

}  // namespace
}  // namespace spoolhub
