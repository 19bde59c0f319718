#include "service/log_file_win32.h"

#include <windows.h>

#include "base/handle_win32.h"
#include "base/texto_win32.h"

namespace spoolhub {

namespace {

std::wstring Numerado(const std::wstring& AArquivo, int ANumero) {
  return AArquivo + L"." + std::to_wstring(ANumero);
}

}  // namespace

TArquivoLogRotativo::TArquivoLogRotativo(std::string AArquivo, uint64_t ALimite, int AGuardados)
    : FArquivo(Utf16(AArquivo)), FLimite(ALimite), FGuardados(AGuardados < 1 ? 1 : AGuardados) {}

TArquivoLogRotativo::~TArquivoLogRotativo() = default;

bool TArquivoLogRotativo::AbrirUmaVez() {
  FHandle.reset();
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not what it points to;
  // FILE_APPEND_DATA alone makes every write land at the end.
  auto handle = std::make_unique<THandle>(
      ::CreateFileW(FArquivo.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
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
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks != 1) {
    FErro = ERROR_CANT_ACCESS_FILE;
    return false;
  }
  FTamanho = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  FHandle = std::move(handle);
  return true;
}

bool TArquivoLogRotativo::Abrir() {
  if (AbrirUmaVez()) return true;
  if (FErro != ERROR_CANT_ACCESS_FILE) return false;
  // Something else than a file of our own is in the log's place: it goes
  // aside with the old logs, and a new file takes its name.
  Rotacionar();
  return FHandle != nullptr;
}

void TArquivoLogRotativo::Rotacionar() {
  FHandle.reset();
  ::DeleteFileW(Numerado(FArquivo, FGuardados).c_str());
  for (int numero = FGuardados - 1; numero >= 1; --numero) {
    ::MoveFileExW(Numerado(FArquivo, numero).c_str(), Numerado(FArquivo, numero + 1).c_str(),
                  MOVEFILE_REPLACE_EXISTING);
  }
  const bool movido =
      ::MoveFileExW(FArquivo.c_str(), Numerado(FArquivo, 1).c_str(), MOVEFILE_REPLACE_EXISTING) ||
      ::GetLastError() == ERROR_FILE_NOT_FOUND;
  if (!AbrirUmaVez()) return;
  // Not moved (held open elsewhere without sharing deletion): appending goes
  // on, and the next try waits for another limit's worth.
  if (!movido) FTamanho = 0;
}

void TArquivoLogRotativo::Escrever(const std::string& ALinha) {
  if (FHandle == nullptr && !AbrirUmaVez()) return;
  if (FTamanho > 0 && FTamanho + ALinha.size() > FLimite) {
    Rotacionar();
    if (FHandle == nullptr) return;
  }
  DWORD gravados = 0;
  if (::WriteFile(FHandle->Get(), ALinha.data(), static_cast<DWORD>(ALinha.size()), &gravados,
                  nullptr))
    FTamanho += gravados;
}

}  // namespace spoolhub
