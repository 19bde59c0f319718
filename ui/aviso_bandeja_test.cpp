#include "ui/aviso_bandeja.h"

#include <gtest/gtest.h>

#include "ui/fake_principal_view.h"

namespace spoolhub {
namespace {

struct TPasso {
  const char* Caso;
  std::map<std::string, std::string> Problemas;
  TIconeBandeja Icone;
  // The notifications this step adds: title, then whether it is a warning.
  std::vector<std::pair<std::string, bool>> Novas;
};

TEST(AvisoBandeja, IconAndNotificationsFollowThePrintersTroubles) {
  const std::vector<TPasso> passos = {
      {"all print", {}, TIconeBandeja::Normal, {}},
      {"first stop",
       {{"Cozinha", "sem papel"}},
       TIconeBandeja::Atencao,
       {{"Impressora Cozinha não está imprimindo", true}}},
      {"same stop, new words", {{"Cozinha", "parada"}}, TIconeBandeja::Atencao, {}},
      {"second printer stops",
       {{"Cozinha", "parada"}, {"Bar", "trabalho 7 esperando"}},
       TIconeBandeja::Atencao,
       {{"Impressora Bar não está imprimindo", true}}},
      {"one recovers, the other not",
       {{"Bar", "trabalho 7 esperando"}},
       TIconeBandeja::Atencao,
       {{"Impressora Cozinha imprimindo", false}}},
      {"stops again",
       {{"Bar", "parada"}, {"Cozinha", "tampa aberta"}},
       TIconeBandeja::Atencao,
       {{"Impressora Cozinha não está imprimindo", true}}},
      {"all recover", {}, TIconeBandeja::Normal, {{"Impressoras imprimindo", false}}},
      {"still all well", {}, TIconeBandeja::Normal, {}},
  };
  TFakePrincipalView view;
  TAvisoBandeja aviso(view);
  for (const TPasso& passo : passos) {
    SCOPED_TRACE(passo.Caso);
    const size_t antes = view.Notices.size();
    aviso.Atualizar(passo.Problemas);
    EXPECT_EQ(view.TrayIcon, passo.Icone);
    std::vector<std::pair<std::string, bool>> novas;
    for (size_t i = antes; i < view.Notices.size(); ++i)
      novas.emplace_back(view.Notices[i].Title, view.Notices[i].Warning);
    EXPECT_EQ(novas, passo.Novas);
  }
  EXPECT_EQ(view.Notices[0].Text,
            "A impressora Cozinha não está imprimindo: sem papel. Os trabalhos aguardam na fila.");
  EXPECT_EQ(view.Notices.back().Text, "Todas as impressoras voltaram a imprimir.");
}

TEST(AvisoBandeja, TheOnlyPrinterRecoveringIsNamed) {
  TFakePrincipalView view;
  TAvisoBandeja aviso(view);
  aviso.Atualizar({{"Cozinha", "parada"}});
  aviso.Atualizar({});
  ASSERT_EQ(view.Notices.size(), 2u);
  EXPECT_EQ(view.Notices[1].Text, "A impressora Cozinha voltou a imprimir.");
  EXPECT_EQ(view.TrayIcon, TIconeBandeja::Normal);
}

TEST(AvisoBandeja, AStoppedMappingIsForgottenWithoutANotification) {
  TFakePrincipalView view;
  TAvisoBandeja aviso(view);
  aviso.Atualizar({{"Cozinha", "parada"}, {"Bar", "sem papel"}});
  aviso.Manter({"Bar"});
  EXPECT_EQ(view.TrayIcon, TIconeBandeja::Atencao);
  aviso.Manter({});
  EXPECT_EQ(view.TrayIcon, TIconeBandeja::Normal);
  aviso.Atualizar({});
  EXPECT_EQ(view.Notices.size(), 2u);  // the two stops only
  aviso.Atualizar({{"Cozinha", "parada"}});
  EXPECT_EQ(view.Notices.size(), 3u);  // a new stop is told again
}

}  // namespace
}  // namespace spoolhub
