// spoolhub-service for Windows: the headless Spoolhub. Serves the active
// mappings of spoolhub.ini beside the executable, or of the file given with
// --config.
//
//   spoolhub-service              in a console: logs there, ends on Ctrl+C,
//                                 Ctrl+Break or when the console closes
//   spoolhub-service --service    as started by the service manager: logs to
//                                 spoolhub-service.log beside the executable
//   spoolhub-service --install    registers the service (automatic start),
//                                 with --config when it was given
//   spoolhub-service --uninstall  stops and removes it
//   spoolhub-service --help | --version
//
// Service mode is chosen by its argument, never guessed: asking the service
// manager whether it started us costs a long timeout when it did not.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/executable_path.h"
#include "base/log_file.h"
#include "base/main_thread.h"
#include "base/texto_win32.h"
#include "config/config_manager.h"
#include "engine/sockets.h"
#include "service/command_line.h"
#include "service/service.h"

namespace {

using spoolhub::TSpoolhubService;
using spoolhub::Utf16;
using spoolhub::Utf8;

constexpr const wchar_t* kNomeServico = L"Spoolhub";
constexpr const char* kArquivoLog = "spoolhub-service.log";

// What a stop waits for jobs still printing, and the service manager's hint
// for it with some margin.
constexpr DWORD kEsperaParadaMs = 30000;

constexpr char kUso[] =
    "Uso: spoolhub-service [--config ARQUIVO] [--service | --install | --uninstall]\n"
    "Serve as impressoras ativas de spoolhub.ini (o que está ao lado do programa, ou\n"
    "ARQUIVO) nas suas portas TCP: cada conexão é um trabalho RAW para a impressora.\n"
    "Sem --service, --install ou --uninstall, serve neste console até Ctrl+C.\n"
    "\n"
    "  --config ARQUIVO  serve ARQUIVO em vez de spoolhub.ini ao lado do programa\n"
    "  --service         como serviço, iniciado pelo gerenciador de serviços do\n"
    "                    Windows; o log vai para spoolhub-service.log ao lado do\n"
    "                    programa (até 1 MiB, mais 5 arquivos antigos .1 a .5)\n"
    "  --install         registra o serviço Spoolhub, de início automático (como\n"
    "                    administrador); com --config, o serviço serve ARQUIVO\n"
    "  --uninstall       para e remove o serviço Spoolhub\n"
    "  --help            mostra esta ajuda e termina\n"
    "  --version         mostra a versão e termina\n"
    "\n"
    "Status de saída: 0 encerrado; 1 o serviço não pôde ser instalado ou removido;\n"
    "64 linha de comando inválida; 69 nenhuma porta pôde ser aberta; 78 nada a\n"
    "servir (sem arquivo, arquivo ilegível ou nenhum mapeamento ativo).\n";

std::atomic<TSpoolhubService*> GServico{nullptr};

// The file named by --config (UTF-8), or empty for spoolhub.ini beside the
// executable. Set before either mode starts.
std::string GArquivoConfig;

// Never freed (see where it is called).
spoolhub::TConfigManager* NovaConfiguracao() {
  return GArquivoConfig.empty() ? new spoolhub::TConfigManager()
                                : new spoolhub::TConfigManager(GArquivoConfig);
}

// ------------------------------------------------------------ console mode

HANDLE GFimConsole = nullptr;  // set once Executar has returned

BOOL WINAPI AoEventoConsole(DWORD AEvento) {
  // Windows runs this on a thread of its own, so Parar can be called here.
  TSpoolhubService* servico = GServico.load();
  if (servico == nullptr) return FALSE;
  switch (AEvento) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // A second one while jobs are being waited for cuts them off.
      servico->Parar();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns, and Windows allows about five
      // seconds: wait for an orderly end first, then cut off what is left.
      servico->Parar();
      if (::WaitForSingleObject(GFimConsole, 4000) != WAIT_OBJECT_0) {
        servico->Parar();
        ::WaitForSingleObject(GFimConsole, 800);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

int ExecutarNoConsole() {
  ::SetConsoleOutputCP(CP_UTF8);  // the log is UTF-8
  GFimConsole = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  spoolhub::TMainThread::Bind();
  // Never freed (nor its configuration store): a console event may still
  // reach it on Windows' thread while the process ends, and the process ends
  // with _Exit.
  auto* servico = new TSpoolhubService(*NovaConfiguracao(), spoolhub::SaidaArquivo(stdout));
  GServico = servico;
  // A process started in a group of its own has Ctrl+C turned off: on again.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(AoEventoConsole, TRUE);
  const int status = servico->Executar();
  spoolhub::TMainThread::Close();
  std::fflush(stdout);
  if (GFimConsole != nullptr) ::SetEvent(GFimConsole);
  return status;
}

// ------------------------------------------------------------ service mode

SERVICE_STATUS_HANDLE GStatusHandle = nullptr;
std::mutex GStatusMutex;
SERVICE_STATUS GStatus{};

// The service manager is told every change of state, from either thread.
void InformarEstado(DWORD AEstado, DWORD AErroWin32 = NO_ERROR, DWORD AErroProprio = 0,
                    DWORD AEsperaMs = 0) {
  std::lock_guard<std::mutex> trava(GStatusMutex);
  GStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  GStatus.dwCurrentState = AEstado;
  GStatus.dwControlsAccepted =
      AEstado == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  GStatus.dwWin32ExitCode = AErroWin32;
  GStatus.dwServiceSpecificExitCode = AErroProprio;
  GStatus.dwWaitHint = AEsperaMs;
  GStatus.dwCheckPoint =
      AEstado == SERVICE_RUNNING || AEstado == SERVICE_STOPPED ? 0 : GStatus.dwCheckPoint + 1;
  ::SetServiceStatus(GStatusHandle, &GStatus);
}

DWORD WINAPI AoControleServico(DWORD AControle, DWORD, void*, void*) {
  switch (AControle) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      if (TSpoolhubService* servico = GServico.load()) {
        InformarEstado(SERVICE_STOP_PENDING, NO_ERROR, 0, kEsperaParadaMs);
        servico->Parar();
      }
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// The dispatcher's thread for the service: it is the program's main thread
// for the hand-over from here on.
void WINAPI ServicoPrincipal(DWORD, LPWSTR*) {
  GStatusHandle = ::RegisterServiceCtrlHandlerExW(kNomeServico, AoControleServico, nullptr);
  if (GStatusHandle == nullptr) return;
  InformarEstado(SERVICE_START_PENDING, NO_ERROR, 0, 10000);

  // A service has no console: its log goes to a file beside the program,
  // appended to as written (UTF-8) and moved on by size.
  auto* log = new spoolhub::TArquivoLogRotativo(spoolhub::PastaExecutavel() + "\\" + kArquivoLog);
  if (!log->Abrir()) {
    InformarEstado(SERVICE_STOPPED, log->Erro());
    return;
  }
  spoolhub::TMainThread::Bind();
  // Never freed, as in the console, nor the log: a late stop request may
  // still reach it on the dispatcher's thread, and the process ends with
  // _Exit.
  auto* servico = new TSpoolhubService(*NovaConfiguracao(),
                                       [log](const std::string& ALinha) { log->Escrever(ALinha); });
  GServico = servico;
  InformarEstado(SERVICE_RUNNING);
  const int status = servico->Executar();
  spoolhub::TMainThread::Close();
  // A status of our own (no configuration, no port) reaches the service
  // manager as a service-specific error, which it records in the event log.
  InformarEstado(SERVICE_STOPPED, status == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR,
                 static_cast<DWORD>(status));
}

int ExecutarComoServico() {
  SERVICE_TABLE_ENTRYW tabela[] = {{const_cast<wchar_t*>(kNomeServico), ServicoPrincipal},
                                   {nullptr, nullptr}};
  if (!::StartServiceCtrlDispatcherW(tabela)) {
    const DWORD erro = ::GetLastError();
    std::fprintf(stderr,
                 "spoolhub-service --service só pode ser iniciado pelo gerenciador de "
                 "serviços do Windows: %s\n",
                 spoolhub::DescreverErroWin32(erro).c_str());
    return 1;
  }
  return 0;
}

// ------------------------------------------------------------ (un)install

/// Closes a service manager handle on every path.
class TServiceHandle {
 public:
  explicit TServiceHandle(SC_HANDLE AHandle) : FHandle(AHandle) {}
  ~TServiceHandle() {
    if (FHandle != nullptr) ::CloseServiceHandle(FHandle);
  }
  TServiceHandle(const TServiceHandle&) = delete;
  TServiceHandle& operator=(const TServiceHandle&) = delete;
  SC_HANDLE Get() const { return FHandle; }

 private:
  SC_HANDLE FHandle;
};

// The reason in words a shop's technician acts on.
std::string Motivo(DWORD AErro) {
  switch (AErro) {
    case ERROR_ACCESS_DENIED:
      return "acesso negado (execute como administrador)";
    case ERROR_SERVICE_EXISTS:
      return "o serviço já está instalado";
    case ERROR_SERVICE_DOES_NOT_EXIST:
      return "o serviço não está instalado";
    case ERROR_SERVICE_MARKED_FOR_DELETE:
      return "o serviço já foi marcado para remoção (reinicie o Windows)";
    default:
      return spoolhub::DescreverErroWin32(AErro);
  }
}

// AArg quoted for CommandLineToArgvW: backslashes are doubled only where a
// quote follows them.
std::wstring Citado(const std::wstring& AArg) {
  std::wstring citado = L"\"";
  size_t barras = 0;
  for (const wchar_t c : AArg) {
    if (c == L'\\') {
      ++barras;
      continue;
    }
    citado.append(c == L'"' ? barras * 2 + 1 : barras, L'\\');
    citado += c;
    barras = 0;
  }
  citado.append(barras * 2, L'\\');
  return citado + L"\"";
}

// The service starts in the system folder: a relative path is made whole
// against the folder it was given in.
std::wstring CaminhoCompleto(const std::wstring& ACaminho) {
  const DWORD tamanho = ::GetFullPathNameW(ACaminho.c_str(), 0, nullptr, nullptr);
  if (tamanho == 0) return ACaminho;
  std::wstring completo(tamanho, L'\0');
  const DWORD escrito = ::GetFullPathNameW(ACaminho.c_str(), tamanho, completo.data(), nullptr);
  if (escrito == 0 || escrito >= tamanho) return ACaminho;
  completo.resize(escrito);
  return completo;
}

int Instalar() {
  const std::string programa = spoolhub::CaminhoExecutavel();
  std::wstring comando = Citado(Utf16(programa)) + L" --service";
  if (!GArquivoConfig.empty())
    comando += L" --config " + Citado(CaminhoCompleto(Utf16(GArquivoConfig)));
  TServiceHandle gerenciador(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (gerenciador.Get() == nullptr) {
    std::printf("Não foi possível instalar o serviço Spoolhub: %s\n",
                Motivo(::GetLastError()).c_str());
    return 1;
  }
  TServiceHandle servico(::CreateServiceW(
      gerenciador.Get(), kNomeServico, L"Spoolhub", SERVICE_CHANGE_CONFIG | SERVICE_QUERY_STATUS,
      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, comando.c_str(), nullptr,
      nullptr, nullptr, nullptr, nullptr));
  if (servico.Get() == nullptr) {
    std::printf("Não foi possível instalar o serviço Spoolhub: %s\n",
                Motivo(::GetLastError()).c_str());
    return 1;
  }
  std::wstring descricao =
      L"Encaminha cada conexão TCP das portas mapeadas em spoolhub.ini como um trabalho RAW "
      L"para a impressora instalada.";
  SERVICE_DESCRIPTIONW texto{descricao.data()};
  ::ChangeServiceConfig2W(servico.Get(), SERVICE_CONFIG_DESCRIPTION, &texto);
  std::printf("Serviço Spoolhub instalado: %s (início automático)\n", Utf8(comando).c_str());
  return 0;
}

int Desinstalar() {
  TServiceHandle gerenciador(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (gerenciador.Get() == nullptr) {
    std::printf("Não foi possível remover o serviço Spoolhub: %s\n",
                Motivo(::GetLastError()).c_str());
    return 1;
  }
  TServiceHandle servico(::OpenServiceW(gerenciador.Get(), kNomeServico,
                                        SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (servico.Get() == nullptr || !::DeleteService(servico.Get())) {
    std::printf("Não foi possível remover o serviço Spoolhub: %s\n",
                Motivo(::GetLastError()).c_str());
    return 1;
  }
  // A running service is removed once it stops: ask it to, and leave the
  // waiting for its jobs to it.
  SERVICE_STATUS estado{};
  const bool parando = ::ControlService(servico.Get(), SERVICE_CONTROL_STOP, &estado) != 0;
  std::printf(parando ? "Serviço Spoolhub parado e removido\n" : "Serviço Spoolhub removido\n");
  return 0;
}

}  // namespace

int main() {
  // The arguments in UTF-8, whatever the ANSI code page.
  std::vector<std::string> args;
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  for (int i = 1; argv != nullptr && i < argc; ++i) args.push_back(Utf8(argv[i]));
  ::LocalFree(argv);

  ::SetConsoleOutputCP(CP_UTF8);
  spoolhub::TLinhaComando linha =
      spoolhub::LerLinhaComando(args, {"--service", "--install", "--uninstall"});
  if (linha.Erro.empty() && linha.Modo == "--uninstall" && !linha.ArquivoConfig.empty())
    linha.Erro = "a opção --config não se aplica a --uninstall";
  if (const auto fim = spoolhub::ResponderLinhaComando(linha, kUso)) return *fim;
  GArquivoConfig = linha.ArquivoConfig;
  if (linha.Modo == "--install") return Instalar();
  if (linha.Modo == "--uninstall") return Desinstalar();

  spoolhub::IniciarSockets();
  spoolhub::ElevarLimiteDescritores();
  const int status = linha.Modo == "--service" ? ExecutarComoServico() : ExecutarNoConsole();
  std::fflush(stdout);
  std::fflush(stderr);
  // Client threads cut off above must not run on into static destruction.
  std::_Exit(status);
}
