#include "base/log_file.h"

#include <windows.h>

#include "base/erro_sistema.h"
#include "base/handle_win32.h"
#include "base/texto_win32.h"

namespace spoolhub {

struct TArquivoLogRotativo::TSistema {
  std::wstring Arquivo;
  std::unique_ptr<THandle> Handle;
};

namespace {

std::wstring Numerado(const std::wstring& AArquivo, int ANumero) {
  return AArquivo + L"." + std::to_wstring(ANumero);
}

// A link, or a file that also has a name elsewhere: not to be written or read
// as the log.
bool Alheio(const BY_HANDLE_FILE_INFORMATION& AInfo) {
  constexpr DWORD kNaoArquivo = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
  return (AInfo.dwFileAttributes & kNaoArquivo) != 0 || AInfo.nNumberOfLinks != 1;
}

}  // namespace

TArquivoLogRotativo::TArquivoLogRotativo(std::string AArquivo, uint64_t ALimite, int AGuardados)
    : FArquivo(std::move(AArquivo)),
      FLimite(ALimite),
      FGuardados(AGuardados < 1 ? 1 : AGuardados),
      FSistema(std::make_unique<TSistema>()) {
  FSistema->Arquivo = Utf16(FArquivo);
}

TArquivoLogRotativo::~TArquivoLogRotativo() = default;

std::string TArquivoLogRotativo::Problema() const {
  return DescreverErroSistema(static_cast<int>(FErro));
}

bool TArquivoLogRotativo::AbrirUmaVez() {
  FSistema->Handle.reset();
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not what it points to;
  // FILE_APPEND_DATA alone makes every write land at the end.
  auto handle = std::make_unique<THandle>(
      ::CreateFileW(FSistema->Arquivo.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle->Valid()) {
    FErro = ::GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle->Get(), &info)) {
    FErro = ::GetLastError();
    return false;
  }
  if (Alheio(info)) {
    FErro = ERROR_CANT_ACCESS_FILE;
    return false;
  }
  FTamanho = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  FSistema->Handle = std::move(handle);
  return true;
}

bool TArquivoLogRotativo::Abrir() {
  if (AbrirUmaVez()) return true;
  if (FErro != ERROR_CANT_ACCESS_FILE) return false;
  // Something else than a file of our own is in the log's place: it goes
  // aside with the old logs, and a new file takes its name.
  Rotacionar();
  return FSistema->Handle != nullptr;
}

void TArquivoLogRotativo::Rotacionar() {
  const std::wstring& arquivo = FSistema->Arquivo;
  FSistema->Handle.reset();
  ::DeleteFileW(Numerado(arquivo, FGuardados).c_str());
  for (int numero = FGuardados - 1; numero >= 1; --numero) {
    ::MoveFileExW(Numerado(arquivo, numero).c_str(), Numerado(arquivo, numero + 1).c_str(),
                  MOVEFILE_REPLACE_EXISTING);
  }
  const bool movido =
      ::MoveFileExW(arquivo.c_str(), Numerado(arquivo, 1).c_str(), MOVEFILE_REPLACE_EXISTING) ||
      ::GetLastError() == ERROR_FILE_NOT_FOUND;
  const DWORD erro = ::GetLastError();
  if (!AbrirUmaVez()) {
    RotacaoImpedida(Problema(), true);
    return;
  }
  // Not moved (held open elsewhere without sharing deletion): appending goes
  // on, and the next try waits for another limit's worth.
  if (!movido) {
    FTamanho = 0;
    FErro = erro;
    RotacaoImpedida(Problema());
  } else {
    FRotacaoImpedida = false;
  }
}

void TArquivoLogRotativo::Escrever(const std::string& ALinha) {
  if (FSistema->Handle == nullptr && !AbrirUmaVez()) return;
  if (FTamanho > 0 && FTamanho + ALinha.size() > FLimite) {
    Rotacionar();
    if (FSistema->Handle == nullptr) return;
  }
  DWORD gravados = 0;
  if (::WriteFile(FSistema->Handle->Get(), ALinha.data(), static_cast<DWORD>(ALinha.size()),
                  &gravados, nullptr))
    FTamanho += gravados;
}

std::string CaminhoAoLado(const std::string& AArquivo, const std::string& ANome) {
  const size_t barra = AArquivo.find_last_of("\\/");
  if (barra == std::string::npos) return ANome;
  return AArquivo.substr(0, barra + 1) + ANome;
}

std::string LerFinalLog(const std::string& AArquivo, size_t AMaximo, bool& AInicio) {
  AInicio = false;
  THandle handle(::CreateFileW(Utf16(AArquivo).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.Valid()) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.Get(), &info) || Alheio(info) ||
      ::GetFileType(handle.Get()) != FILE_TYPE_DISK)
    return {};
  const uint64_t tamanho = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const uint64_t inicio = tamanho > AMaximo ? tamanho - AMaximo : 0;
  LARGE_INTEGER posicao{};
  posicao.QuadPart = static_cast<LONGLONG>(inicio);
  if (!::SetFilePointerEx(handle.Get(), posicao, nullptr, FILE_BEGIN)) return {};
  std::string bytes(static_cast<size_t>(tamanho - inicio), '\0');
  size_t lidos = 0;
  while (lidos < bytes.size()) {
    DWORD agora = 0;
    if (!::ReadFile(handle.Get(), bytes.data() + lidos, static_cast<DWORD>(bytes.size() - lidos),
                    &agora, nullptr) ||
        agora == 0)
      break;
    lidos += agora;
  }
  bytes.resize(lidos);
  AInicio = inicio == 0;
  return bytes;
}

}  // namespace spoolhub
