// spoolhub-service for Windows: the headless Spoolhub. Serves the active
// mappings of spoolhub.ini beside the executable, or of the file given with
// --config.
//
//   spoolhub-service              in a console: logs there, ends on Ctrl+C,
//                                 Ctrl+Break or when the console closes
//   spoolhub-service --service    as started by the service manager: logs to
//                                 spoolhub-service.log beside the executable,
//                                 or in the folder given with --log-dir
//   spoolhub-service --install    registers the service (automatic start),
//                                 with --config and --log-dir when given;
//                                 refused where users could change its files
//   spoolhub-service --uninstall  stops and removes it
//   spoolhub-service --protect-data --config F --log-dir D
//                                 as the MSI runs it: makes the folders of F
//                                 and D writable by administrators alone
//                                 (and D by the service's account)
//   spoolhub-service --help | --version
//
// Service mode is chosen by its argument, never guessed: asking the service
// manager whether it started us costs a long timeout when it did not.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/erro_sistema.h"
#include "base/executable_path.h"
#include "base/format_settings.h"
#include "base/log_file.h"
#include "base/main_thread.h"
#include "base/texto_win32.h"
#include "config/config_manager.h"
#include "engine/sockets.h"
#include "service/command_line.h"
#include "service/protecao_win32.h"
#include "service/service.h"

namespace {

using spoolhub::CaminhoCompleto;
using spoolhub::TSpoolhubService;
using spoolhub::Utf16;
using spoolhub::Utf8;

constexpr const wchar_t* kNomeServico = L"Spoolhub";
constexpr const char* kArquivoLog = "spoolhub-service.log";
constexpr const char* kOpcaoLog = "--log-dir";
// The machine-wide package, which installs the service safely.
constexpr const char* kPacoteMsi = "spoolhub-" SPOOLHUB_VERSAO "-x64.msi";

// What a stop waits for jobs still printing, and the service manager's hint
// for it with some margin.
constexpr DWORD kEsperaParadaMs = 30000;

constexpr char kUso[] =
    "Uso: spoolhub-service [--config ARQUIVO] [--log-dir PASTA]\n"
    "                      [--service | --install | --uninstall | --protect-data]\n"
    "Serve as impressoras ativas de spoolhub.ini (o que está ao lado do programa, ou\n"
    "ARQUIVO) nas suas portas TCP: cada conexão é um trabalho RAW para a impressora.\n"
    "Sem --service, --install ou --uninstall, serve neste console até Ctrl+C.\n"
    "\n"
    "  --config ARQUIVO  serve ARQUIVO em vez de spoolhub.ini ao lado do programa\n"
    "  --log-dir PASTA   com --service ou --install: o log vai para PASTA\n"
    "  --service         como serviço, iniciado pelo gerenciador de serviços do\n"
    "                    Windows; o log vai para spoolhub-service.log ao lado do\n"
    "                    programa (até 1 MiB, mais 5 arquivos antigos .1 a .5);\n"
    "                    sem nada a servir, aguarda (sc control Spoolhub\n"
    "                    paramchange relê a configuração)\n"
    "  --install         registra o serviço Spoolhub, de início automático (como\n"
    "                    administrador); com --config, o serviço serve ARQUIVO.\n"
    "                    Recusado se outros usuários, além dos administradores,\n"
    "                    puderem alterar o programa ou a configuração: use o\n"
    "                    pacote "
    "spoolhub-" SPOOLHUB_VERSAO
    "-x64.msi\n"
    "  --uninstall       para e remove o serviço Spoolhub\n"
    "  --protect-data    com --config e --log-dir (como o pacote MSI o executa):\n"
    "                    só administradores alteram a pasta de ARQUIVO; na de\n"
    "                    PASTA, também o serviço (Serviço Local)\n"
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
// The folder named by --log-dir (UTF-8), or empty for the executable's.
std::string GPastaLog;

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
      AEstado == SERVICE_RUNNING
          ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PARAMCHANGE
          : 0;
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
    case SERVICE_CONTROL_PARAMCHANGE:
      if (TSpoolhubService* servico = GServico.load()) servico->Recarregar();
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

  // A service has no console: its log goes to a file beside the program (or
  // in the folder given), appended to as written (UTF-8) and moved on by size.
  auto* log = new spoolhub::TArquivoLogRotativo(
      (GPastaLog.empty() ? spoolhub::PastaExecutavel() : GPastaLog) + "\\" + kArquivoLog);
  if (!log->Abrir()) {
    InformarEstado(SERVICE_STOPPED, log->Erro());
    return;
  }
  spoolhub::TMainThread::Bind();
  // Never freed, as in the console, nor the log: a late stop request may
  // still reach it on the dispatcher's thread, and the process ends with
  // _Exit.
  auto* servico = new TSpoolhubService(*NovaConfiguracao(), [log](const std::string& ALinha) {
    log->Escrever(ALinha);
    const std::string aviso = log->TomarAviso();
    if (!aviso.empty()) {
      static const spoolhub::TFormatSettings formato = spoolhub::TFormatSettings::DoLocale();
      log->Escrever(spoolhub::LinhaLog(std::chrono::system_clock::now(), formato, aviso) + "\n");
    }
  });
  // Installed before it is configured, it waits for its configuration.
  servico->SetAguardarConfiguracao(true);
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
                 spoolhub::DescreverErroSistema(static_cast<int>(erro)).c_str());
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
      return spoolhub::DescreverErroSistema(static_cast<int>(AErro));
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

