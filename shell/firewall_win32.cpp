// The firewall requests on Windows: netsh, elevated through the shell's
// "runas" verb so that the user consents, with its whole command line passed
// as one argument string (no batch file, nothing written to disk). Whether
// the rule exists is read first, with the user's own rights.
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <utility>

#include "base/erro_sistema.h"
#include "base/executable_path.h"
#include "base/texto_win32.h"
#include "shell/firewall.h"
#include "shell/firewall_pedido.h"

namespace spoolhub {
namespace {

/// How a netsh run ended.
struct TExecucao {
  bool Iniciada = false;
  DWORD Erro = ERROR_SUCCESS;  // why it did not start
  bool Terminou = false;
  DWORD Codigo = 0;
};

/// Waits for AProcesso and closes it.
void Aguardar(HANDLE AProcesso, TExecucao& AExecucao) {
  AExecucao.Terminou = ::WaitForSingleObject(AProcesso, INFINITE) == WAIT_OBJECT_0 &&
                       ::GetExitCodeProcess(AProcesso, &AExecucao.Codigo);
  ::CloseHandle(AProcesso);
}

/// netsh elevated through the shell's "runas" verb: the user's consent.
TExecucao ExecutarElevado(const std::wstring& ANetsh, const std::wstring& AArgumentos) {
  // The shell may hand the verb to COM objects: this thread gets an
  // apartment of its own for the call.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW execucao{};
  execucao.cbSize = sizeof execucao;
  execucao.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  execucao.lpVerb = L"runas";
  execucao.lpFile = ANetsh.c_str();
  execucao.lpParameters = AArgumentos.c_str();
  execucao.nShow = SW_HIDE;
  TExecucao resultado;
  resultado.Iniciada = ::ShellExecuteExW(&execucao) != 0;
  if (!resultado.Iniciada) resultado.Erro = ::GetLastError();
  if (SUCCEEDED(com)) ::CoUninitialize();
  if (resultado.Iniciada && execucao.hProcess != nullptr) Aguardar(execucao.hProcess, resultado);
  return resultado;
}

/// netsh with the user's own rights, without a window: reading rules needs
/// no consent.
TExecucao ExecutarComoUsuario(const std::wstring& ANetsh, const std::wstring& AArgumentos) {
  std::wstring linha = L"\"" + ANetsh + L"\" " + AArgumentos;
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  PROCESS_INFORMATION processo{};
  TExecucao resultado;
  resultado.Iniciada =
      ::CreateProcessW(ANetsh.c_str(), linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &inicio, &processo) != 0;
  if (!resultado.Iniciada) {
    resultado.Erro = ::GetLastError();
    return resultado;
  }
  ::CloseHandle(processo.hThread);
  Aguardar(processo.hProcess, resultado);
  return resultado;
}

/// A quote or a control character in text that goes inside quotes on netsh's
/// command line would change the command.
bool CabeEntreAspas(const std::string& ATexto) {
  for (const char c : ATexto)
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
  return !ATexto.empty();
}

/// Everything the watcher thread needs, owned by it alone.
struct TPedido {
  std::string NomeRegra;
  int32_t Porta;
  std::string Pastas;
  std::string Remotos;  // checked and written anew by the common part

  // netsh.exe in the first of the ';'-separated folders that holds it.
  std::wstring ProcurarNetsh() const {
    std::size_t inicio = 0;
    while (inicio <= Pastas.size()) {
      std::size_t fim = Pastas.find(';', inicio);
      if (fim == std::string::npos) fim = Pastas.size();
      std::string pasta = Pastas.substr(inicio, fim - inicio);
      while (!pasta.empty() && (pasta.back() == '\\' || pasta.back() == '/')) pasta.pop_back();
      if (!pasta.empty()) {
        const std::wstring caminho = Utf16(pasta + "\\netsh.exe");
        const DWORD atributos = ::GetFileAttributesW(caminho.c_str());
        if (atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          return caminho;
        }
      }
      inicio = fim + 1;
    }
    return {};
  }

  std::string Nome() const { return "name=\"" + NomeRegra + "\""; }

  // Whether a rule of this name exists (netsh finds none: status 1).
  bool RegraExiste(const std::wstring& ANetsh) const {
    const TExecucao e =
        ExecutarComoUsuario(ANetsh, Utf16("advfirewall firewall show rule " + Nome()));
    return e.Iniciada && e.Terminou && e.Codigo == 0;
  }

