// The firewall request on Windows, against a stand-in netsh.exe that records
// the argument string it was started with (spoolhub_netsh_standin.exe, built
// beside this test program).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "base/executable_path.h"
#include "base/main_thread.h"
#include "base/texto_win32.h"
#include "shell/firewall.h"
#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

using namespace std::chrono_literals;

struct TDesfecho {
  TResultadoFirewall Resultado;
  std::string Msg;
  std::thread::id Thread;
};

/// A folder holding netsh.exe (the stand-in) and a main thread that serves
/// the hand-over.
class LiberarPortaFirewallWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    TMainThread::Bind();
    FPasta = Utf16(FPastaTeste.Caminho()) + L"\\Sistema \u00C7\u00E3o";
    std::filesystem::create_directories(FPasta);
    const std::wstring standin = Utf16(PastaExecutavel() + "\\spoolhub_netsh_standin.exe");
    ASSERT_TRUE(::CopyFileW(standin.c_str(), (FPasta + L"\\netsh.exe").c_str(), FALSE))
        << "the stand-in must be built beside the test program";
  }
  void TearDown() override {
    TMainThread::Drain();
  }

  std::string Pasta() const { return Utf8(FPasta); }
  void Gravar(const wchar_t* ANome, const std::string& ATexto) {
    std::ofstream((FPasta + L"\\" + ANome).c_str(), std::ios::binary) << ATexto;
  }
  bool Existe(const std::wstring& ANome) const {
    return ::GetFileAttributesW((FPasta + L"\\" + ANome).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // Starts the request and serves the hand-over until its outcome arrives.
  TDesfecho Liberar(int32_t APorta, const std::string& ARegra, const std::string& APastas,
                    const std::string& APermitirDe = {}) {
    auto desfecho = std::make_shared<std::optional<TDesfecho>>();
    LiberarPortaFirewall(
        ARegra, APorta,
        [desfecho](TResultadoFirewall AResultado, const std::string& AMsg) {
          *desfecho = TDesfecho{AResultado, AMsg, std::this_thread::get_id()};
          TMainThread::Notify();
        },
        APastas, APermitirDe);
    EXPECT_TRUE(TMainThread::RunUntil([&] { return desfecho->has_value(); }, 30s));
    return desfecho->value_or(TDesfecho{TResultadoFirewall::Falhou, "(sem desfecho)", {}});
  }

  TDesfecho Remover(int32_t APorta, const std::string& ARegra) {
    auto desfecho = std::make_shared<std::optional<TDesfecho>>();
    RemoverRegraFirewall(
        ARegra, APorta,
        [desfecho](TResultadoFirewall AResultado, const std::string& AMsg) {
          *desfecho = TDesfecho{AResultado, AMsg, std::this_thread::get_id()};
          TMainThread::Notify();
        },
        Pasta());
    EXPECT_TRUE(TMainThread::RunUntil([&] { return desfecho->has_value(); }, 30s));
    return desfecho->value_or(TDesfecho{TResultadoFirewall::Falhou, "(sem desfecho)", {}});
  }

  // The stand-in's rules, one "<name>\t<argument string>" each.
  std::vector<std::string> Regras() const {
    std::vector<std::string> regras;
    std::ifstream arquivo((FPasta + L"\\netsh-regras.txt").c_str(), std::ios::binary);
    for (std::string linha; std::getline(arquivo, linha);) regras.push_back(linha);
    return regras;
  }

  // What the rule for APorta says after its name.
  static std::string Regra(int32_t APorta, const std::string& ARemotos = {}) {
    return "dir=in action=allow protocol=TCP localport=" + std::to_string(APorta) + " program=\"" +
           CaminhoExecutavel() + "\"" + ARemotos;
  }
  static std::string Mostrar(int32_t APorta) {
    return "advfirewall firewall show rule name=\"Spoolhub_" + std::to_string(APorta) + "\"";
  }

  std::vector<std::string> Chamadas() const {
    std::vector<std::string> chamadas;
    for (int n = 0; Existe(L"netsh-chamada." + std::to_wstring(n) + L".txt"); ++n) {
      std::ifstream arquivo((FPasta + L"\\netsh-chamada." + std::to_wstring(n) + L".txt").c_str(),
                            std::ios::binary);
      chamadas.emplace_back(std::istreambuf_iterator<char>(arquivo),
                            std::istreambuf_iterator<char>());
    }
    return chamadas;
  }

  teste::TPastaTemporaria FPastaTeste;
  std::wstring FPasta;
};

TEST_F(LiberarPortaFirewallWin32, NetshGetsTheExactRuleAndSuccessArrivesOnTheMainThread) {
  // Folders that do not hold netsh.exe are passed over.
  const TDesfecho d = Liberar(9100, "Spoolhub_9100", "C:\\nada aqui;;" + Pasta() + "\\");

  EXPECT_EQ(d.Resultado, TResultadoFirewall::Liberada);
  EXPECT_EQ(d.Msg, "Porta 9100 liberada no firewall");
  EXPECT_EQ(d.Thread, std::this_thread::get_id());
  // Bound to this program, the one that listens.
  EXPECT_EQ(Chamadas(), (std::vector<std::string>{
                            Mostrar(9100), "advfirewall firewall add rule name=\"Spoolhub_9100\" " +
                                               Regra(9100)}));
  // Nothing but the stand-in and its records: no batch file, nothing else.
  for (const auto& e : std::filesystem::directory_iterator(FPasta)) {
    const std::wstring nome = e.path().filename().wstring();
    EXPECT_TRUE(nome == L"netsh.exe" || nome.rfind(L"netsh-", 0) == 0) << Utf8(nome);
  }
}

// The rule admits only PermitirDe's clients, the list written anew from what
// was read; text that is not a list never reaches netsh.
TEST_F(LiberarPortaFirewallWin32, PermitirDeBecomesRemoteipWrittenAnew) {
  const TDesfecho d = Liberar(9104, "Spoolhub_9104", Pasta(),
                              " 192.168.0.7/24,\t10.0.0.5  FD00::/8 ::ffff:10.1.2.3");
  EXPECT_EQ(d.Resultado, TResultadoFirewall::Liberada);
  EXPECT_EQ(Chamadas(),
            (std::vector<std::string>{Mostrar(9104),
                                      "advfirewall firewall add rule name=\"Spoolhub_9104\" " +
                                          Regra(9104,
                                                " remoteip=192.168.0.0/24,10.0.0.5/32,fd00::/8,"
                                                "10.1.2.3/32")}));
  for (const char* lista : {"10.0.0.1 dir=out", "10.0.0.1\" remoteip=any", "10.0.0.1,any"}) {
    const TDesfecho recusado = Liberar(9105, "Spoolhub_9105", Pasta(), lista);
    EXPECT_EQ(recusado.Resultado, TResultadoFirewall::Falhou) << lista;
    EXPECT_NE(recusado.Msg.find("PermitirDe inválido"), std::string::npos) << recusado.Msg;
  }
  EXPECT_EQ(Chamadas().size(), 2u);
}

// The rule follows the mapping: adding the port again rewrites its one rule
// (to the new clients, or everyone), "Remover" deletes it, and a removal with
// no rule left asks for no consent and says nothing.
TEST_F(LiberarPortaFirewallWin32, OneRulePerPortFromAddToRemove) {
  const std::string nome = "name=\"Spoolhub_9106\"";
  const std::string rewritten = "advfirewall firewall set rule " + nome + " new " + Regra(9106);
  ASSERT_EQ(Liberar(9106, "Spoolhub_9106", Pasta()).Resultado, TResultadoFirewall::Liberada);
  ASSERT_EQ(Liberar(9106, "Spoolhub_9106", Pasta(), "10.0.0.0/8").Resultado,
            TResultadoFirewall::Liberada);
  EXPECT_EQ(Regras(),
            std::vector<std::string>{"Spoolhub_9106\t" + rewritten + " remoteip=10.0.0.0/8"});
  ASSERT_EQ(Liberar(9106, "Spoolhub_9106", Pasta()).Resultado, TResultadoFirewall::Liberada);
  EXPECT_EQ(Regras(), std::vector<std::string>{"Spoolhub_9106\t" + rewritten + " remoteip=any"});

  const TDesfecho removida = Remover(9106, "Spoolhub_9106");
  EXPECT_EQ(removida.Resultado, TResultadoFirewall::Removida);
  EXPECT_EQ(removida.Msg, "Regra do firewall da porta 9106 removida");
  EXPECT_TRUE(Regras().empty());
  const std::size_t chamadas = Chamadas().size();
  const TDesfecho nada = Remover(9106, "Spoolhub_9106");
  EXPECT_EQ(nada.Resultado, TResultadoFirewall::SemFirewall);
  EXPECT_EQ(nada.Msg, "");
  EXPECT_EQ(Chamadas().size(), chamadas + 1) << "only the look-up runs";
  EXPECT_EQ(Chamadas().back(), Mostrar(9106));
}

TEST_F(LiberarPortaFirewallWin32, NetshFailureReportsItsExitCode) {
  const struct {
    const char* Status;
    const char* Msg;
  } casos[] = {
      {"1", "Porta 9101 não liberada no firewall: netsh terminou com o código 1"},
      {"3221225477", "Porta 9101 não liberada no firewall: netsh terminou com o código 3221225477"},
  };
  for (const auto& caso : casos) {
    Gravar(L"netsh.status", caso.Status);
    const TDesfecho d = Liberar(9101, "Spoolhub_9101", Pasta());
    EXPECT_EQ(d.Resultado, TResultadoFirewall::Falhou);
    EXPECT_EQ(d.Msg, caso.Msg);
  }
  EXPECT_EQ(Chamadas().size(), 4u);  // each a look-up and the add
}

TEST_F(LiberarPortaFirewallWin32, NothingRunsForABadPortNameOrAMissingNetsh) {
  const struct {
    int32_t Porta;
    const char* Regra;
    bool SemNetsh;
    const char* Msg;
  } casos[] = {
      {0, "Spoolhub_0", false,
       "Porta 0 não liberada no firewall: porta fora do intervalo de 1 a 65535"},
      {65536, "Spoolhub_65536", false,
       "Porta 65536 não liberada no firewall: porta fora do intervalo de 1 a 65535"},
      {9102, "Spoolhub\" dir=out", false,
       "Porta 9102 não liberada no firewall: nome de regra inválido"},
      {9102, "Spoolhub_9102", true,
       "Porta 9102 não liberada no firewall: netsh.exe não encontrado"},
  };
  for (const auto& caso : casos) {
    const TDesfecho d =
        Liberar(caso.Porta, caso.Regra, caso.SemNetsh ? Pasta() + "\\vazia" : Pasta());
    EXPECT_EQ(d.Resultado, TResultadoFirewall::Falhou);
    EXPECT_EQ(d.Msg, caso.Msg);
  }
  EXPECT_TRUE(Chamadas().empty());
}

TEST_F(LiberarPortaFirewallWin32, ReturnsAtOnceAndReportsOnlyWhenNetshHasEnded) {
  Gravar(L"netsh.segurar", "");
  auto desfecho = std::make_shared<std::optional<TDesfecho>>();
  LiberarPortaFirewall(
      "Spoolhub_9103", 9103,
      [desfecho](TResultadoFirewall AResultado, const std::string& AMsg) {
        *desfecho = TDesfecho{AResultado, AMsg, std::this_thread::get_id()};
        TMainThread::Notify();
      },
      Pasta());
  // The main thread keeps serving hand-overs while netsh runs.
  for (int i = 0; i < 2000 && !Existe(L"netsh.segurando"); ++i) {
    TMainThread::Drain();
    ::Sleep(10);
  }
  ASSERT_TRUE(Existe(L"netsh.segurando"));
  TMainThread::RunUntil([] { return false; }, 200ms);
  EXPECT_FALSE(desfecho->has_value()) << "reported before netsh ended";

  Gravar(L"netsh.soltar", "");
  EXPECT_TRUE(TMainThread::RunUntil([&] { return desfecho->has_value(); }, 30s));
  ASSERT_TRUE(desfecho->has_value());
  EXPECT_EQ((*desfecho)->Resultado, TResultadoFirewall::Liberada);
  EXPECT_EQ((*desfecho)->Thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace spoolhub
