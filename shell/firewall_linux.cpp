/*
 * Runs the Linux firewall requests: picks ufw, or firewall-cmd when ufw is absent, from the given
 * folders, and runs each command as pkexec <front-end> <args> through ExecutarPrograma, waiting on
 * the caller's thread. ExecutarElevado turns one run into a TPasso: exit code 0 is Liberada,
 * pkexec's 126 and 127 are Recusada and NaoAutorizada, and anything else is Falhou with the
 * program's last output line. TPedido::Executar and TPedido::Remover chain those steps, add a
 * --reload after firewall-cmd's permanent change, and build the one log line returned. The list of
 * remote addresses is accepted and not used.
 */
#include "shell/firewall.h"
#include "shell/firewall_pedido.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "base/erro_sistema.h"
#include "shell/child_process.h"

namespace spoolhub {
namespace {

// What follows the port when there is no firewall front-end to ask.
constexpr const char* SemFirewallAtivo =
    ": nenhum firewall ativo (ufw ou firewall-cmd não instalado); a porta já está acessível "
    "pela rede";

// pkexec's own exit statuses (pkexec(1), RETURN VALUE).
constexpr int kPkexecDispensado = 126;
constexpr int kPkexecNaoAutorizado = 127;

/// The outcome of one elevated command, described for the log.
struct TPasso {
  // Liberada here only means the command exited with 0; Remover reads it as a successful removal.
  TResultadoFirewall Resultado;
  std::string Motivo;  // empty on success
};

// The last non-empty line a program wrote, kept short for the log.
std::string UltimaLinha(const std::string& ASaida) {
  std::size_t fim = ASaida.size();
  // Example: for "ERROR: Bad port\n\n" the two empty pieces after the newlines are passed over and
  // "ERROR: Bad port" is returned.
  while (fim > 0) {
    const std::size_t inicio = ASaida.rfind('\n', fim - 1);
    const std::size_t de = inicio == std::string::npos ? 0 : inicio + 1;
    std::string linha = ASaida.substr(de, fim - de);
    std::string limpa;
    for (char c : linha) {
      // Control characters are dropped and tabs become blanks before trimming.
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') limpa += c == '\t' ? ' ' : c;
    }
    const auto primeiro = limpa.find_first_not_of(' ');
    if (primeiro != std::string::npos) {
      limpa = limpa.substr(primeiro, limpa.find_last_not_of(' ') - primeiro + 1);
      // A line longer than 200 characters is cut to 200 plus "...".
      if (limpa.size() > 200) limpa = limpa.substr(0, 200) + "...";
      return limpa;
    }
    // No earlier line is left to try.
    if (inicio == std::string::npos) break;
    fim = inicio;
  }
  return {};
}

TPasso ExecutarElevado(const std::string& APkexec, const std::string& AFrontEnd,
                       const std::vector<std::string>& AArgs) {
  // The front-end's full path is pkexec's first argument, so pkexec runs exactly the file that was
  // found.
  std::vector<std::string> argv{APkexec, AFrontEnd};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  const TResultadoProcesso r = ExecutarPrograma(argv);
  // rfind gives npos when there is no slash, and npos+1 wraps to 0, keeping the whole string.
  const std::string nome = AFrontEnd.substr(AFrontEnd.rfind('/') + 1);
  if (!r.Iniciado) {
    return {TResultadoFirewall::Falhou,
            "não foi possível executar o pkexec: " + DescreverErroSistema(r.Erro)};
  }
  // Started but no exit code: either a signal ended it or how it ended could not be read (Sinal
  // 0).
  if (!r.Terminou) {
    if (r.Sinal != 0) {
      return {TResultadoFirewall::Falhou,
              nome + " interrompido pelo sinal " + std::to_string(r.Sinal)};
    }
    return {TResultadoFirewall::Falhou, "não foi possível saber como o " + nome + " terminou"};
  }
  // The front-end's exit code comes back through pkexec, so 0 means both consent and a command
  // that succeeded.
  switch (r.Codigo) {
    case 0:
      return {TResultadoFirewall::Liberada, {}};
    case kPkexecDispensado:
      return {TResultadoFirewall::Recusada, "autorização cancelada pelo usuário"};
    case kPkexecNaoAutorizado:
      return {TResultadoFirewall::NaoAutorizada, "autorização negada ou não obtida"};
    default: {
      std::string motivo = nome + " terminou com o código " + std::to_string(r.Codigo);
      // Adds the last non-empty line of the combined output, e.g. "ufw terminou com o código 1
      // (ERROR: Bad port)".
      const std::string linha = UltimaLinha(r.Saida);
      if (!linha.empty()) motivo += " (" + linha + ")";
      return {TResultadoFirewall::Falhou, motivo};
    }
  }
}

/// Everything the watcher thread needs, owned by it alone.
struct TPedido {
  std::string NomeRegra;
  int32_t Porta;
  std::string Pastas;

