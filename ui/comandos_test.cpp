// The window's commands, start-up and start-at-login box, driven through the
// fake view: real listeners on 127.0.0.1 printing to the fake spooler, a
// configuration file in a private folder, and hand-overs served on this
// thread as the window's event loop would.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/main_thread.h"
#include "base/marca_servico.h"
#include "config/config_manager.h"
#include "engine/client_thread.h"
#include "engine/fake_spooler.h"
#include "engine/mensagens.h"
#include "engine/spoolhub_manager.h"
#include "shell/autostart.h"
#include "tests/support/engine_test_support.h"
#include "ui/fake_principal_view.h"
#include "ui/principal.h"
#include "ui/ui_test_support.h"

namespace spoolhub {
namespace {

using namespace std::chrono_literals;

const std::string PortaInvalida = "Porta inválida! Informe um valor entre 1 e 65535.";
const std::string Duplicada = "Já existe uma configuração para esta porta!";
const std::string SemImpressora = "Selecione uma impressora!";
// The firewall's outcome after the port, when its program is not in the folder.
#ifdef _WIN32
const std::string SemFirewall = " não liberada no firewall: netsh.exe não encontrado";
#else
const std::string SemFirewall =
    ": nenhum firewall ativo (ufw ou firewall-cmd não instalado); a porta já está acessível pela "
    "rede";
#endif

class Comandos : public ::testing::Test, protected teste::TFormTeste {
 protected:
  Comandos() {
#ifdef _WIN32
    // The Startup folder of the tests' own Wine world (or user) is the only one.
    std::filesystem::remove(Entrada());
#endif
  }
  ~Comandos() override {
    FecharForm();
#ifdef _WIN32
    std::error_code erro;
    std::filesystem::remove(Entrada(), erro);
#endif
  }

  // The start-at-login entry the form makes and removes.
  std::filesystem::path Entrada() const {
#ifdef _WIN32
    const std::string caminho = ArquivoAtalhoInicializacao(kNomeAtalhoInicializacao);
    return std::u8string(caminho.begin(), caminho.end());
#else
    return FPasta.Caminho("xdg/autostart/Spoolhub.desktop");
#endif
  }

  // Writes the file, creates the form on it and runs its start-up.
  void Iniciar(const std::string& AIni) { CriarForm(FView, AIni); }
  // The ports of the mappings saved in the file, in order.
  std::vector<int32_t> PortasSalvas() const {
    TConfigManager salvo(Ini());
    salvo.Carregar();
    std::vector<int32_t> portas;
    for (const auto& m : salvo.ListaImpressoras()) portas.push_back(m->Porta());
    return portas;
  }
  std::vector<std::string> Portas() const {
    std::vector<std::string> portas;
    for (const auto& linha : FView.Rows) portas.push_back(linha.Porta);
    return portas;
  }
  // The log's messages, without their timestamps.
  std::vector<std::string> Log() const {
    std::vector<std::string> msgs;
    for (const auto& l : FView.Log) msgs.push_back(l.substr(l.find(" - ") + 3));
    return msgs;
  }
  bool EsperarLog(const std::string& AMsg) {
    return teste::Esperar([&] {
      for (const auto& m : Log())
        if (m == AMsg) return true;
      return false;
    });
  }
  bool EsperarStatus(size_t ALinha, const std::string& AStatus) {
    return teste::Esperar(
        [&] { return FView.Rows.size() > ALinha && FView.Rows[ALinha].Status == AStatus; });
  }
  // The enabled state of cxRemover, cxIniciar and cxParar.
  std::vector<bool> BotoesDaLinha() const {
    return {FView.Habilitado(TControle::cxRemover), FView.Habilitado(TControle::cxIniciar),
            FView.Habilitado(TControle::cxParar)};
  }
  // Clicks "Adicionar" with APorta typed and returns the message shown, if
  // any. After an add it waits for the firewall's outcome, so that the log is
  // complete and no request outlives the test.
  std::string Adicionar(const std::string& APorta) {
    FView.Texts[TControle::edtPorta] = APorta;
    FView.Focused = TControle::btnAdicionarImp;
    const size_t mensagens = FView.Messages.size();
    const size_t linhasLog = FView.Log.size();
    FForm->btnAdicionarImpClick();
    if (FView.Messages.size() > mensagens) return FView.Messages.back();
    const int32_t porta = ConverterInteiro(APorta, 0);
    EXPECT_TRUE(EsperarLog("Porta " + std::to_string(porta) + SemFirewall)) << APorta;
    EXPECT_EQ(FView.Log.size(), linhasLog + 2) << APorta;
    return {};
  }

