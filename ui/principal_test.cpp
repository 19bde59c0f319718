#include "ui/principal.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/main_thread.h"
#include "config/config_manager.h"
#include "config/pedidos_servidor.h"
#include "engine/fake_spooler.h"
#include "engine/mensagens.h"
#include "engine/spoolhub_manager.h"
#include "tests/support/engine_test_support.h"
#include "ui/fake_principal_view.h"

namespace spoolhub {
namespace {

class Principal : public ::testing::Test {
 protected:
  Principal() {
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 7;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    FAgora = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    FForm.DefinirRelogio([this] { return FAgora; });
    FForm.DefinirFormatSettings(TFormatSettings{"/", ":"});
  }
  static constexpr const char* Carimbo = "05/03/2025 14:07:09 - ";
  std::chrono::system_clock::time_point FAgora;
  TFakePrincipalView FView;
  TConfigManager FConfig{"/nonexistent/spoolhub.ini"};  // never loaded here
  TfrmPrincipal FForm{FView, FConfig};
};

TEST_F(Principal, AttachesToTheViewForItsLifetime) {
  auto view = std::make_unique<TFakePrincipalView>();
  {
    TfrmPrincipal form(*view, FConfig);
    EXPECT_EQ(view->Form, &form);
  }
  EXPECT_EQ(view->Form, nullptr);
}

TEST_F(Principal, LogLineIsTimestampSeparatorAndMessage) {
  FForm.AdicionarLog("[Porta 9100] Cliente conectado");
  FForm.AdicionarLog("");
  FAgora += std::chrono::seconds(61);
  FForm.AdicionarLog("Todos os servidores iniciados");
  const std::vector<std::string> esperado = {
      "05/03/2025 14:07:09 - [Porta 9100] Cliente conectado",
      "05/03/2025 14:07:09 - ",  // empty message: trailing blank kept
      "05/03/2025 14:08:10 - Todos os servidores iniciados",
  };
  EXPECT_EQ(FView.Log, esperado);
  EXPECT_EQ(FForm.LinhasLog(), 3);
}

TEST_F(Principal, MessageWithLineBreaksBecomesSeveralLines) {
  FForm.AdicionarLog("um\ndois\r\ntres\rquatro\n");
  const std::vector<std::string> esperado = {std::string(Carimbo) + "um", "dois", "tres", "quatro",
                                             ""};
  EXPECT_EQ(FView.Log, esperado);
  EXPECT_EQ(FForm.LinhasLog(), 5);
}

TEST_F(Principal, The501stLineRemovesTheFirst) {
  for (int i = 1; i <= 500; ++i) FForm.AdicionarLog("linha " + std::to_string(i));
  ASSERT_EQ(FView.Log.size(), 500u);
  EXPECT_EQ(FView.Log.front(), std::string(Carimbo) + "linha 1");

  FForm.AdicionarLog("linha 501");
  ASSERT_EQ(FView.Log.size(), 500u);
  EXPECT_EQ(FView.Log.front(), std::string(Carimbo) + "linha 2");
  EXPECT_EQ(FView.Log.back(), std::string(Carimbo) + "linha 501");
  EXPECT_EQ(FForm.LinhasLog(), 500);
}

TEST_F(Principal, LinesHandedOverTogetherAreAppendedInOneCallInTheirOrder) {
  // More than the log keeps: only the last MaxLinhasLog are laid out.
  TMainThread::Bind();
  constexpr int kLinhas = 700;
  std::thread worker;
  ASSERT_TRUE(teste::HandOversQueued(kLinhas, [&] {
    worker = std::thread([this] {
      for (int i = 1; i <= kLinhas; ++i)
        TMainThread::Queue([this, i] { FForm.AdicionarLog("linha " + std::to_string(i)); });
    });
  }));
  worker.join();
  const int antes = FView.LogAppends;
  EXPECT_EQ(TMainThread::Drain(), kLinhas);
  EXPECT_EQ(FView.LogAppends, antes + 1);
  ASSERT_EQ(FView.Log.size(), 500u);
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(FView.Log[i], std::string(Carimbo) + "linha " + std::to_string(kLinhas - 499 + i));
  EXPECT_EQ(FForm.LinhasLog(), 500);
}

TEST_F(Principal, CapCountsTheLinesOfAMultiLineMessage) {
  for (int i = 1; i <= 499; ++i) FForm.AdicionarLog("linha " + std::to_string(i));
  FForm.AdicionarLog("a\nb\nc");  // 502 lines: the two oldest go
  ASSERT_EQ(FView.Log.size(), 500u);
  EXPECT_EQ(FView.Log.front(), std::string(Carimbo) + "linha 3");
  EXPECT_EQ(FView.Log.back(), "c");

  // A message longer than the cap keeps only its own last lines.
  std::string longa;
  for (int i = 0; i < 600; ++i) {
    // Appended piece by piece: "n" + a temporary is flagged falsely by GCC 12 at -O3.
    longa += 'n';
    longa += std::to_string(i);
    longa += '\n';
  }
  FForm.AdicionarLog(longa);
  ASSERT_EQ(FView.Log.size(), 500u);
  EXPECT_EQ(FView.Log.front(), "n101");
  EXPECT_EQ(FView.Log.back(), "");
}

TEST_F(Principal, FecharAsksAndQuitsOnlyOnYes) {
  FView.Answer = false;
  FForm.Action1Execute();
  ASSERT_EQ(FView.Questions.size(), 1u);
  EXPECT_EQ(FView.Questions[0].first, "Deseja fechar o servidor?");
  EXPECT_EQ(FView.Questions[0].second, "Confirmação");
  EXPECT_EQ(FView.QuitRequests, 0);

  FView.Answer = true;
  FForm.Action1Execute();
  EXPECT_EQ(FView.Questions.size(), 2u);
  EXPECT_EQ(FView.QuitRequests, 1);
}

TEST_F(Principal, TrayDoubleClickShowsTheWindowRestored) {
  FView.Minimized = true;
  FForm.TrayIcon1DblClick();
  EXPECT_TRUE(FView.Visible);
  EXPECT_FALSE(FView.Minimized);
}

}  // namespace
}  // namespace spoolhub

