// The activity log on screen, checked against the in-memory view that the
// window's behaviour is tested with: the same messages, the same lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QTextBlock>

#include "ui/fake_principal_view.h"
#include "config/config_manager.h"
#include "ui/principal.h"
#include "ui/qt/principal_qt.h"

namespace spoolhub {
namespace {

std::vector<std::string> LinhasNaTela(const TfrmPrincipalQt& AJanela) {
  std::vector<std::string> linhas;
  const QTextDocument* doc =
      AJanela.findChild<QPlainTextEdit*>(QStringLiteral("mmoLog"))->document();
  if (doc->isEmpty()) return linhas;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    linhas.push_back(b.text().toStdString());
  return linhas;
}

// A message of ALinhas lines, each naming its message and its line.
std::string Mensagem(int ANumero, int ALinhas) {
  std::string msg;
  for (int i = 0; i < ALinhas; ++i)
    msg += (i ? "\n" : "") + std::string("msg ") + std::to_string(ANumero) + " linha " +
           std::to_string(i);
  return msg;
}

TEST(LogNaTela, HoldsTheSameLinesAsTheFormAskedForAcrossTheCap) {
  TfrmPrincipalQt janela;
  TFakePrincipalView memoria;
  TConfigManager config("/nonexistent/spoolhub.ini");  // never loaded
  TfrmPrincipal naTela(janela, config), emMemoria(memoria, config);
  const auto agora = std::chrono::system_clock::now();
  for (TfrmPrincipal* f : {&naTela, &emMemoria}) f->DefinirRelogio([agora] { return agora; });
  janela.show();  // a shown control scrolls and repaints as it trims

  // Lines per message: up to the cap, a batch that crosses it, single lines
  // at it, one message longer than the whole log, then a few short ones.
  struct TPasso {
    int Mensagens;
    int Linhas;
  };
  const TPasso passos[] = {{499, 1}, {1, 3}, {3, 1}, {1, 2}, {1, 700}, {1, 1}, {2, 4}, {600, 1}};
  int numero = 0;
  for (const TPasso& passo : passos) {
    for (int m = 0; m < passo.Mensagens; ++m) {
      const std::string msg = Mensagem(++numero, passo.Linhas);
      naTela.AdicionarLog(msg);
      emMemoria.AdicionarLog(msg);
    }
    ASSERT_EQ(LinhasNaTela(janela), memoria.Log)
        << "after " << passo.Mensagens << " message(s) of " << passo.Linhas << " line(s)";
  }
  EXPECT_EQ(memoria.Log.size(), static_cast<size_t>(MaxLinhasLog));
}

TEST(LogNaTela, BelowTheCapEveryLineStaysEvenAnEmptyFirstOne) {
  // Below the cap the control drops nothing itself, whatever the lines hold:
  // an empty first line, then removals the form makes on its own count.
  TfrmPrincipalQt janela;
  TFakePrincipalView memoria;
  std::vector<IPrincipalView*> vistas = {&janela, &memoria};
  const auto acrescentar = [&](const std::vector<std::string>& ATextos) {
    std::vector<TLinhaLog> linhas;
    for (const std::string& texto : ATextos) linhas.push_back({texto});
    for (IPrincipalView* v : vistas) v->AcrescentarLinhasLog(linhas);
  };
  const auto remover = [&](int AQuantidade) {
    for (IPrincipalView* v : vistas) v->RemoverPrimeirasLinhasLog(AQuantidade);
  };
  acrescentar({""});
  acrescentar({"b", "", "d"});
  ASSERT_EQ(LinhasNaTela(janela), memoria.Log);
  remover(2);
  ASSERT_EQ(LinhasNaTela(janela), memoria.Log);
  acrescentar({"e"});
  remover(1);
  EXPECT_EQ(LinhasNaTela(janela), memoria.Log);
  EXPECT_EQ(memoria.Log, (std::vector<std::string>{"d", "e"}));
}

}  // namespace
}  // namespace spoolhub