  TFakePrincipalView FView;
};

// The port field's texts, checked in order: range, printer choice, duplicate.
// A refused add changes nothing and puts the focus on the offending control.
TEST_F(Comandos, AddValidatesThePortThePrinterAndDuplicates) {
  Iniciar("[Geral]\nIniciarServicos=0\n" + Mapa(0, 9100, "Cozinha"));
  struct TCaso {
    const char* Texto;
    bool ComImpressora;
    std::string Mensagem;  // empty: added
    TControle Foco;
    int32_t Porta;  // when added
  } casos[] = {
      {"0", true, PortaInvalida, TControle::edtPorta, 0},
      {"65536", true, PortaInvalida, TControle::edtPorta, 0},
      {"-1", true, PortaInvalida, TControle::edtPorta, 0},
      {"abc", true, PortaInvalida, TControle::edtPorta, 0},
      {"", true, PortaInvalida, TControle::edtPorta, 0},
      {"9200 ", true, PortaInvalida, TControle::edtPorta, 0},
      {"$", true, PortaInvalida, TControle::edtPorta, 0},
      {"0x", true, PortaInvalida, TControle::edtPorta, 0},
      {"4294967297", true, PortaInvalida, TControle::edtPorta, 0},
      {"0", false, PortaInvalida, TControle::edtPorta, 0},  // only the port's message
      {"9200", false, SemImpressora, TControle::cmbImpressora, 0},
      {"9100", false, SemImpressora, TControle::cmbImpressora, 0},  // before the duplicate
      {"9100", true, Duplicada, TControle::edtPorta, 0},
      {"+9100", true, Duplicada, TControle::edtPorta, 0},
      {"0x238C", true, Duplicada, TControle::edtPorta, 0},
      {" 9101", true, "", TControle::btnAdicionarImp, 9101},
      {"$2390", true, "", TControle::btnAdicionarImp, 9104},
      {"X2391", true, "", TControle::btnAdicionarImp, 9105},
      {"0x2392", true, "", TControle::btnAdicionarImp, 9106},
      {"0X2390", true, Duplicada, TControle::edtPorta, 0},
  };
  std::vector<int32_t> esperadas = {9100};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("\"") + c.Texto + "\"" + (c.ComImpressora ? "" : " no printer"));
    FView.PrinterIndex = c.ComImpressora ? 0 : -1;
    FView.Texts[TControle::edtDescricao] = "Caixa";
    const size_t mensagens = FView.Messages.size();
    const size_t linhasLog = FView.Log.size();
    const auto linhas = FView.Rows;
    EXPECT_EQ(Adicionar(c.Texto), c.Mensagem);
    EXPECT_EQ(FView.Messages.size(), mensagens + (c.Mensagem.empty() ? 0 : 1));
    EXPECT_EQ(FView.Focused, c.Foco);
    if (c.Mensagem.empty()) {
      esperadas.push_back(c.Porta);
      EXPECT_EQ(FView.Texto(TControle::edtPorta), std::to_string(c.Porta + 1));
      EXPECT_EQ(FView.Rows.back(),
                (TLinhaLista{std::to_string(c.Porta), "Cozinha", "Caixa", "○ Parado"}));
    } else {
      EXPECT_EQ(FView.Texto(TControle::edtPorta), c.Texto);  // kept as typed
      EXPECT_EQ(FView.Texto(TControle::edtDescricao), "Caixa");
      EXPECT_EQ(FView.Rows, linhas);
      EXPECT_EQ(FView.Log.size(), linhasLog);
    }
    EXPECT_EQ(PortasSalvas(), esperadas);
  }
}