namespace spoolhub {
namespace {

/// A spooler whose list of printers fails.
bool LogContem(const TFakePrincipalView& AView, const std::string& ATexto) {
  for (const auto& linha : AView.Log)
    if (linha.find(ATexto) != std::string::npos) return true;
  return false;
}

// The form's surroundings over a fake spooler that lists AImpressoras.
TAmbientePrincipal AmbienteCom(std::vector<std::string> AImpressoras, bool AAcessivel = true) {
  auto spooler = std::make_shared<TFakeSpooler>();
  spooler->ListaImpressoras = std::move(AImpressoras);
  spooler->SpoolerAcessivel = AAcessivel;
  TAmbientePrincipal ambiente;
  ambiente.Spooler = spooler;
  return ambiente;
}

// An error in start-up ends it at that step, yet the program stays reachable.
TEST(PrincipalInicio, FailedStartUpStillShowsTheTrayIconOrTheWindow) {
  for (bool bandeja : {true, false}) {
    TMainThread::Bind();
    TConfigManager config("/nonexistent/spoolhub.ini");
    TFakePrincipalView view;
    view.TrayAvailable = bandeja;
    view.WhileShowingRows = [] { throw std::runtime_error("lista fora do ar"); };
    TAmbientePrincipal ambiente = AmbienteCom({"Cozinha"});
    ambiente.ArquivoLog = "";  // no log file, whose failure would be a line
    TfrmPrincipal form(view, config, ambiente);
    form.FormCreate();
    EXPECT_EQ(view.Errors, std::vector<std::string>{"lista fora do ar"});
    EXPECT_TRUE(view.TrayVisible);
    EXPECT_EQ(view.Visible, !bandeja);
    EXPECT_EQ(view.Caption, TituloAplicacao);  // the steps after the error were skipped
    ASSERT_EQ(view.Log.size(), 1u);            // so no server was started
    EXPECT_TRUE(view.Log[0].ends_with(kProgramaIniciado)) << view.Log[0];
    TMainThread::Close();
  }
}

// A spooler whose list of printers waits until Soltar, then gives Lista, or
// fails with Falha when it is set.
class TSpoolerLento final : public TSpooler {
 public:
  std::vector<std::string> Lista;
  std::string Falha;

