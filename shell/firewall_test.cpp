/*
 * Tests LiberarPortaFirewall and RemoverRegraFirewall with shell scripts named pkexec, ufw and
 * firewall-cmd in a temporary folder, which is passed as the only search folder. The pkexec script
 * numbers and records each argument vector in chamada.N, can pause on marker files, can exit with
 * a status read from pkexec.status, and otherwise execs its arguments. The front-end script marks
 * that it ran and exits with a status from files named after it. The fixture binds the main
 * thread, starts a request and serves TMainThread until the callback has stored its outcome. Each
 * case then checks the kind, the log line, the thread it arrived on and the exact commands run.
 */
#include "shell/firewall.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "base/main_thread.h"
#include "shell/shell_test_support.h"

namespace spoolhub {
namespace {

using namespace std::chrono_literals;
using teste::Existe;
using teste::GravarArquivo;

// Stand-in for pkexec: records its argument vector (one NUL-separated file per
// call, numbered), can hold until released, can exit with a chosen status as
// if the user declined, and otherwise runs the program like pkexec would.
constexpr const char* kPkexec = R"sh(#!/bin/sh
d=$(dirname "$0")
n=0
while [ -e "$d/chamada.$n" ]; do n=$((n+1)); done
printf '%s\0' "$0" "$@" > "$d/chamada.$n"
if [ -e "$d/segurar" ]; then
  : > "$d/segurando"
  i=0
  while [ ! -e "$d/soltar" ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done
fi
if [ -e "$d/pkexec.status" ]; then
  echo "Error executing command as another user: Not authorized" >&2
  exit "$(cat "$d/pkexec.status")"
fi
exec "$@"
)sh";

// Stand-in for ufw and firewall-cmd: exits with <name>.status.<first arg> or
// <name>.status when present, 0 otherwise.
constexpr const char* kFrontEnd = R"sh(#!/bin/sh
d=$(dirname "$0")
n=$(basename "$0")
: > "$d/$n.rodou"
for f in "$d/$n.status.$1" "$d/$n.status"; do
  if [ -e "$f" ]; then echo "ERROR: Bad port"; echo >&2; exit "$(cat "$f")"; fi
done
echo "Rule added"
)sh";

// One outcome as the callback saw it; Thread records where the callback ran, to show it arrived on
// the main thread.
struct TDesfecho {
  TResultadoFirewall Resultado;
  std::string Msg;
  std::thread::id Thread;
};

/// A folder of stand-ins and a main thread that serves the hand-over.
class LiberarPortaFirewallTeste : public ::testing::Test {
 protected:
  // Bind ties TMainThread to the test's thread before any request starts, so Synchronize in the
  // watcher hands the callback here.
  void SetUp() override { TMainThread::Bind(); }
  void TearDown() override { TMainThread::Drain(); }

  // The file name is what ProcurarPrograma looks for and what ExecutarElevado names in messages.
  std::string Programa(const std::string& ANome, const char* ACorpo) {
    const std::string caminho = FPasta + "/" + ANome;
    GravarArquivo(caminho, ACorpo, 0755);
    return caminho;
  }
  // The front-end script reads <name>.status.<first argument> before <name>.status, so a status
  // can target one call.
  void Status(const std::string& AArquivo, int ACodigo) {
    GravarArquivo(FPasta + "/" + AArquivo, std::to_string(ACodigo));
  }

  // Starts the request and serves the hand-over until its outcome arrives.
  TDesfecho Liberar(int32_t APorta, const std::string& ARegra,
                    const std::string& APermitirDe = {}) {
    // Held by shared_ptr because the watcher thread keeps its own copy of the callback, which may
    // outlive this call.
    auto desfecho = std::make_shared<std::optional<TDesfecho>>();
    LiberarPortaFirewall(
        ARegra, APorta,
        [desfecho](TResultadoFirewall AResultado, const std::string& AMsg) {
          *desfecho = TDesfecho{AResultado, AMsg, std::this_thread::get_id()};
          TMainThread::Notify();
        },
        FPasta, APermitirDe);
    // Serves hand-overs for up to 30 s; on timeout value_or gives a Falhou outcome marked "(sem
    // desfecho)", so the comparisons fail visibly.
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
        FPasta);
    EXPECT_TRUE(TMainThread::RunUntil([&] { return desfecho->has_value(); }, 30s));
    return desfecho->value_or(TDesfecho{TResultadoFirewall::Falhou, "(sem desfecho)", {}});
  }

  // Reads chamada.0, chamada.1 and on up to the first gap, in the order the pkexec script numbered
  // them.
  std::vector<std::vector<std::string>> Chamadas() {
    std::vector<std::vector<std::string>> chamadas;
    for (int n = 0; Existe(FPasta + "/chamada." + std::to_string(n)); ++n) {
      chamadas.push_back(
          teste::SepararNul(teste::LerArquivo(FPasta + "/chamada." + std::to_string(n))));
    }
    return chamadas;
  }

