#include "base/marca_servico.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "base/texto_win32.h"

namespace spoolhub {
namespace {

// One name per file, whatever the spelling of its path: the full path,
// upper-cased, hashed (a mutex name cannot hold backslashes).
std::wstring NomeMarca(const std::string& AArquivoConfig, const wchar_t* AEspaco) {
  const std::wstring caminho = Utf16(AArquivoConfig);
  std::wstring completo(MAX_PATH, L'\0');
  DWORD tamanho = ::GetFullPathNameW(caminho.c_str(), static_cast<DWORD>(completo.size()),
                                     completo.data(), nullptr);
  if (tamanho > completo.size()) {
    completo.resize(tamanho);
    tamanho = ::GetFullPathNameW(caminho.c_str(), tamanho, completo.data(), nullptr);
  }
  completo.resize(tamanho == 0 ? 0 : tamanho);
  if (completo.empty()) completo = caminho;
  ::CharUpperBuffW(completo.data(), static_cast<DWORD>(completo.size()));
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (wchar_t c : completo) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ULL;
  }
  wchar_t hex[17];
  std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return std::wstring(AEspaco) + L"\\Spoolhub-servico-" + hex;
}

}  // namespace

TMarcaServico::TMarcaServico(const std::string& AArquivoConfig) {
  // A service (session 0) marks in the global namespace, which the users'
  // sessions see; run from a console without that right, in its own session.
  for (const wchar_t* espaco : {L"Global", L"Local"}) {
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, NomeMarca(AArquivoConfig, espaco).c_str());
    if (mutex == nullptr) continue;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
      ::CloseHandle(mutex);  // another service marked it first
      return;
    }
    FMutex = mutex;
    return;
  }
}

TMarcaServico::~TMarcaServico() {
  if (FMutex != nullptr) ::CloseHandle(static_cast<HANDLE>(FMutex));
}

bool TMarcaServico::Marcada() const { return FMutex != nullptr; }

bool TMarcaServico::Presente(const std::string& AArquivoConfig) {
  for (const wchar_t* espaco : {L"Global", L"Local"}) {
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, NomeMarca(AArquivoConfig, espaco).c_str());
    if (mutex != nullptr) {
      ::CloseHandle(mutex);
      return true;
    }
    // A service's mutex may refuse a user access: it is there all the same.
    if (::GetLastError() == ERROR_ACCESS_DENIED) return true;
  }
  return false;
}

}  // namespace spoolhub