  /// The outcome of the one elevated netsh run, AFeito on success and
  /// ANaoFeito before the reason otherwise.
  static std::pair<TResultadoFirewall, std::string> Desfecho(const TExecucao& AExecucao,
                                                             TResultadoFirewall ASucesso,
                                                             const std::string& AFeito,
                                                             const std::string& ANaoFeito) {
    if (!AExecucao.Iniciada) {
      if (AExecucao.Erro == ERROR_CANCELLED)
        return {TResultadoFirewall::Recusada, ANaoFeito + "autorização cancelada pelo usuário"};
      return {TResultadoFirewall::Falhou,
              ANaoFeito + "não foi possível executar o netsh: " +
                  DescreverErroSistema(static_cast<int>(AExecucao.Erro))};
    }
    if (!AExecucao.Terminou)
      return {TResultadoFirewall::Falhou,
              ANaoFeito + "não foi possível saber como o netsh terminou"};
    if (AExecucao.Codigo != 0) {
      return {TResultadoFirewall::Falhou,
              ANaoFeito + "netsh terminou com o código " + std::to_string(AExecucao.Codigo)};
    }
    return {ASucesso, AFeito};
  }

  std::pair<TResultadoFirewall, std::string> Liberar() const {
    const std::string porta = std::to_string(Porta);
    const std::string naoLiberada = "Porta " + porta + " não liberada no firewall: ";
    if (!CabeEntreAspas(NomeRegra))
      return {TResultadoFirewall::Falhou, naoLiberada + "nome de regra inválido"};
    // The rule admits the port for this program alone.
    const std::string programa = CaminhoExecutavel();
    if (!CabeEntreAspas(programa))
      return {TResultadoFirewall::Falhou, naoLiberada + "caminho do programa inválido"};
    const std::wstring netsh = ProcurarNetsh();
    if (netsh.empty())
      return {TResultadoFirewall::Falhou, naoLiberada + "netsh.exe não encontrado"};

    const std::string regra =
        "dir=in action=allow protocol=TCP localport=" + porta + " program=\"" + programa + "\"";
    // A rule of the name already there is rewritten, never added twice; its
    // clients become this mapping's (everyone without a list).
    const std::string argumentos =
        RegraExiste(netsh) ? "advfirewall firewall set rule " + Nome() + " new " + regra +
                                 " remoteip=" + (Remotos.empty() ? "any" : Remotos)
                           : "advfirewall firewall add rule " + Nome() + " " + regra +
                                 (Remotos.empty() ? "" : " remoteip=" + Remotos);
    return Desfecho(ExecutarElevado(netsh, Utf16(argumentos)), TResultadoFirewall::Liberada,
                    "Porta " + porta + " liberada no firewall", naoLiberada);
  }

  std::pair<TResultadoFirewall, std::string> Remover() const {
    const std::string porta = std::to_string(Porta);
    const std::string naoRemovida = "Regra do firewall da porta " + porta + " não removida: ";
    if (!CabeEntreAspas(NomeRegra))
      return {TResultadoFirewall::Falhou, naoRemovida + "nome de regra inválido"};
    // Without netsh or without the rule there is nothing to remove, and no
    // consent to ask for.
    const std::wstring netsh = ProcurarNetsh();
    if (netsh.empty() || !RegraExiste(netsh)) return {TResultadoFirewall::SemFirewall, {}};
    return Desfecho(ExecutarElevado(netsh, Utf16("advfirewall firewall delete rule " + Nome())),
                    TResultadoFirewall::Removida,
                    "Regra do firewall da porta " + porta + " removida", naoRemovida);
  }
};

}  // namespace

std::string PastasBuscaFirewall() {
  // Only the system's own netsh: a netsh.exe in a folder of PATH or beside
  // the program must never be run with administrator rights.
  wchar_t pasta[MAX_PATH + 1];
  const UINT n = ::GetSystemDirectoryW(pasta, MAX_PATH + 1);
  return n > 0 && n <= MAX_PATH ? Utf8(std::wstring_view(pasta, n)) : std::string();
}

std::pair<TResultadoFirewall, std::string> ExecutarPedidoFirewall(const std::string& ANomeRegra,
                                                                  int32_t APorta,
                                                                  const std::string& APastas,
                                                                  const std::string& ARemotos) {
  return TPedido{ANomeRegra, APorta, APastas, ARemotos}.Liberar();
}

std::pair<TResultadoFirewall, std::string> ExecutarRemocaoFirewall(const std::string& ANomeRegra,
                                                                   int32_t APorta,
                                                                   const std::string& APastas) {
  return TPedido{ANomeRegra, APorta, APastas, {}}.Remover();
}

}  // namespace spoolhub