  std::unique_ptr<TImpressoraSpooler> Abrir(const std::string&, TErroSpooler& AErro) override {
    AErro = {1030, false, true, {}};
    return nullptr;
  }
  std::vector<std::string> Impressoras() override {
    std::unique_lock guarda(FMutex);
    FAcordar.wait(guarda, [this] { return FSolto; });
    if (!Falha.empty()) throw std::runtime_error(Falha);
    return Lista;
  }
  void Soltar() {
    {
      std::lock_guard guarda(FMutex);
      FSolto = true;
    }
    FAcordar.notify_all();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FAcordar;
  bool FSolto = false;
};

// The servers start without waiting for the spooler's list of printers, and
// the printer list is filled once it comes (the first one chosen); a list
// that fails is shown, and costs nothing else.
TEST(PrincipalInicio, ServersStartWithoutWaitingForThePrinterList) {
  teste::TPastaTemporaria pastaTeste;
  const std::string ini = pastaTeste.Caminho() + "/spoolhub.ini";
  const int32_t porta = teste::PortaLivre();
  std::ofstream(ini) << "[Geral]\nIniciarServicos=1\n[Impressora_0]\nPorta=" << porta
                     << "\nNomeImpressora=Cozinha\n";
  for (const std::string falha : {"", "spooler fora do ar"}) {
    SCOPED_TRACE(falha);
    TMainThread::Bind();
    {
      TConfigManager config(ini);
      TFakePrincipalView view;
      auto spooler = std::make_shared<TSpoolerLento>();
      spooler->Lista = {"Cozinha", "Bar"};
      spooler->Falha = falha;
      TAmbientePrincipal ambiente;
      ambiente.Spooler = spooler;
      ambiente.ArquivoLog = "";
      TfrmPrincipal form(view, config, ambiente);
      struct TSoltar {
        TSpoolerLento& Spooler;
        ~TSoltar() { Spooler.Soltar(); }
      } soltar{*spooler};  // before the form ends, whatever fails
      form.FormCreate();
      EXPECT_TRUE(LogContem(view, "Todos os servidores iniciados"));
      EXPECT_TRUE(view.Printers.empty());
      // Clients are served while the spooler still lists.
      const std::string conectado = mensagens::ClienteConectado("127.0.0.1").Texto;
      ASSERT_TRUE(teste::Esperar([&] { return LogContem(view, "Servidor iniciado"); }));
      const TSocket fd = teste::Conectar(porta);
      ASSERT_GE(fd, 0);
      teste::FecharConexao(fd);
      EXPECT_TRUE(teste::Esperar([&] { return LogContem(view, conectado); }));
      EXPECT_TRUE(view.Printers.empty());
      spooler->Soltar();
      form.AguardarListagem();
      if (falha.empty()) {
        EXPECT_EQ(view.Printers, (std::vector<std::string>{"Cozinha", "Bar"}));
        EXPECT_EQ(view.PrinterIndex, 0);
        EXPECT_TRUE(view.Errors.empty());
      } else {
        EXPECT_TRUE(view.Printers.empty());
        EXPECT_EQ(view.Errors, std::vector<std::string>{falha});
      }
      EXPECT_EQ(view.Caption, "Spoolhub");  // start-up went to its end
      form.FormDestroy();
    }
    TMainThread::Close();
  }
}

// Whether the window shows at start-up follows the notification area then;
// what closing does follows it at the moment of closing, so a tray that comes
// or goes later changes it: with a tray the window hides, without one it
// only minimises, so that it can always be reached.
TEST(PrincipalInicio, CloseHidesOnlyWhileATrayIsThere) {
  struct TCaso {
    bool BandejaNoInicio;
    bool BandejaAoFechar;
    bool VisivelNoInicio;
    bool VisivelDepois;
    bool Minimizada;
  } casos[] = {
      {true, true, false, false, false},
      {false, false, true, true, true},
      {false, true, true, false, false},  // a tray appeared later
      {true, false, false, true, true},   // the tray went away
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.BandejaNoInicio) + std::to_string(c.BandejaAoFechar));
    TMainThread::Bind();
    {
      TConfigManager config("/nonexistent/spoolhub.ini");
      TFakePrincipalView view;
      view.TrayAvailable = c.BandejaNoInicio;
      TfrmPrincipal form(view, config, AmbienteCom({"Cozinha"}));
      form.FormCreate();
      EXPECT_TRUE(view.TrayVisible);
      EXPECT_EQ(view.Visible, c.VisivelNoInicio);
      if (!view.Visible) form.TrayIcon1DblClick();
      view.TrayAvailable = c.BandejaAoFechar;
      TCloseAction acao = TCloseAction::caFree;
      form.FormClose(acao);
      EXPECT_EQ(acao, TCloseAction::caNone);
      EXPECT_EQ(view.Visible, c.VisivelDepois);
      EXPECT_EQ(view.Minimized, c.Minimizada);
    }
    TMainThread::Close();
  }
}

#ifndef _WIN32
// The start-at-login entry and the saves that the boxes make at start-up may
// fail; the servers start all the same, and the error is shown afterwards.
// (The entry is made to fail through XDG_CONFIG_HOME.)
TEST(PrincipalInicio, FailuresOfTheBoxesAtStartUpDoNotKeepTheServersFromStarting) {
  teste::TPastaTemporaria pastaTeste;
  const std::string pasta = pastaTeste.Caminho();
  const std::string ini = pasta + "/spoolhub.ini";
  const std::string naoPasta = pasta + "/arquivo";
  std::ofstream(ini) << "[Geral]\nIniciarWindows=1\nIniciarServicos=1\n";
  std::ofstream(naoPasta) << "x";
  // The start-at-login folder cannot be made under a plain file.
  ::setenv("XDG_CONFIG_HOME", naoPasta.c_str(), 1);
  TMainThread::Bind();
  {
    TConfigManager config(ini);
    TFakePrincipalView view;
    TAmbientePrincipal ambiente = AmbienteCom({"Cozinha"});
    ambiente.Executavel = "/opt/spoolhub/spoolhub";
    TfrmPrincipal form(view, config, ambiente);
    form.FormCreate();
    ASSERT_EQ(view.Errors.size(), 1u);
    EXPECT_EQ(view.Caption, "Spoolhub");  // start-up went to its end
    ASSERT_GE(view.Log.size(), 2u);
    EXPECT_NE(view.Log[view.Log.size() - 2].find("Todos os servidores iniciados"),
              std::string::npos);
    EXPECT_NE(view.Log.back().find("Erro na inicialização: " + view.Errors[0]), std::string::npos);
    // Later, the same failure is the handler's error again, as for a click.
    EXPECT_ANY_THROW(form.chkIniciarWindowsClick());
    form.FormDestroy();
  }
  TMainThread::Close();
  ::unsetenv("XDG_CONFIG_HOME");
}
#endif  // _WIN32

// A configuration that exists but cannot be read is reported at start-up and
// never written over, not even at the end.
TEST(PrincipalInicio, UnreadableConfigurationIsReportedAndKept) {
  teste::TPastaTemporaria pastaTeste;
  const std::string pasta = pastaTeste.Caminho();
  const std::string ini = pasta + "/spoolhub.ini";
  std::filesystem::create_directory(ini);  // unreadable as a file, even for root
  TMainThread::Bind();
  {
    TConfigManager config(ini);
    TFakePrincipalView view;
    TfrmPrincipal form(view, config, AmbienteCom({"Cozinha"}));
    form.FormCreate();
    ASSERT_EQ(view.Errors.size(), 1u);
    EXPECT_NE(view.Errors[0].find(ini), std::string::npos);
    EXPECT_TRUE(LogContem(view, view.Errors[0]));
    EXPECT_THROW(form.FormDestroy(), std::exception);
    EXPECT_EQ(form.ServerManager(), nullptr);  // the servers stopped all the same
  }
  TMainThread::Close();
  EXPECT_TRUE(std::filesystem::is_directory(ini));
  // Beside it only the log file.
  EXPECT_EQ(pastaTeste.Nomes(), (std::vector<std::string>{"spoolhub.ini", "spoolhub.log"}));
}

// A server whose listener gave up is shown as an error, not as running;
// "Iniciar" retries it. A status change touches its own row only and keeps the
// selection.
TEST(PrincipalLista, AServerThatCouldNotListenShowsErrorAndIniciarRetriesIt) {
  teste::TPortaOcupada ocupada;
  ASSERT_GT(ocupada.Porta(), 0);
  const std::string porta = std::to_string(ocupada.Porta());
  teste::TPastaTemporaria pastaTeste;
  const std::string pasta = pastaTeste.Caminho();
  const std::string ini = pasta + "/spoolhub.ini";
  std::ofstream(ini) << "[Impressora_0]\nPorta=" << porta
                     << "\nNomeImpressora=Cozinha\n[Impressora_1]\nPorta=1\nNomeImpressora=Bar\n"
                        "Ativo=0\n";
  TMainThread::Bind();
  {
    TConfigManager config(ini);
    TFakePrincipalView view;
    TfrmPrincipal form(view, config, AmbienteCom({"Cozinha", "Bar"}));
    form.FormCreate();
    view.Selected = 0;
    form.lvImpressorasSelectItem(0, true);
    const int atualizacoesAntes = view.StatusUpdates;

    form.cxIniciarClick();
    ASSERT_TRUE(TMainThread::RunUntil([&] { return view.Rows[0].Status == "✖ Erro"; },
                                      std::chrono::seconds(10)));
    EXPECT_TRUE(LogContem(view, "[Porta " + porta + "] Erro no bind: "));
    EXPECT_EQ(view.Rows[1].Status, "○ Parado");
    EXPECT_EQ(view.Selected, 0);
    EXPECT_GT(view.StatusUpdates, atualizacoesAntes);  // row by row, no rebuild
    EXPECT_TRUE(view.Habilitado(TControle::cxIniciar));
    EXPECT_TRUE(view.Habilitado(TControle::cxParar));

    ocupada.Liberar();
    form.cxIniciarClick();
    EXPECT_EQ(view.Rows[0].Status, "● Ativo");  // at once, while it starts
    ASSERT_TRUE(TMainThread::RunUntil(
        [&] {
          return form.ServerManager()->EstadoServidor(ocupada.Porta()) ==
                 TEstadoServidor::Escutando;
        },
        std::chrono::seconds(10)));
    EXPECT_TRUE(LogContem(view, "[Porta " + porta + "] Servidor iniciado"));
    EXPECT_EQ(view.Rows[0].Status, "● Ativo");
    EXPECT_FALSE(view.Habilitado(TControle::cxIniciar));
    EXPECT_TRUE(view.Habilitado(TControle::cxParar));
    form.FormDestroy();
  }
  TMainThread::Close();
}

// A port that two active mappings give is served once, and the log says which
// mapping was left out.
TEST(PrincipalLista, StartingAllReportsAPortGivenTwice) {
  teste::TPortaOcupada ocupada;  // nothing needs to listen for this
  TMainThread::Bind();
  {
    TSpoolhubManager servidores(TOpcoesEngine{.Spooler = std::make_shared<TFakeSpooler>()});
    TListaImpressoras lista;
    lista.push_back(std::make_unique<TPrinterConfig>(ocupada.Porta(), "Cozinha", "", true));
    lista.push_back(std::make_unique<TPrinterConfig>(ocupada.Porta(), "Bar", "", true));
    lista.push_back(std::make_unique<TPrinterConfig>(ocupada.Porta(), "Caixa", "", false));
    std::vector<TEventoLog> log;
    const auto portas = servidores.IniciarServidores(
        PedidosAtivos(lista), [&](const TEventoLog& AEvento) { log.push_back(AEvento); });
    EXPECT_EQ(portas, std::vector<int32_t>{ocupada.Porta()});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Tipo, TTipoEvento::PortaRepetida);
    EXPECT_EQ(log[0].Nivel, TNivel::Aviso);
    EXPECT_EQ(log[0].Texto, "Porta " + std::to_string(ocupada.Porta()) +
                                " configurada mais de uma vez: o mapeamento para Bar foi ignorado");
    EXPECT_TRUE(servidores.ServidorAtivo(ocupada.Porta()));
  }
  TMainThread::Close();
}

