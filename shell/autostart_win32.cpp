// Start at logon on Windows: the shortcut <name>.lnk in the user's Startup
// folder, which the shell runs at each logon.
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <stdexcept>
#include <system_error>

#include "base/erro_sistema.h"
#include "base/texto_win32.h"
#include "shell/autostart.h"

namespace spoolhub {
namespace {

[[noreturn]] void Falhar(DWORD AErro, const std::string& AQue) {
  LancarErroSistema(static_cast<int>(AErro), AQue);
}

// A COM result as a Win32 code where it carries one, for a readable message.
[[noreturn]] void FalharCom(HRESULT AResultado, const std::string& AQue) {
  const DWORD codigo = HRESULT_FACILITY(AResultado) == FACILITY_WIN32
                           ? static_cast<DWORD>(HRESULT_CODE(AResultado))
                           : static_cast<DWORD>(AResultado);
  Falhar(codigo, AQue);
}

void ValidarNome(const std::string& ANome) {
  if (ANome.empty() || ANome.find_first_of("\\/:*?\"<>|") != std::string::npos || ANome == "." ||
      ANome == "..") {
    throw std::invalid_argument("nome de atalho inválido: " + ANome);
  }
}

// "C:\..." or "\\server\share\...": what Windows can start from any folder.
bool CaminhoAbsoluto(const std::string& ACaminho) {
  const bool unidade =
      ACaminho.size() >= 3 && ACaminho[1] == ':' && (ACaminho[2] == '\\' || ACaminho[2] == '/') &&
      ((ACaminho[0] >= 'A' && ACaminho[0] <= 'Z') || (ACaminho[0] >= 'a' && ACaminho[0] <= 'z'));
  return unidade || ACaminho.starts_with("\\\\");
}

/// COM on the calling thread for one call: joins the thread's apartment when
/// it has one already (the window's main thread), opens a single-threaded one
/// otherwise, and leaves the thread as it found it.
class TComNaThread {
 public:
  TComNaThread() {
    const HRESULT resultado = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE: a multithreaded apartment is already there, which
    // serves the shell link object as well.
    if (FAILED(resultado) && resultado != RPC_E_CHANGED_MODE) {
      FalharCom(resultado, "Não foi possível iniciar o COM");
    }
    FEncerrar = SUCCEEDED(resultado);
  }
  ~TComNaThread() {
    if (FEncerrar) ::CoUninitialize();
  }
  TComNaThread(const TComNaThread&) = delete;
  TComNaThread& operator=(const TComNaThread&) = delete;

 private:
  bool FEncerrar = false;
};

/// Releases a COM interface on every path.
template <typename TInterface>
class TRef {
 public:
  TRef() = default;
  ~TRef() {
    if (FPtr != nullptr) FPtr->Release();
  }
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  TInterface* operator->() const { return FPtr; }
  TInterface** Endereco() { return &FPtr; }
  void** EnderecoVoid() { return reinterpret_cast<void**>(&FPtr); }

 private:
  TInterface* FPtr = nullptr;
};

void CriarPastas(const std::wstring& APasta) {
  // SHCreateDirectoryExW wants an absolute path and creates the parents too.
  const int resultado = ::SHCreateDirectoryExW(nullptr, APasta.c_str(), nullptr);
  if (resultado != ERROR_SUCCESS && resultado != ERROR_ALREADY_EXISTS &&
      resultado != ERROR_FILE_EXISTS) {
    Falhar(static_cast<DWORD>(resultado), "Não foi possível criar a pasta " + Utf8(APasta));
  }
  const DWORD atributos = ::GetFileAttributesW(APasta.c_str());
  if (atributos == INVALID_FILE_ATTRIBUTES || (atributos & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    Falhar(ERROR_DIRECTORY, "Não foi possível criar a pasta " + Utf8(APasta));
  }
}

}  // namespace

std::string PastaInicializacao() {
  wchar_t* pasta = nullptr;
  const HRESULT resultado =
      ::SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_DEFAULT, nullptr, &pasta);
  std::wstring caminho = SUCCEEDED(resultado) && pasta != nullptr ? pasta : L"";
  ::CoTaskMemFree(pasta);
  if (caminho.empty()) {
    throw std::runtime_error("pasta de inicialização do usuário desconhecida");
  }
  while (caminho.size() > 3 && (caminho.back() == L'\\' || caminho.back() == L'/')) {
    caminho.pop_back();
  }
  return Utf8(caminho);
}

std::string ArquivoAtalhoInicializacao(const std::string& ANome) {
  ValidarNome(ANome);
  return PastaInicializacao() + "\\" + ANome + ".lnk";
}

void CriarAtalhoInicializacao(const std::string& ANome, const std::string& AAlvo) {
  if (!CaminhoAbsoluto(AAlvo)) {
    throw std::invalid_argument("o programa do atalho precisa de caminho absoluto: " + AAlvo);
  }
  const std::string arquivo = ArquivoAtalhoInicializacao(ANome);
  const std::wstring pasta = Utf16(PastaInicializacao());
  const std::wstring alvo = Utf16(AAlvo);
  const std::wstring pasta_alvo = alvo.substr(0, alvo.find_last_of(L"\\/"));
  CriarPastas(pasta);

  TComNaThread com;
  TRef<IShellLinkW> atalho;
  HRESULT resultado = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, atalho.EnderecoVoid());
  if (FAILED(resultado)) FalharCom(resultado, "Não foi possível criar o atalho " + arquivo);
  const std::wstring descricao = Utf16(ANome);
  // Started from the Startup folder the program's working folder would be
  // wherever the shell is: give it its own.
  if (FAILED(resultado = atalho->SetPath(alvo.c_str())) ||
      FAILED(resultado = atalho->SetArguments(L"")) ||
      FAILED(resultado = atalho->SetDescription(descricao.c_str())) ||
      FAILED(resultado = atalho->SetWorkingDirectory(pasta_alvo.c_str()))) {
    FalharCom(resultado, "Não foi possível criar o atalho " + arquivo);
  }
  TRef<IPersistFile> persistir;
  resultado = atalho->QueryInterface(IID_IPersistFile, persistir.EnderecoVoid());
  if (FAILED(resultado)) FalharCom(resultado, "Não foi possível criar o atalho " + arquivo);

  // Saved under a name the shell does not start, then moved over the old
  // shortcut in one step, so a logon never meets a half-written file.
  const std::wstring destino = Utf16(arquivo);
  const std::wstring temporario =
      pasta + L"\\~" + descricao + L".lnk." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  resultado = persistir->Save(temporario.c_str(), FALSE);
  if (FAILED(resultado)) {
    ::DeleteFileW(temporario.c_str());
    FalharCom(resultado, "Não foi possível gravar o arquivo " + arquivo);
  }
  if (!::MoveFileExW(temporario.c_str(), destino.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD erro = ::GetLastError();
    ::DeleteFileW(temporario.c_str());
    Falhar(erro, "Não foi possível gravar o arquivo " + arquivo);
  }
}

void RemoverAtalhoInicializacao(const std::string& ANome) {
  const std::string arquivo = ArquivoAtalhoInicializacao(ANome);
  if (!::DeleteFileW(Utf16(arquivo).c_str())) {
    const DWORD erro = ::GetLastError();
    if (erro != ERROR_FILE_NOT_FOUND && erro != ERROR_PATH_NOT_FOUND) {
      Falhar(erro, "Não foi possível apagar o arquivo " + arquivo);
    }
  }
}

}  // namespace spoolhub