// Why the service may not run from here: a file it runs or reads that users
// other than administrators could change. Empty when none.
std::string ProblemaServicoInseguro(const std::string& APrograma) {
  std::vector<std::wstring> caminhos{Utf16(APrograma)};
  if (!GArquivoConfig.empty()) caminhos.push_back(CaminhoCompleto(Utf16(GArquivoConfig)));
  if (!GPastaLog.empty()) caminhos.push_back(CaminhoCompleto(Utf16(GPastaLog)));
  for (const std::wstring& caminho : caminhos) {
    std::string problema = spoolhub::ProblemaProtecao(caminho);
    if (!problema.empty()) return problema;
  }
  return {};
}

int Instalar() {
  const std::string programa = spoolhub::CaminhoExecutavel();
  // The service runs with more rights than the machine's users: none of them
  // may change what it runs or reads.
  if (const std::string problema = ProblemaServicoInseguro(programa); !problema.empty()) {
    std::printf(
        "Não foi possível instalar o serviço Spoolhub: %s. O serviço roda com mais direitos que "
        "os usuários do computador; um programa ou configuração que eles possam alterar daria a "
        "qualquer um deles esses direitos. Instale o serviço pelo pacote %s, que põe os "
        "programas em Arquivos de Programas e a configuração em ProgramData.\n",
        problema.c_str(), kPacoteMsi);
    return 1;
  }
  std::wstring comando = Citado(Utf16(programa)) + L" --service";
  if (!GArquivoConfig.empty())
    comando += L" --config " + Citado(CaminhoCompleto(Utf16(GArquivoConfig)));
  if (!GPastaLog.empty()) comando += L" --log-dir " + Citado(CaminhoCompleto(Utf16(GPastaLog)));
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

// The folders of the MSI's service: its configuration's for administrators,
// its logs' also for its account.
int ProtegerDados() {
  const std::wstring config = CaminhoCompleto(Utf16(GArquivoConfig));
  const std::size_t barra = config.rfind(L'\\');
  BYTE conta[SECURITY_MAX_SID_SIZE];
  DWORD tamanho = sizeof conta;
  std::string problema;
  if (barra == std::wstring::npos)
    problema = "caminho sem pasta: " + GArquivoConfig;
  else if (!::CreateWellKnownSid(WinLocalServiceSid, nullptr, conta, &tamanho))
    problema = spoolhub::DescreverErroSistema(static_cast<int>(::GetLastError()));
  else
    problema = spoolhub::ProtegerPastasDados(config.substr(0, barra),
                                             CaminhoCompleto(Utf16(GPastaLog)), conta);
  if (!problema.empty()) {
    std::printf("Não foi possível proteger as pastas do Spoolhub: %s\n", problema.c_str());
    return 1;
  }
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
  spoolhub::TLinhaComando linha = spoolhub::LerLinhaComando(
      args, {"--service", "--install", "--uninstall", "--protect-data"}, {kOpcaoLog});
  const bool temLog = linha.Pastas.count(kOpcaoLog) > 0;
  if (linha.Erro.empty()) {
    if (linha.Modo == "--uninstall" && !linha.ArquivoConfig.empty())
      linha.Erro = "a opção --config não se aplica a --uninstall";
    else if (temLog && linha.Modo != "--service" && linha.Modo != "--install" &&
             linha.Modo != "--protect-data")
      linha.Erro = "a opção --log-dir só se aplica a --service, --install e --protect-data";
    else if (linha.Modo == "--protect-data" && (linha.ArquivoConfig.empty() || !temLog))
      linha.Erro = "a opção --protect-data exige --config e --log-dir";
  }
  if (const auto fim = spoolhub::ResponderLinhaComando(linha, kUso)) return *fim;
  GArquivoConfig = linha.ArquivoConfig;
  if (temLog) GPastaLog = linha.Pastas[kOpcaoLog];
  if (linha.Modo == "--install") return Instalar();
  if (linha.Modo == "--uninstall") return Desinstalar();
  if (linha.Modo == "--protect-data") return ProtegerDados();

  spoolhub::IniciarSockets();
  spoolhub::ElevarLimiteDescritores();
  const int status = linha.Modo == "--service" ? ExecutarComoServico() : ExecutarNoConsole();
  std::fflush(stdout);
  std::fflush(stderr);
  // Client threads cut off above must not run on into static destruction.
  std::_Exit(status);
}