  teste::TPastaTemporaria FTmp;
  // Declared after FTmp, so it is set from an existing folder; looping cases point it at a fresh
  // folder for each case.
  std::string FPasta = FTmp.Caminho();
};

TEST_F(LiberarPortaFirewallTeste, UfwRecebeOVetorExatoEOSucessoChegaNaThreadPrincipal) {
  const std::string pkexec = Programa("pkexec", kPkexec);
  const std::string ufw = Programa("ufw", kFrontEnd);
  Programa("firewall-cmd", kFrontEnd);  // ufw wins when both are there

  const TDesfecho d = Liberar(9100, "Spoolhub_9100");

  EXPECT_EQ(d.Resultado, TResultadoFirewall::Liberada);
  EXPECT_EQ(d.Msg, "Porta 9100 liberada no firewall");
  // The callback ran on the test's thread, the bound main thread, not on the watcher.
  EXPECT_EQ(d.Thread, std::this_thread::get_id());
  // pkexec receives the front-end's full path first, then each argument as its own element.
  EXPECT_EQ(Chamadas(), (std::vector<std::vector<std::string>>{
                            {pkexec, ufw, "allow", "9100/tcp", "comment", "Spoolhub_9100"}}));
}

TEST_F(LiberarPortaFirewallTeste, UfwRecusaEFalhaViramLinhasClaras) {
  struct TCaso {
    const char* Arquivo;
    int Codigo;
    TResultadoFirewall Resultado;
    const char* Msg;
    bool UfwRodou;
  };
  // 126 and 127 come from the pkexec script before it execs ufw, so ufw.rodou stays absent; code 1
  // comes from ufw itself, after it ran.
  const TCaso casos[] = {
      {"pkexec.status", 126, TResultadoFirewall::Recusada,
       "Porta 9101 não liberada no firewall: autorização cancelada pelo usuário", false},
      {"pkexec.status", 127, TResultadoFirewall::NaoAutorizada,
       "Porta 9101 não liberada no firewall: autorização negada ou não obtida", false},
      {"ufw.status", 1, TResultadoFirewall::Falhou,
       "Porta 9101 não liberada no firewall: ufw terminou com o código 1 (ERROR: Bad port)", true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Msg);
    teste::TPastaTemporaria tmp;
    // A fresh folder for each case keeps status and chamada files from an earlier case out; tmp
    // ends with the iteration.
    FPasta = tmp.Caminho();
    Programa("pkexec", kPkexec);
    Programa("ufw", kFrontEnd);
    Status(caso.Arquivo, caso.Codigo);

    const TDesfecho d = Liberar(9101, "Spoolhub_9101");

    EXPECT_EQ(d.Resultado, caso.Resultado);
    EXPECT_EQ(d.Msg, caso.Msg);
    // One call in every case: a refusal stops before ufw, and ufw failing ends the request.
    EXPECT_EQ(Chamadas().size(), 1u);
    EXPECT_EQ(Existe(FPasta + "/ufw.rodou"), caso.UfwRodou);
  }
}

TEST_F(LiberarPortaFirewallTeste, FirewallCmdRegraPermanenteDepoisRecarga) {
  const std::string pkexec = Programa("pkexec", kPkexec);
  const std::string fw = Programa("firewall-cmd", kFrontEnd);

  const TDesfecho d = Liberar(9102, "Spoolhub_9102");

  EXPECT_EQ(d.Resultado, TResultadoFirewall::Liberada);
  EXPECT_EQ(d.Msg, "Porta 9102 liberada no firewall");
  EXPECT_EQ(Chamadas(), (std::vector<std::vector<std::string>>{
                            {pkexec, fw, "--permanent", "--add-port=9102/tcp"},
                            {pkexec, fw, "--reload"}}));
}