// A successful add: the new row, the fields, the log and the file; the
// selection goes with the rebuild but the buttons are not refreshed.
TEST_F(Comandos, SuccessfulAdd) {
  Iniciar("[Geral]\nIniciarServicos=0\n" + Mapa(0, 9000, "Cozinha"));
  FView.Selecionar(0);
  ASSERT_EQ(BotoesDaLinha(), (std::vector<bool>{true, true, false}));
  FView.PrinterIndex = 1;
  FView.Texts[TControle::edtDescricao] = " Bar ";
  FView.Log.clear();
  EXPECT_EQ(Adicionar("9100"), "");
  EXPECT_EQ(FView.Texto(TControle::edtPorta), "9101");
  EXPECT_EQ(FView.Texto(TControle::edtDescricao), "");
  EXPECT_EQ(FView.PrinterIndex, 1);
  ASSERT_EQ(FView.Rows.size(), 2u);
  EXPECT_EQ(FView.Rows[1], (TLinhaLista{"9100", "Bar", " Bar ", "○ Parado"}));
  EXPECT_EQ(FView.Selected, -1);
  EXPECT_EQ(BotoesDaLinha(), (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(FForm->ServerManager()->ServidorAtivo(9100));  // not started
  // The firewall's outcome follows as a line of its own.
  EXPECT_EQ(Log(), (std::vector<std::string>{"Impressora adicionada: Porta 9100 -> Bar",
                                             "Porta 9100" + SemFirewall}));
  TConfigManager salvo(Ini());
  salvo.Carregar();
  ASSERT_EQ(salvo.ListaImpressoras().size(), 2u);
  EXPECT_EQ(salvo.ListaImpressoras()[1]->NomeImpressora(), "Bar");
  EXPECT_EQ(salvo.ListaImpressoras()[1]->Descricao(), " Bar ");
  EXPECT_TRUE(salvo.ListaImpressoras()[1]->Ativo());

  // One printer may be mapped by several ports.
  EXPECT_EQ(Adicionar("9101"), "");
  EXPECT_EQ(PortasSalvas(), (std::vector<int32_t>{9000, 9100, 9101}));
  // The field may be left at 65536, which the next add refuses.
  EXPECT_EQ(Adicionar("65535"), "");
  EXPECT_EQ(FView.Texto(TControle::edtPorta), "65536");
  EXPECT_EQ(Adicionar(FView.Texto(TControle::edtPorta)), PortaInvalida);
}

// Without printers, and without mappings: each command still answers.
TEST_F(Comandos, NoPrinterAndNoMapping) {
  FSpooler->ListaImpressoras.clear();
  Iniciar("");
  EXPECT_TRUE(FView.Printers.empty());
  EXPECT_EQ(FView.PrinterIndex, -1);
  EXPECT_EQ(Adicionar("9100"), SemImpressora);
  EXPECT_EQ(FView.Focused, TControle::cmbImpressora);
  EXPECT_EQ(Adicionar("0"), PortaInvalida);
  EXPECT_EQ(FView.Messages.size(), 2u);
  EXPECT_TRUE(FView.Rows.empty());
  const size_t linhas = FView.Log.size();
  FForm->cxInicarTodosClick();
  FForm->cxPararTodosClick();
  EXPECT_EQ(Log().size(), linhas + 2);
  EXPECT_EQ(Log()[linhas], "Todos os servidores iniciados");
  EXPECT_EQ(Log()[linhas + 1], "Todos os servidores parados");
  // Commands on the selected row do nothing without one.
  FForm->cxIniciarClick();
  FForm->cxPararClick();
  FForm->cxRemoverClick();
  EXPECT_EQ(FView.Log.size(), linhas + 2);
  EXPECT_TRUE(FView.Questions.empty());
}

// Opening the printer list reads the spooler again: printers installed
// since appear and the chosen one stays chosen; a spooler that does not
// answer leaves the list as it was.
TEST_F(Comandos, OpeningThePrinterListReadsItAgain) {
  FSpooler->ListaImpressoras.clear();
  Iniciar("");
  EXPECT_TRUE(FView.Printers.empty());
  struct TCaso {
    const char* Nome;
    std::vector<std::string> Instaladas;
    bool Acessivel;
    int Escolher;  // the entry the user picks before the list opens; -1: none
    std::vector<std::string> Lista;
    std::string Escolhida;
  } casos[] = {
      {"first printer installed", {"Cozinha"}, true, -1, {"Cozinha"}, "Cozinha"},
      {"another before it", {"Bar", "Cozinha"}, true, 0, {"Bar", "Cozinha"}, "Cozinha"},
      {"spooler gone", {}, false, 1, {"Bar", "Cozinha"}, "Cozinha"},
      {"chosen one removed", {"Bar"}, true, 1, {"Bar"}, "Bar"},
      {"none left", {}, true, 0, {}, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    FSpooler->ListaImpressoras = c.Instaladas;
    FSpooler->SpoolerAcessivel = c.Acessivel;
    if (c.Escolher >= 0) FView.PrinterIndex = c.Escolher;
    FForm->cmbImpressoraDropDown();
    EXPECT_EQ(FView.Printers, c.Lista);
    EXPECT_EQ(FView.TextoImpressora(), c.Escolhida);
  }
  // The printer that appeared can be mapped at once.
  FSpooler->ListaImpressoras = {"Cozinha"};
  FSpooler->SpoolerAcessivel = true;
  FForm->cmbImpressoraDropDown();
  EXPECT_EQ(Adicionar("9100"), "");
  EXPECT_EQ(PortasSalvas(), std::vector<int32_t>{9100});
}

// While the service serves the same file, its active mappings show as the
// service's: start-up and "Iniciar Todos" leave them to it and "Iniciar" says
// why, while an inactive mapping stays the window's to start. Once the
// service has ended, "Iniciar" starts the mapping here.
TEST_F(Comandos, MappingsServedByTheServiceOnTheSameFile) {
  teste::GravarArquivo(Ini(), "");
  auto servico = std::make_unique<TMarcaServico>(Ini());
  ASSERT_TRUE(servico->Marcada());
  const std::vector<int32_t> portas = teste::PortasLivres(2);
  const std::string porta = std::to_string(portas[0]);
  Iniciar("[Geral]\nIniciarServicos=1\n" + Mapa(0, portas[0], "Cozinha", true) +
          Mapa(1, portas[1], "Bar", false));
  ASSERT_EQ(FView.Rows.size(), 2u);
  EXPECT_EQ(FView.Rows[0].Status, "◆ No serviço");
  EXPECT_EQ(FView.Rows[1].Status, "○ Parado");
  EXPECT_TRUE(EsperarLog(
      "As impressões ativas desta configuração já são atendidas pelo serviço do Spoolhub "
      "(spoolhub-service): nenhum servidor foi iniciado nesta janela"));
  EXPECT_EQ(FForm->ServerManager()->EstadoServidor(portas[0]), TEstadoServidor::Parado);

  FView.Selecionar(0);
  FForm->cxIniciarClick();
  ASSERT_FALSE(FView.Messages.empty());
  EXPECT_EQ(FView.Messages.back(),
            "A porta " + porta +
                " já é atendida pelo serviço do Spoolhub (spoolhub-service), "
                "que usa esta mesma configuração. Para iniciá-la nesta "
                "janela, pare o serviço.");
  EXPECT_EQ(FForm->ServerManager()->EstadoServidor(portas[0]), TEstadoServidor::Parado);
  FView.Selecionar(1);
  FForm->cxIniciarClick();
  EXPECT_TRUE(EsperarStatus(1, "● Ativo"));

  servico.reset();
  FView.Selecionar(0);
  FForm->cxIniciarClick();
  EXPECT_TRUE(EsperarStatus(0, "● Ativo"));
}

// A mapped printer that does not print shows in its row, in the tray's tip
// and in the log, with its reason.
TEST_F(Comandos, APrinterThatDoesNotPrintShowsInItsRowTheTrayAndTheLog) {
  const int32_t porta = teste::PortasLivres(1)[0];
  TEstadoImpressora semPapel;
  semPapel.Conhecido = true;
  semPapel.SemPapel = true;
  FSpooler->DefinirEstado("Cozinha", semPapel);
  Iniciar("[Geral]\nIniciarServicos=1\n" + Mapa(0, porta, "Cozinha"));
  ASSERT_TRUE(EsperarStatus(0, "● Ativo - sem papel"));
  EXPECT_EQ(FView.TrayTip, std::string(TituloAplicacao) + " - impressora Cozinha sem papel");
  // Shown as a warning.
  const auto log = Log();
  const auto linha = std::find(log.begin(), log.end(),
                               mensagens::AvisoImpressoraParada("Cozinha", "sem papel").Texto);
  ASSERT_NE(linha, log.end());
  EXPECT_EQ(std::count(linha, log.end(), *linha), 1);
  EXPECT_EQ(FView.LogLevels[static_cast<size_t>(linha - log.begin())], TNivel::Aviso);
}

TEST_F(Comandos, StartAndStopCommands) {
  // Picked while both were held, so they differ.
  const std::vector<int32_t> portas = teste::PortasLivres(2);
  const int32_t p1 = portas[0], p2 = portas[1];
  Iniciar("[Geral]\nIniciarServicos=0\n" + Mapa(0, p1, "Cozinha") + Mapa(1, p2, "Cozinha", false));
  const std::string s1 = std::to_string(p1), s2 = std::to_string(p2);
  EXPECT_EQ(BotoesDaLinha(), (std::vector<bool>{false, false, false}));

  FView.Selecionar(0);
  EXPECT_EQ(BotoesDaLinha(), (std::vector<bool>{true, true, false}));
  FForm->cxIniciarClick();
  EXPECT_EQ(Log().back(), "Iniciando servidor na porta " + s1 + "...");
  // The row follows the listener's report, which keeps the selection.
  ASSERT_TRUE(EsperarStatus(0, "● Ativo"));
  EXPECT_EQ(FView.Rows[1].Status, "○ Parado");
  EXPECT_EQ(FView.Selected, 0);
  EXPECT_EQ(BotoesDaLinha(), (std::vector<bool>{true, false, true}));
  const auto linhas = FView.Rows;
  FForm->cxIniciarClick();  // on a running mapping
  EXPECT_EQ(Log().back(), "Servidor na porta " + s1 + " já está ativo");
  EXPECT_EQ(FView.Rows, linhas);

  // With every mapping running or inactive, "Iniciar Todos" starts nothing;
  // the inactive mapping starts with "Iniciar".
  size_t antes = FView.Log.size();
  FForm->cxInicarTodosClick();
  EXPECT_EQ(FView.Log.size(), antes + 1);
  EXPECT_EQ(Log().back(), "Todos os servidores iniciados");
  EXPECT_FALSE(FForm->ServerManager()->ServidorAtivo(p2));
  EXPECT_EQ(FForm->ServerManager()->EstadoServidor(p1), TEstadoServidor::Escutando);
  FView.Selecionar(1);
  FForm->cxIniciarClick();
  ASSERT_TRUE(EsperarStatus(1, "● Ativo"));

  // A job through a running server reaches its printer.
  const TSocket cliente = teste::Conectar(p2);
  ASSERT_NE(cliente, SOCKET_NENHUM);
  ASSERT_TRUE(teste::EnviarTudo(cliente, "dados"));
  teste::FecharConexao(cliente);
  ASSERT_TRUE(teste::Esperar([&] {
    return FSpooler->TotalTrabalhos() == 1 &&
           Log().back() == "[Porta " + s2 + "] Cliente desconectado";
  }));
  EXPECT_EQ(FSpooler->Trabalhos()[0].Impressora, "Cozinha");

  // "Parar" on a running mapping stops it; the other keeps running.
  FView.Selecionar(0);
  FForm->cxPararClick();
  EXPECT_EQ(Log().back(), "Servidor na porta " + s1 + " parado");
  EXPECT_LT(teste::Conectar(p1), 0);
  EXPECT_EQ(FView.Rows[0].Status, "○ Parado");
  EXPECT_EQ(FView.Rows[1].Status, "● Ativo");
  EXPECT_EQ(FView.Selected, -1);
  EXPECT_EQ(BotoesDaLinha(), (std::vector<bool>{false, false, false}));

  // "Parar Todos" with a running row selected: the buttons stay stale, and
  // clicking them then does nothing.
  FView.Selecionar(1);
  ASSERT_EQ(BotoesDaLinha(), (std::vector<bool>{true, false, true}));
  FForm->cxPararTodosClick();
  EXPECT_EQ(Log().back(), "Todos os servidores parados");
  EXPECT_EQ(FView.Rows[0].Status, "○ Parado");
  EXPECT_EQ(FView.Rows[1].Status, "○ Parado");
  EXPECT_EQ(FView.Selected, -1);
  EXPECT_EQ(BotoesDaLinha(), (std::vector<bool>{true, false, true}));
  EXPECT_LT(teste::Conectar(p2), 0);
  antes = FView.Log.size();
  FForm->cxPararClick();
  FForm->cxRemoverClick();
  EXPECT_EQ(FView.Log.size(), antes);
  EXPECT_TRUE(FView.Questions.empty());

  // "Parar" on a stopped mapping still reports.
  FView.Selecionar(1);
  FForm->cxPararClick();
  EXPECT_EQ(Log().back(), "Servidor na porta " + s2 + " parado");
  EXPECT_EQ(BotoesDaLinha(), (std::vector<bool>{false, false, false}));
  // The two commands on all mappings are never disabled.
  EXPECT_TRUE(FView.Habilitado(TControle::cxInicarTodos));
  EXPECT_TRUE(FView.Habilitado(TControle::cxPararTodos));
}

TEST_F(Comandos, RemoveAnsweredNoThenYesOnARunningMapping) {
  const int32_t p1 = teste::PortaLivre();
  const std::string s1 = std::to_string(p1);
  Iniciar("[Geral]\nIniciarServicos=1\n" + Mapa(0, 9000, "Bar", false) + Mapa(1, p1, "Cozinha"));
  ASSERT_TRUE(EsperarStatus(1, "● Ativo"));
  const std::string arquivo = teste::LerArquivo(Ini());
  const size_t linhas = FView.Log.size();
  FView.Answers = {false, true};
  // The server still runs while the question is open.
  bool ativoNaPergunta = false;
  FView.WhileAsking = [&] { ativoNaPergunta = FForm->ServerManager()->ServidorAtivo(p1); };

  FView.Selecionar(1);
  FForm->cxRemoverClick();
  ASSERT_EQ(FView.Questions.size(), 1u);
  EXPECT_EQ(FView.Questions[0].first, "Deseja remover a configuração da porta " + s1 + "?");
  EXPECT_EQ(FView.Questions[0].second, "Confirmação");
  EXPECT_EQ(Portas(), (std::vector<std::string>{"9000", s1}));
  EXPECT_EQ(FView.Log.size(), linhas);
  EXPECT_EQ(teste::LerArquivo(Ini()), arquivo);
  EXPECT_TRUE(FForm->ServerManager()->ServidorAtivo(p1));

  FView.Selecionar(1);
  FForm->cxRemoverClick();
  ASSERT_EQ(FView.Questions.size(), 2u);
  EXPECT_TRUE(ativoNaPergunta);
  EXPECT_FALSE(FForm->ServerManager()->ServidorAtivo(p1));
  EXPECT_LT(teste::Conectar(p1), 0);
  EXPECT_EQ(Portas(), std::vector<std::string>{"9000"});
  EXPECT_EQ(PortasSalvas(), std::vector<int32_t>{9000});
  EXPECT_EQ(Log().back(), "Impressora removida: Porta " + s1);
  EXPECT_EQ(BotoesDaLinha(), (std::vector<bool>{false, false, false}));
}

// EnderecoEscuta and PermitirDe live in the file only: "Iniciar" and
// "Iniciar Todos" hand them to the server, and adding and removing other
// mappings in the window keeps them.
TEST_F(Comandos, AMappingsAddressesReachItsServerAndSurviveTheWindowsChanges) {
  const std::vector<int32_t> portas = teste::PortasLivres(2);
  const std::string s0 = std::to_string(portas[0]), s1 = std::to_string(portas[1]);
  Iniciar("[Geral]\nIniciarServicos=0\n" + Mapa(0, portas[0], "Cozinha") +
          "EnderecoEscuta=127.0.0.1\nPermitirDe=127.0.0.1/32, fd00::/8\n" +
          Mapa(1, 9000, "Bar", false) + Mapa(2, portas[1], "Bar") + "PermitirDe=127.0.0.1;\n");
  FView.Selecionar(0);
  FForm->cxIniciarClick();
  EXPECT_TRUE(EsperarLog("[Porta " + s0 + "] Escutando somente no endereço 127.0.0.1"));
  EXPECT_TRUE(EsperarLog("[Porta " + s0 + "] Conexões aceitas somente de: 127.0.0.1/32, fd00::/8"));
  FForm->cxInicarTodosClick();
  EXPECT_TRUE(EsperarLog("[Porta " + s1 +
                         "] PermitirDe inválido: \"127.0.0.1;\" não é um endereço nem uma rede "
                         "(ex.: 192.168.0.0/24, 10.0.0.5, fd00::/8) - nenhuma conexão será aceita "
                         "até que a lista seja corrigida"));

  FView.PrinterIndex = 0;
  EXPECT_EQ(Adicionar("9300"), "");
  FView.Answer = true;
  FView.Selecionar(1);
  FForm->cxRemoverClick();
  EXPECT_EQ(PortasSalvas(), (std::vector<int32_t>{portas[0], portas[1], 9300}));
  TConfigManager salvo(Ini());
  salvo.Carregar();
  const auto& lista = salvo.ListaImpressoras();
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_EQ(lista[0]->EnderecoEscuta(), "127.0.0.1");
  EXPECT_EQ(lista[0]->PermitirDe(), "127.0.0.1/32, fd00::/8");
  EXPECT_EQ(lista[1]->PermitirDe(), "127.0.0.1;");
  EXPECT_EQ(lista[2]->EnderecoEscuta(), "");
  EXPECT_EQ(lista[2]->PermitirDe(), "");
}

// While the question is open, and while a running server is stopped,
// hand-overs run and the list may change under the removal: the mapping of the
// port asked about goes, and no other.
TEST_F(Comandos, RemoveWhileTheListChangesUnderIt) {
  teste::TPortaOcupada ocupada;  // its server gives up: a status change to deliver
  ASSERT_GT(ocupada.Porta(), 0);
  const int32_t alvo = teste::PortaLivre();  // picked while the other is held
  const std::string so = std::to_string(ocupada.Porta()), sa = std::to_string(alvo);
  const std::string erroBind = "[Porta " + so + "] Erro no bind: ";
  auto statusChega = [&] {
    ASSERT_TRUE(teste::Esperar([&] { return FView.Rows[2].Status == "✖ Erro"; }));
  };
  struct TCaso {
    const char* Nome;
    bool AlvoRodando;
    bool Resposta;
    std::function<void()> Durante;  // while the question is open
  } casos[] = {
      {"a status change arrives during the question", false, true, statusChega},
      {"a status change arrives during the question, answered No", false, false, statusChega},
      {"a status change arrives during the stop", true, true, nullptr},
      // What a rebuild of the list would leave, or a selection moved.
      {"the selection is gone", true, true, [&] { FView.Selected = -1; }},
      {"another row is selected", false, true, [&] { FView.Selected = 0; }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    Iniciar("[Geral]\nIniciarServicos=0\n" + Mapa(0, 9000, "Bar") + Mapa(1, alvo, "Cozinha") +
            Mapa(2, ocupada.Porta(), "Bar", false));
    if (c.AlvoRodando) {
      FView.Selecionar(1);
      FForm->cxIniciarClick();
      ASSERT_TRUE(EsperarStatus(1, "● Ativo"));
    }
    // The other listener's line and its report of failure wait until someone
    // serves them.
    FView.Selecionar(2);
    ASSERT_TRUE(teste::HandOversQueued(2, [&] { FForm->cxIniciarClick(); }));
    FView.Log.clear();
    FView.Selecionar(1);
    FView.Answers = {c.Resposta};
    FView.WhileAsking = c.Durante;
    FForm->cxRemoverClick();
    FView.WhileAsking = nullptr;
    ASSERT_EQ(FView.Questions.size(), 1u);
    EXPECT_EQ(FView.Questions[0].first, "Deseja remover a configuração da porta " + sa + "?");
    if (c.Resposta) {
      EXPECT_EQ(Portas(), (std::vector<std::string>{"9000", so}));
      EXPECT_EQ(PortasSalvas(), (std::vector<int32_t>{9000, ocupada.Porta()}));
      EXPECT_EQ(Log().back(), "Impressora removida: Porta " + sa);
      EXPECT_FALSE(FForm->ServerManager()->ServidorAtivo(alvo));
    } else {
      EXPECT_EQ(Portas(), (std::vector<std::string>{"9000", sa, so}));
      EXPECT_EQ(PortasSalvas(), (std::vector<int32_t>{9000, alvo, ocupada.Porta()}));
    }
    if (c.AlvoRodando && !c.Durante) {
      // Served by the stop's wait: nothing else ran the main thread's queue.
      ASSERT_FALSE(Log().empty());
      EXPECT_EQ(Log().front().substr(0, erroBind.size()), erroBind);
    }
    FForm.reset();
    FView.Questions.clear();
  }
}

TEST_F(Comandos, StartUpWithBothFlagsOnAndNoTray) {
  const int32_t p1 = teste::PortaLivre();
  FView.TrayAvailable = false;
  Iniciar("[Geral]\nIniciarWindows=1\nIniciarServicos=1\nAnunciarRede=0\n" +
          Mapa(0, p1, "Cozinha"));
#ifdef _WIN32
  EXPECT_TRUE(std::filesystem::exists(Entrada()));  // its contents: shell/autostart_win32_test
#else
  EXPECT_NE(teste::LerArquivo(Entrada()).find("Exec=\"/opt/spoolhub/spoolhub\""),
            std::string::npos);
#endif
  EXPECT_TRUE(FView.Marcado(TControle::chkIniciarWindows));
  EXPECT_TRUE(FView.Marcado(TControle::chkIniciarServicos));
  ASSERT_GE(Log().size(), 2u);
  EXPECT_EQ(Log()[0], kProgramaIniciado);
  EXPECT_EQ(Log()[1], "Todos os servidores iniciados");  // before the listener's lines
  EXPECT_TRUE(FView.Errors.empty());
  EXPECT_EQ(FView.Caption, "Spoolhub");
  EXPECT_EQ(FView.TextoImpressora(), "Cozinha");
  EXPECT_EQ(BotoesDaLinha(), (std::vector<bool>{false, false, false}));
  ASSERT_TRUE(EsperarStatus(0, "● Ativo"));
  EXPECT_EQ(Log().back(),
            "[Porta " + std::to_string(p1) + "] Servidor iniciado - Redirecionando para: Cozinha");
  // Without a notification area the window shows at start-up, and closing it
  // minimises it.
  EXPECT_TRUE(FView.TrayVisible);
  EXPECT_TRUE(FView.Visible);
  TCloseAction acao = TCloseAction::caFree;
  FForm->FormClose(acao);
  EXPECT_EQ(acao, TCloseAction::caNone);
  EXPECT_TRUE(FView.Visible);
  EXPECT_TRUE(FView.Minimized);

  // "Fechar" answered Yes stops every server before the loop is asked to end.
  FView.Answer = true;
  FForm->Action1Execute();
  EXPECT_FALSE(FForm->ServerManager()->ServidorAtivo(p1));
  EXPECT_LT(teste::Conectar(p1), 0);
  EXPECT_EQ(FView.QuitRequests, 1);
}

// At the end the servers stop, but a job still arriving is received and
// printed before the program may return; a connection that sent nothing is
// closed at once; a job that goes on past the wait is cut off and said so.
TEST_F(Comandos, EndLetsJobsInFlightFinish) {
  const int32_t porta = teste::PortaLivre();
  Iniciar("[Geral]\nIniciarServicos=1\n" + Mapa(0, porta, "Cozinha"));
  ASSERT_TRUE(EsperarStatus(0, "● Ativo"));
  const TSocket ociosa = teste::Conectar(porta);
  const TSocket trabalho = teste::Conectar(porta);
  const TSocket lenta = teste::Conectar(porta);
  ASSERT_GE(ociosa, 0);
  ASSERT_GE(trabalho, 0);
  ASSERT_GE(lenta, 0);
  ASSERT_TRUE(teste::EnviarTudo(trabalho, "primeira parte|"));
  ASSERT_TRUE(teste::EnviarTudo(lenta, "L"));
  ASSERT_TRUE(teste::Esperar([&] { return FForm->ServerManager()->ClientesComTrabalho() == 2; }));

  FView.Answer = true;
  FForm->Action1Execute();
  ASSERT_EQ(FView.QuitRequests, 1);
  FForm->FormDestroy();
  EXPECT_LT(teste::Conectar(porta), 0);  // no server any more
  // The rest of one job comes after the stop; the other trickles on for longer
  // than the wait, never silent long enough to end.
  std::atomic<bool> parar{false};
  std::thread clientes([&] {
    std::this_thread::sleep_for(300ms);
    teste::EnviarTudo(trabalho, "segunda parte");
    teste::FecharConexao(trabalho);
    for (int i = 0; i < 100 && !parar; ++i) {
      teste::EnviarTudo(lenta, "L");
      std::this_thread::sleep_for(50ms);
    }
  });
  const bool nenhum = FForm->AguardarTrabalhos(1500ms);
  parar = true;
  clientes.join();
  // What was printed when the wait gave up; the slow job, complete once its
  // client closes below, would print afterwards.
  std::vector<std::string> impressos;
  for (const auto& t : FSpooler->Trabalhos())
    impressos.emplace_back(t.Dados.begin(), t.Dados.end());
  teste::FecharConexao(lenta);
  EXPECT_FALSE(nenhum);

  char byte = 0;
  EXPECT_EQ(teste::ReceberConexao(ociosa, &byte, 1), 0);  // closed by the program
  teste::FecharConexao(ociosa);
  EXPECT_EQ(impressos, std::vector<std::string>{"primeira parte|segunda parte"});
  EXPECT_TRUE(EsperarLog("Aguardando 2 conexão(ões) em andamento..."));
  EXPECT_TRUE(
      EsperarLog("1 conexão(ões) interrompida(s): trabalhos ainda não entregues à impressora foram "
                 "descartados"));
}

// Each change of a start-up box saves its flag; the start-at-login box also
// makes or removes the entry, and neither box starts or stops a server.
TEST_F(Comandos, StartUpBoxes) {
  Iniciar("[Geral]\nIniciarWindows=0\nIniciarServicos=0\n" + Mapa(0, 9000, "Cozinha"));
  const std::filesystem::path entrada = Entrada();
  EXPECT_FALSE(std::filesystem::exists(entrada));  // start-up leaves it alone
  auto salvo = [&] {
    TConfigManager config(Ini());
    config.Carregar();
    return std::make_pair(config.IniciarWindows(), config.IniciarServicos());
  };
  struct TCaso {
    TControle Caixa;
    bool Marcar;
    bool ApagarEntradaAntes;
    std::pair<bool, bool> Flags;
    bool Entrada;
  } casos[] = {
      {TControle::chkIniciarWindows, true, false, {true, false}, true},
      {TControle::chkIniciarServicos, true, false, {true, true}, true},
      {TControle::chkIniciarWindows, false, false, {false, true}, false},
      {TControle::chkIniciarWindows, true, false, {true, true}, true},
      // Clearing with no entry left changes only the flag.
      {TControle::chkIniciarWindows, false, true, {false, true}, false},
      {TControle::chkIniciarServicos, false, false, {false, false}, false},
  };
  const size_t linhas = FView.Log.size();
  for (const auto& c : casos) {
    if (c.ApagarEntradaAntes) std::filesystem::remove(entrada);
    FView.Marcar(c.Caixa, c.Marcar);
    EXPECT_EQ(salvo(), c.Flags);
    EXPECT_EQ(std::filesystem::exists(entrada), c.Entrada);
  }
  EXPECT_FALSE(FForm->ServerManager()->ServidorAtivo(9000));
  EXPECT_EQ(FView.Log.size(), linhas);
  EXPECT_TRUE(FView.Errors.empty());
}

}  // namespace
}  // namespace spoolhub
