// The firewall request on Windows: netsh, elevated through the shell's
// "runas" verb so that the user consents, with its whole command line passed
// as one argument string (no batch file, nothing written to disk).
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <utility>

#include "base/texto_win32.h"
#include "shell/firewall.h"
#include "shell/firewall_pedido.h"

namespace spoolhub {
namespace {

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

  std::pair<TResultadoFirewall, std::string> Executar() const {
    const std::string porta = std::to_string(Porta);
    const std::string naoLiberada = "Porta " + porta + " não liberada no firewall: ";
    // The name goes inside quotes on netsh's command line: a quote or a line
    // break in it would change the command.
    for (const char c : NomeRegra) {
      if (c == '"' || static_cast<unsigned char>(c) < 0x20) {
        return {TResultadoFirewall::Falhou, naoLiberada + "nome de regra inválido"};
      }
    }
    const std::wstring netsh = ProcurarNetsh();
    if (netsh.empty()) {
      return {TResultadoFirewall::Falhou, naoLiberada + "netsh.exe não encontrado"};
    }
    const std::wstring argumentos = Utf16("advfirewall firewall add rule name=\"" + NomeRegra +
                                          "\" dir=in action=allow protocol=TCP localport=" + porta +
                                          (Remotos.empty() ? "" : " remoteip=" + Remotos));

    // The shell may hand the verb to COM objects: this thread gets an
    // apartment of its own for the call.
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW execucao{};
    execucao.cbSize = sizeof execucao;
    execucao.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execucao.lpVerb = L"runas";
    execucao.lpFile = netsh.c_str();
    execucao.lpParameters = argumentos.c_str();
    execucao.nShow = SW_HIDE;
    const bool iniciado = ::ShellExecuteExW(&execucao) != 0;
    const DWORD erro = iniciado ? ERROR_SUCCESS : ::GetLastError();
    if (SUCCEEDED(com)) ::CoUninitialize();

    if (!iniciado) {
      if (erro == ERROR_CANCELLED) {
        return {TResultadoFirewall::Recusada, naoLiberada + "autorização cancelada pelo usuário"};
      }
      return {TResultadoFirewall::Falhou, naoLiberada + "não foi possível executar o netsh (erro " +
                                              std::to_string(erro) + ")"};
    }
    if (execucao.hProcess == nullptr) {
      return {TResultadoFirewall::Falhou,
              naoLiberada + "não foi possível saber como o netsh terminou"};
    }
    DWORD codigo = 0;
    const bool terminou = ::WaitForSingleObject(execucao.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                          ::GetExitCodeProcess(execucao.hProcess, &codigo);
    ::CloseHandle(execucao.hProcess);
    if (!terminou) {
      return {TResultadoFirewall::Falhou,
              naoLiberada + "não foi possível saber como o netsh terminou"};
    }
    if (codigo != 0) {
      return {TResultadoFirewall::Falhou,
              naoLiberada + "netsh terminou com o código " + std::to_string(codigo)};
    }
    return {TResultadoFirewall::Liberada, "Porta " + porta + " liberada no firewall"};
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
  return TPedido{ANomeRegra, APorta, APastas, ARemotos}.Executar();
}

}  // namespace spoolhub
