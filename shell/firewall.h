#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace spoolhub {

/// What became of a request to admit a port through the firewall.
enum class TResultadoFirewall {
  Liberada,       // the front-end added the rule (or rewrote the one of its name)
  Removida,       // the front-end deleted the rule
  Recusada,       // the user dismissed the authorisation dialog (pkexec 126)
  NaoAutorizada,  // authorisation denied or not obtained (pkexec 127)
  Falhou,         // pkexec or the front-end could not run, or the front-end failed
  SemFirewall,    // neither ufw nor firewall-cmd is installed; for a removal,
                  // also no rule of the name (the line is then empty)
};

/// Receives the outcome of LiberarPortaFirewall on the main thread: the kind
/// and the one log line that tells the user about it.
using TFirewallEvent = std::function<void(TResultadoFirewall AResultado, const std::string& AMsg)>;

/// Asks the installed firewall front-end, through pkexec so that the user
/// consents, to admit incoming TCP on APorta. Returns at once: a detached
/// watcher thread runs the commands and hands the outcome to AoConcluir through
/// TMainThread::Synchronize, so it runs on the main thread (after
/// TMainThread::Close it never runs). AoConcluir is copied into the watcher and
/// destroyed there, possibly after Close; it must stay safe to destroy then.
///
/// Front-end and commands, each run as an argument vector, never through a
/// shell (paths resolved in PastasBuscaFirewall()):
///   ufw:          pkexec <ufw> allow <APorta>/tcp comment <ANomeRegra>
///   firewall-cmd: pkexec <firewall-cmd> --permanent --add-port=<APorta>/tcp
///                 then, if that succeeded, pkexec <firewall-cmd> --reload
///                 (firewalld ports carry no name, so ANomeRegra is not used).
/// A port outside 1..65535 is refused without running anything (Falhou).
///
/// On Windows the system's netsh.exe is first run with the user's rights to
/// learn whether a rule of the name exists (advfirewall firewall show rule
/// name="<ANomeRegra>"), then started once through the shell's "runas" verb
/// (the user's consent) with the one argument string
///   advfirewall firewall add rule name="<ANomeRegra>" dir=in action=allow
///   protocol=TCP localport=<APorta> program="<this program's exe>"
/// or, when the rule exists, "set rule name=... new" with the same and
/// remoteip=any (so a second add never makes a second rule), and waited for on
/// the watcher thread: exit code 0 is Liberada, a declined prompt Recusada,
/// anything else Falhou. A rule name or exe path holding a quote or a control
/// character is refused without running anything (Falhou).
void LiberarPortaFirewall(const std::string& ANomeRegra, int32_t APorta, TFirewallEvent AoConcluir);

/// Same, looking for pkexec, ufw and firewall-cmd only in the colon-separated
/// folders of APastas (on Windows: for netsh.exe in its ';'-separated folders).
/// A non-empty APermitirDe (a mapping's list of addresses and CIDR networks,
/// commas and/or blanks between them) admits only those clients: on Windows
/// the rule gets " remoteip=" and the list, rewritten from what was read
/// (e.g. "192.168.0.0/24,10.0.0.5/32"), so that the user's text never reaches
/// the command; the Linux front-ends are asked as without a list (the server
/// itself refuses other clients), and on Windows an empty list on a rule that
/// exists becomes remoteip=any. A list that cannot be read runs nothing
/// (Falhou): the port must not be opened to everyone instead.
void LiberarPortaFirewall(const std::string& ANomeRegra, int32_t APorta, TFirewallEvent AoConcluir,
                          const std::string& APastas, const std::string& APermitirDe = {});

/// Deletes the rule that LiberarPortaFirewall made for APorta under
/// ANomeRegra, as it runs (returns at once, AoConcluir on the main thread),
/// with one consent at most:
///   ufw:          pkexec <ufw> delete allow <APorta>/tcp
///   firewall-cmd: pkexec <firewall-cmd> --permanent --remove-port=<APorta>/tcp
///                 then pkexec <firewall-cmd> --reload
///   Windows:      netsh advfirewall firewall delete rule name="<ANomeRegra>",
///                 elevated, only when show rule finds it
/// Removida on success. With nothing to remove (no front-end, no netsh, no
/// rule of the name) nothing is asked and the outcome is SemFirewall with an
/// empty line.
void RemoverRegraFirewall(const std::string& ANomeRegra, int32_t APorta, TFirewallEvent AoConcluir,
                          const std::string& APastas);

/// Where the programs are looked for: PATH, then the administrator folders
/// (/usr/local/sbin, /usr/sbin, /sbin), which an ordinary user's PATH often
/// lacks although ufw and firewall-cmd live there. On Windows only the
/// system folder, so that no other netsh.exe is ever run elevated.
std::string PastasBuscaFirewall();

}  // namespace spoolhub
