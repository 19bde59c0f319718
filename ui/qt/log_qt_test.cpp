// The activity log on screen, checked against the in-memory view that the
// window's behaviour is tested with: the same messages, the same lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCharFormat>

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

// The level each line of the log shows: its colour, or none for a plain line.
std::vector<TNivel> NiveisNaTela(const TfrmPrincipalQt& AJanela) {
  std::vector<TNivel> niveis;
  const QTextDocument* doc =
      AJanela.findChild<QPlainTextEdit*>(QStringLiteral("mmoLog"))->document();
  if (doc->isEmpty()) return niveis;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    const QTextCharFormat formato = b.begin().fragment().charFormat();
    const QRgb cor = formato.foreground().color().rgb();
    niveis.push_back(!formato.hasProperty(QTextFormat::ForegroundBrush) ? TNivel::Info
                     : cor == CorErroLog                                ? TNivel::Erro
                     : cor == CorAvisoLog                               ? TNivel::Aviso
                                                                        : TNivel::Info);
  }
  return niveis;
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

// Warnings and errors stand out in their colours, every line of them; a plain
// line after them stays plain, also once the cap drops lines from the top.
TEST(LogNaTela, WarningsAndErrorsStandOutInTheirColours) {
  TfrmPrincipalQt janela;
  TFakePrincipalView memoria;
  TConfigManager config("/nonexistent/spoolhub.ini");  // never loaded
  TfrmPrincipal naTela(janela, config), emMemoria(memoria, config);
  struct TPasso {
    int Mensagens;
    int Linhas;
    TNivel Nivel;
  };
  const TPasso passos[] = {{3, 1, TNivel::Info}, {1, 2, TNivel::Aviso},  {1, 1, TNivel::Info},
                           {2, 1, TNivel::Erro}, {490, 1, TNivel::Info}, {4, 1, TNivel::Aviso},
                           {2, 3, TNivel::Info}, {1, 1, TNivel::Erro}};
  int numero = 0;
  for (const TPasso& passo : passos) {
    for (int m = 0; m < passo.Mensagens; ++m) {
      const std::string msg = Mensagem(++numero, passo.Linhas);
      naTela.AdicionarLog(msg, passo.Nivel);
      emMemoria.AdicionarLog(msg, passo.Nivel);
    }
    ASSERT_EQ(NiveisNaTela(janela), memoria.LogLevels) << "after message " << numero;
  }
  EXPECT_EQ(LinhasNaTela(janela), memoria.Log);
  EXPECT_EQ(memoria.LogLevels.back(), TNivel::Erro);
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
