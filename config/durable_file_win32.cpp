#include <windows.h>

#include <atomic>

#include "config/durable_file.h"
#include "config/ini_file.h"
#include "base/texto_win32.h"

namespace spoolhub {

namespace {

// The reason for a failed read in the user's language, whatever language the
// system's own messages are in.
std::string DescreverErro(DWORD AErro) {
  switch (AErro) {
    case ERROR_ACCESS_DENIED:
      return "Permissão negada";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "O arquivo está em uso por outro programa";
    case ERROR_FILENAME_EXCED_RANGE:
      return "Nome de arquivo longo demais";
    case ERROR_INVALID_NAME:
      return "Nome de arquivo inválido";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Memória insuficiente";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Arquivos abertos demais";
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
      return "Unidade ou caminho de rede não está disponível";
    default:
      return "Erro do sistema " + std::to_string(AErro);
  }
}

// Closes a handle once, on every path.
class THandle {
 public:
  explicit THandle(HANDLE AHandle) : FHandle(AHandle) {}
  ~THandle() {
    if (FHandle != INVALID_HANDLE_VALUE) ::CloseHandle(FHandle);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE Get() const { return FHandle; }
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
  // Closes now and reports whether the system accepted it.
  bool Close() {
    const HANDLE handle = FHandle;
    FHandle = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE FHandle;
};

// Deletes the temporary file unless it has been moved into place.
class TTemporario {
 public:
  explicit TTemporario(std::wstring ACaminho) : FCaminho(std::move(ACaminho)) {}
  ~TTemporario() {
    if (!FCaminho.empty()) ::DeleteFileW(FCaminho.c_str());
  }
  TTemporario(const TTemporario&) = delete;
  TTemporario& operator=(const TTemporario&) = delete;
  const std::wstring& Caminho() const { return FCaminho; }
  void Manter() { FCaminho.clear(); }

 private:
  std::wstring FCaminho;
};

bool GravarTudo(HANDLE AArquivo, std::string_view ABytes) {
  while (!ABytes.empty()) {
    const DWORD parte = ABytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(ABytes.size());
    DWORD gravados = 0;
    if (!::WriteFile(AArquivo, ABytes.data(), parte, &gravados, nullptr) || gravados == 0) {
      return false;
    }
    ABytes.remove_prefix(gravados);
  }
  return true;
}

}  // namespace

TArquivoLido LerArquivoInteiro(const std::string& ACaminho) {
  using TEstado = TArquivoLido::TEstado;
  const std::wstring caminho = Utf16(ACaminho);
  // A folder cannot be opened as a file: Windows would only say "access denied".
  const DWORD atributos = ::GetFileAttributesW(caminho.c_str());
  if (atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {TEstado::Ilegivel, {}, "É uma pasta, não um arquivo"};
  }
  // Shared for writing and deleting: an editor that holds the file open must
  // not make the program think it has no configuration.
  THandle arquivo(::CreateFileW(caminho.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!arquivo.Valid()) {
    const DWORD erro = ::GetLastError();
    if (erro == ERROR_FILE_NOT_FOUND || erro == ERROR_PATH_NOT_FOUND)
      return {TEstado::Ausente, {}, {}};
    return {TEstado::Ilegivel, {}, DescreverErro(erro)};
  }
  if (::GetFileType(arquivo.Get()) != FILE_TYPE_DISK) {
    return {TEstado::Ilegivel, {}, "Não é um arquivo comum"};
  }
  TArquivoLido leitura{TEstado::Lido, {}, {}};
  char bloco[65536];
  for (;;) {
    DWORD lidos = 0;
    if (!::ReadFile(arquivo.Get(), bloco, sizeof bloco, &lidos, nullptr)) {
      return {TEstado::Ilegivel, {}, DescreverErro(::GetLastError())};
    }
    if (lidos == 0) break;
    leitura.Bytes.append(bloco, lidos);
  }
  return leitura;
}

void SubstituirArquivo(const std::string& ACaminho, std::string_view ABytes) {
  static std::atomic<unsigned> contador{0};

  const std::wstring destino = Utf16(ACaminho);
  const std::size_t barra = destino.find_last_of(L"\\/");
  const std::wstring pasta = barra == std::wstring::npos ? L"" : destino.substr(0, barra + 1);
  const std::wstring nome = barra == std::wstring::npos ? destino : destino.substr(barra + 1);

  // Beside the target, so that the move below stays on one volume and is a
  // rename rather than a copy. CREATE_NEW never reuses another writer's file.
  std::wstring caminho_temporario;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int tentativa = 0; tentativa < 100 && handle == INVALID_HANDLE_VALUE; ++tentativa) {
    caminho_temporario = pasta + L"." + nome + L".tmp" + std::to_wstring(::GetCurrentProcessId()) +
                         L"-" + std::to_wstring(contador++);
    handle = ::CreateFileW(caminho_temporario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) throw EIniFileException(ACaminho);
  THandle arquivo(handle);
  TTemporario temporario(caminho_temporario);

  // Raw bytes through WriteFile: no text-mode translation of line ends.
  if (!GravarTudo(arquivo.Get(), ABytes) || !::FlushFileBuffers(arquivo.Get()) ||
      !arquivo.Close() ||
      !::MoveFileExW(temporario.Caminho().c_str(), destino.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw EIniFileException(ACaminho);
  }
  temporario.Manter();
}

}  // namespace spoolhub