TEST_F(LiberarPortaFirewallTeste, FirewallCmdFalhasEmCadaPasso) {
  {
    teste::TPastaTemporaria tmp;
    FPasta = tmp.Caminho();
    Programa("pkexec", kPkexec);
    Programa("firewall-cmd", kFrontEnd);
    // The status file keyed by the first argument makes only the --permanent call fail, with a
    // status other than 0, 126 and 127.
    Status("firewall-cmd.status.--permanent", 252);

    const TDesfecho d = Liberar(9103, "Spoolhub_9103");

    EXPECT_EQ(d.Resultado, TResultadoFirewall::Falhou);
    EXPECT_EQ(d.Msg,
              "Porta 9103 não liberada no firewall: firewall-cmd terminou com o código 252 "
              "(ERROR: Bad port)");
    EXPECT_EQ(Chamadas().size(), 1u) << "no reload after a failed rule";
  }
  {
    teste::TPastaTemporaria tmp;
    FPasta = tmp.Caminho();
    Programa("pkexec", kPkexec);
    Programa("firewall-cmd", kFrontEnd);
    // Only the reload fails: both calls were made and the line says the rule is stored but not yet
    // in effect.
    Status("firewall-cmd.status.--reload", 1);

    const TDesfecho d = Liberar(9104, "Spoolhub_9104");

    EXPECT_EQ(d.Resultado, TResultadoFirewall::Falhou);
    EXPECT_EQ(d.Msg,
              "Porta 9104 registrada no firewall, mas só vale depois de recarregá-lo: "
              "firewall-cmd terminou com o código 1 (ERROR: Bad port)");
    EXPECT_EQ(Chamadas().size(), 2u);
  }
}

TEST_F(LiberarPortaFirewallTeste, SemFrontEndSemPkexecOuPortaInvalidaNadaExecuta) {
  Programa("pkexec", kPkexec);
  // No front-end in the folder: SemFirewall with a line saying the port is reachable, never "não
  // liberada".
  const TDesfecho semFirewall = Liberar(9105, "Spoolhub_9105");
  EXPECT_EQ(semFirewall.Resultado, TResultadoFirewall::SemFirewall);
  EXPECT_EQ(semFirewall.Msg,
            "Porta 9105: nenhum firewall ativo (ufw ou firewall-cmd não instalado); a porta já "
            "está acessível pela rede");
  EXPECT_EQ(semFirewall.Msg.find("não liberada"), std::string::npos);

  Programa("ufw", kFrontEnd);
  // Ports 0 and 65536 are refused in Pedir before any program is looked for, so no chamada file
  // appears even with ufw present.
  EXPECT_EQ(Liberar(0, "Spoolhub_0").Msg,
            "Porta 0 não liberada no firewall: porta fora do intervalo de 1 a 65535");
  EXPECT_EQ(Liberar(65536, "Spoolhub_65536").Resultado, TResultadoFirewall::Falhou);
  EXPECT_TRUE(Chamadas().empty());

  // ufw is present but pkexec is gone: the request fails before running anything.
  ASSERT_EQ(::unlink((FPasta + "/pkexec").c_str()), 0);
  const TDesfecho semPkexec = Liberar(9106, "Spoolhub_9106");
  EXPECT_EQ(semPkexec.Resultado, TResultadoFirewall::Falhou);
  EXPECT_EQ(semPkexec.Msg, "Porta 9106 não liberada no firewall: pkexec não está instalado");
}

// A list that cannot be read opens nothing; a valid one admits the port as
// without a list (ufw takes one source per rule), the server refusing others.
TEST_F(LiberarPortaFirewallTeste, PermitirDeInvalidoNadaExecutaEValidoLiberaAPorta) {
  const std::string pkexec = Programa("pkexec", kPkexec);
  const std::string ufw = Programa("ufw", kFrontEnd);
  const TDesfecho invalido = Liberar(9107, "Spoolhub_9107", "192.168.0.0/24; rm -rf /");
  EXPECT_EQ(invalido.Resultado, TResultadoFirewall::Falhou);
  EXPECT_EQ(invalido.Msg,
            "Porta 9107 não liberada no firewall: PermitirDe inválido (\"192.168.0.0/24;\")");
  EXPECT_TRUE(Chamadas().empty());

  // A valid list leaves the ufw call the same as without a list.
  EXPECT_EQ(Liberar(9108, "Spoolhub_9108", "192.168.0.0/24").Resultado,
            TResultadoFirewall::Liberada);
  EXPECT_EQ(Chamadas(), (std::vector<std::vector<std::string>>{
                            {pkexec, ufw, "allow", "9108/tcp", "comment", "Spoolhub_9108"}}));
}