  std::pair<TResultadoFirewall, std::string> Executar() const {
    const std::string porta = std::to_string(Porta);
    const std::string naoLiberada = "Porta " + porta + " não liberada no firewall: ";
    const std::string ufw = ProcurarPrograma("ufw", Pastas);
    // firewall-cmd is looked for only when ufw is absent, so with both installed ufw is used.
    const std::string firewallCmd = ufw.empty() ? ProcurarPrograma("firewall-cmd", Pastas) : "";
    if (ufw.empty() && firewallCmd.empty()) {
      // Without a front-end nothing filters the port: say it is open, not blocked.
      return {TResultadoFirewall::SemFirewall, "Porta " + porta + SemFirewallAtivo};
    }
    // pkexec is looked for only after a front-end is found, so without any front-end the outcome
    // is SemFirewall even if pkexec is missing.
    const std::string pkexec = ProcurarPrograma("pkexec", Pastas);
    if (pkexec.empty()) {
      return {TResultadoFirewall::Falhou, naoLiberada + "pkexec não está instalado"};
    }
    const std::string liberada = "Porta " + porta + " liberada no firewall";
    if (!ufw.empty()) {
      // The rule name is one argv element after "comment" and never passes through a shell.
      const TPasso passo =
          ExecutarElevado(pkexec, ufw, {"allow", porta + "/tcp", "comment", NomeRegra});
      if (passo.Resultado == TResultadoFirewall::Liberada) return {passo.Resultado, liberada};
      return {passo.Resultado, naoLiberada + passo.Motivo};
    }
    const TPasso regra =
        ExecutarElevado(pkexec, firewallCmd, {"--permanent", "--add-port=" + porta + "/tcp"});
    // A failed permanent add stops here; the reload runs only after it succeeded.
    if (regra.Resultado != TResultadoFirewall::Liberada) {
      return {regra.Resultado, naoLiberada + regra.Motivo};
    }
    // The permanent rule takes effect only once firewalld reloads.
    const TPasso recarga = ExecutarElevado(pkexec, firewallCmd, {"--reload"});
    if (recarga.Resultado == TResultadoFirewall::Liberada) return {recarga.Resultado, liberada};
    // The rule is stored but not active: the reload's own kind is returned with a line that says
    // so.
    return {recarga.Resultado,
            "Porta " + porta +
                " registrada no firewall, mas só vale depois de recarregá-lo: " + recarga.Motivo};
  }

  // Mirrors Executar with the same choice of front-end, one delete step and, for firewall-cmd, a
  // reload; Liberada from ExecutarElevado is reported as Removida.
  std::pair<TResultadoFirewall, std::string> Remover() const {
    const std::string porta = std::to_string(Porta);
    const std::string naoRemovida = "Regra do firewall da porta " + porta + " não removida: ";
    const std::string ufw = ProcurarPrograma("ufw", Pastas);
    const std::string firewallCmd = ufw.empty() ? ProcurarPrograma("firewall-cmd", Pastas) : "";
    // No front-end, no rule of ours: nothing to ask for.
    if (ufw.empty() && firewallCmd.empty()) return {TResultadoFirewall::SemFirewall, {}};
    const std::string pkexec = ProcurarPrograma("pkexec", Pastas);
    if (pkexec.empty())
      return {TResultadoFirewall::Falhou, naoRemovida + "pkexec não está instalado"};
    const std::string removida = "Regra do firewall da porta " + porta + " removida";
    // ufw deletes the rule that "allow" made (a missing one is no error).
    const TPasso passo = !ufw.empty()
                             ? ExecutarElevado(pkexec, ufw, {"delete", "allow", porta + "/tcp"})
                             : ExecutarElevado(pkexec, firewallCmd,
                                               {"--permanent", "--remove-port=" + porta + "/tcp"});
    if (passo.Resultado != TResultadoFirewall::Liberada)
      return {passo.Resultado, naoRemovida + passo.Motivo};
    // Only firewall-cmd gets a reload step.
    if (!ufw.empty()) return {TResultadoFirewall::Removida, removida};
    const TPasso recarga = ExecutarElevado(pkexec, firewallCmd, {"--reload"});
    if (recarga.Resultado == TResultadoFirewall::Liberada)
      return {TResultadoFirewall::Removida, removida};
    return {recarga.Resultado,
            "Regra do firewall da porta " + porta +
                " removida, mas só vale depois de recarregá-lo: " + recarga.Motivo};
  }
};

}  // namespace

std::string PastasBuscaFirewall() {
  const char* path = std::getenv("PATH");
  // With PATH unset the list starts with an empty entry, which the search does not match.
  std::string pastas = path != nullptr ? path : "";
  // Appended after PATH, so a program found through PATH wins.
  return pastas + ":/usr/local/sbin:/usr/sbin:/sbin";
}

std::pair<TResultadoFirewall, std::string> ExecutarPedidoFirewall(const std::string& ANomeRegra,
                                                                  int32_t APorta,
                                                                  const std::string& APastas,
                                                                  const std::string& ARemotos) {
  // Not narrowed to ARemotos: ufw takes one source per rule, so a list would
  // mean one consent dialog per network. The port is admitted as without a
  // list; the server itself closes other clients' connections.
  (void)ARemotos;
  // A temporary TPedido holds copies of the arguments while the request runs.
  return TPedido{ANomeRegra, APorta, APastas}.Executar();
}

std::pair<TResultadoFirewall, std::string> ExecutarRemocaoFirewall(const std::string& ANomeRegra,
                                                                   int32_t APorta,
                                                                   const std::string& APastas) {
  return TPedido{ANomeRegra, APorta, APastas}.Remover();
}

}  // namespace spoolhub