// A new user learns from the log what to do first; a machine without printers
// says so instead of showing an empty choice, naming the platform's spooler.
TEST(PrincipalInicio, FirstRunExplainsItselfInTheLog) {
#ifdef _WIN32
  constexpr char AvisoSemSpooler[] =
      "O serviço de impressão (Spooler de Impressão do Windows) não respondeu";
#else
  constexpr char AvisoSemSpooler[] = "O serviço de impressão (CUPS) não respondeu";
#endif
  struct TCaso {
    std::vector<std::string> Impressoras;
    bool Acessivel;
    std::string Ini;
    const char* Aviso;  // about the printers, or null
    bool DizComoComecar;
  };
  const std::string mapeamento = "[Impressora_0]\nPorta=9100\nNomeImpressora=Cozinha\nAtivo=0\n";
  const TCaso casos[] = {
      {{"Cozinha"}, true, "", nullptr, true},
      {{}, true, "", "Nenhuma impressora instalada", true},
      {{}, false, "", AvisoSemSpooler, true},
      {{}, true, mapeamento, "Nenhuma impressora instalada", false},
      {{"Cozinha"}, true, mapeamento, nullptr, false},
  };
  teste::TPastaTemporaria pastaTeste;
  const std::string pasta = pastaTeste.Caminho();
  const std::string ini = pasta + "/spoolhub.ini";
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Ini + " / " + std::to_string(caso.Impressoras.size()) + " printers");
    std::ofstream(ini, std::ios::trunc) << caso.Ini;
    // Each case a machine of its own: no earlier case's lines shown as the
    // previous run's.
    std::filesystem::remove(pasta + "/" + kArquivoLogJanela);
    TMainThread::Bind();
    {
      TConfigManager config(ini);
      TFakePrincipalView view;
      TfrmPrincipal form(view, config, AmbienteCom(caso.Impressoras, caso.Acessivel));
      form.FormCreate();
      form.AguardarListagem();
      auto contem = [&](const char* ATexto) { return LogContem(view, ATexto); };
      EXPECT_EQ(contem("Nenhuma impressora instalada") || contem("não respondeu"),
                caso.Aviso != nullptr);
      if (caso.Aviso) {
        EXPECT_TRUE(contem(caso.Aviso));
      }
      EXPECT_EQ(contem("abra a aba \"Configurações\""), caso.DizComoComecar);
      EXPECT_TRUE(view.Errors.empty());
    }
    TMainThread::Close();
  }
}

}  // namespace
}  // namespace spoolhub