// Removal undoes what the add did, through the same front-end; without one
// nothing is asked and nothing is said.
TEST_F(LiberarPortaFirewallTeste, RemovalUndoesTheAddAndIsSilentWithoutAFirewall) {
  struct TCaso {
    std::vector<const char*> Programas;
    const char* Recusa;  // pkexec's status, or null
    TResultadoFirewall Resultado;
    const char* Msg;
    std::vector<std::vector<std::string>> Argumentos;  // after pkexec and the front-end
  };
  // The last case has no front-end: SemFirewall, an empty line and no chamada file.
  const TCaso casos[] = {
      {{"ufw"},
       nullptr,
       TResultadoFirewall::Removida,
       "Regra do firewall da porta 9110 removida",
       {{"delete", "allow", "9110/tcp"}}},
      {{"firewall-cmd"},
       nullptr,
       TResultadoFirewall::Removida,
       "Regra do firewall da porta 9110 removida",
       {{"--permanent", "--remove-port=9110/tcp"}, {"--reload"}}},
      {{"ufw"},
       "126",
       TResultadoFirewall::Recusada,
       "Regra do firewall da porta 9110 não removida: autorização cancelada pelo usuário",
       {{"delete", "allow", "9110/tcp"}}},
      {{}, nullptr, TResultadoFirewall::SemFirewall, "", {}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Msg);
    teste::TPastaTemporaria tmp;
    FPasta = tmp.Caminho();
    const std::string pkexec = Programa("pkexec", kPkexec);
    std::string frontEnd;
    // frontEnd is the path of the last program written, empty when the case has none.
    for (const char* programa : caso.Programas) frontEnd = Programa(programa, kFrontEnd);
    // pkexec.status makes the pkexec script exit with that status before the front-end runs.
    if (caso.Recusa != nullptr) GravarArquivo(FPasta + "/pkexec.status", caso.Recusa);

    const TDesfecho d = Remover(9110, "Spoolhub_9110");

    EXPECT_EQ(d.Resultado, caso.Resultado);
    EXPECT_EQ(d.Msg, caso.Msg);
    std::vector<std::vector<std::string>> esperadas;
    for (const auto& argumentos : caso.Argumentos) {
      // Each expected vector is pkexec, the front-end path, then that call's arguments.
      esperadas.push_back({pkexec, frontEnd});
      esperadas.back().insert(esperadas.back().end(), argumentos.begin(), argumentos.end());
    }
    EXPECT_EQ(Chamadas(), esperadas);
  }
}

TEST_F(LiberarPortaFirewallTeste, RetornaAntesDeOComandoTerminar) {
  Programa("pkexec", kPkexec);
  Programa("ufw", kFrontEnd);
  // segurar makes the pkexec script create segurando and wait for soltar, polling every 0.01 s for
  // 2000 rounds (about 20 s).
  GravarArquivo(FPasta + "/segurar", "");
  auto desfecho = std::make_shared<std::optional<std::string>>();

  LiberarPortaFirewall(
      "Spoolhub_9107", 9107,
      [desfecho](TResultadoFirewall, const std::string& AMsg) {
        *desfecho = AMsg;
        TMainThread::Notify();
      },
      FPasta);

  // The call has returned while pkexec (the authorisation dialog) still runs.
  ASSERT_TRUE(teste::EsperarArquivo(FPasta + "/segurando"));
  // Serving hand-overs now must deliver nothing, since the watcher is still blocked in pkexec.
  TMainThread::Drain();
  EXPECT_FALSE(desfecho->has_value());
  // Releasing pkexec lets ufw run and the outcome reach the main thread.
  GravarArquivo(FPasta + "/soltar", "");
  ASSERT_TRUE(TMainThread::RunUntil([&] { return desfecho->has_value(); }, 30s));
  EXPECT_EQ(**desfecho, "Porta 9107 liberada no firewall");
}

// After Close the callback must never run, and the watcher's copy of it must still be destroyed.
TEST_F(LiberarPortaFirewallTeste, DepoisDeCloseODesfechoNaoRodaEOManipuladorEhLiberado) {
  Programa("pkexec", kPkexec);
  Programa("ufw", kFrontEnd);
  GravarArquivo(FPasta + "/segurar", "");
  auto rodou = std::make_shared<std::atomic<bool>>(false);
  // vivo watches the flag without owning it: use_count counts the shared owners left, the callback
  // copies among them.
  std::weak_ptr<std::atomic<bool>> vivo = rodou;

  LiberarPortaFirewall(
      "Spoolhub_9108", 9108,
      [rodou](TResultadoFirewall, const std::string&) { rodou->store(true); }, FPasta);
  ASSERT_TRUE(teste::EsperarArquivo(FPasta + "/segurando"));
  TMainThread::Close();  // program end while the dialog is still open
  GravarArquivo(FPasta + "/soltar", "");
  const auto observado = rodou;
  // Drops the test's own owner; observado keeps one, so use_count settles at 1 once the watcher's
  // copies are gone.
  rodou.reset();

  // The watcher ends on its own and frees its copy of the handler.
  const auto prazo = std::chrono::steady_clock::now() + 30s;
  // Polls every 10 ms for up to 30 s until only observado owns the flag.
  while (vivo.use_count() > 1 && std::chrono::steady_clock::now() < prazo) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(vivo.use_count(), 1);
  // The flag is still false: the callback never ran after Close.
  EXPECT_FALSE(observado->load());
  // Binds the main thread again after Close, as SetUp does.
  TMainThread::Bind();
}

}  // namespace
}  // namespace spoolhub
