#include "ui/win32/instancia_win32.h"

#include <cwchar>
#include <thread>

#include "base/handle_win32.h"
#include "base/texto_win32.h"

namespace spoolhub {
namespace {

constexpr wchar_t PropriedadeChave[] = L"Spoolhub.Configuracao";

// The path as the file system resolves it: the file's final path when it
// exists, else its folder's final path and the name. Two spellings of one file
// (a link, "..", an 8.3 name, another letter case) give one result.
std::wstring CaminhoReal(const std::wstring& AArquivo) {
  auto final = [](const std::wstring& ACaminho) -> std::wstring {
    const THandle h(::CreateFileW(ACaminho.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.Valid()) return {};
    std::wstring caminho(MAX_PATH, L'\0');
    DWORD tamanho =
        ::GetFinalPathNameByHandleW(h.Get(), caminho.data(), static_cast<DWORD>(caminho.size()), 0);
    if (tamanho >= caminho.size()) {
      caminho.resize(tamanho + 1);
      tamanho = ::GetFinalPathNameByHandleW(h.Get(), caminho.data(),
                                            static_cast<DWORD>(caminho.size()), 0);
    }
    caminho.resize(tamanho < caminho.size() ? tamanho : 0);
    return caminho;
  };
  wchar_t completo[4096];
  const DWORD n = ::GetFullPathNameW(AArquivo.c_str(), 4096, completo, nullptr);
  const std::wstring absoluto = n > 0 && n < 4096 ? std::wstring(completo, n) : AArquivo;
  std::wstring real = final(absoluto);
  if (real.empty()) {
    const size_t barra = absoluto.find_last_of(L"\\/");
    if (barra != std::wstring::npos) {
      const std::wstring pasta = final(absoluto.substr(0, barra));
      if (!pasta.empty()) real = pasta + L"\\" + absoluto.substr(barra + 1);
    }
  }
  if (real.empty()) real = absoluto;
  // File names are compared without regard to letter case.
  std::wstring maiusculas(real.size() + 1, L'\0');
  const int m = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, real.c_str(),
                                static_cast<int>(real.size()), maiusculas.data(),
                                static_cast<int>(maiusculas.size()), nullptr, nullptr, 0);
  if (m > 0) maiusculas.resize(static_cast<size_t>(m));
  return m > 0 ? maiusculas : real;
}

// FNV-1a over the UTF-16 units: a short, fixed-size key for the mutex's name
// and for the window's mark.
uint64_t Chave(const std::string& AArquivoConfig) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const wchar_t c : CaminhoReal(Utf16(AArquivoConfig))) {
    hash = (hash ^ static_cast<uint16_t>(c)) * 0x100000001b3ull;
  }
  return hash ? hash : 1;  // a property of 0 reads as "not set"
}

std::wstring NomeDaChave(uint64_t AChave) {
  wchar_t nome[64];
  std::swprintf(nome, 64, L"Local\\Spoolhub-%016llx", static_cast<unsigned long long>(AChave));
  return nome;
}

struct TBusca {
  uint64_t Chave;
  HWND Achada;
};

BOOL CALLBACK BuscarJanela(HWND AJanela, LPARAM ADados) {
  auto* busca = reinterpret_cast<TBusca*>(ADados);
  wchar_t classe[64] = {};
  ::GetClassNameW(AJanela, classe, 64);
  if (std::wcscmp(classe, TInstanciaUnica::CLASSE_JANELA) != 0) return TRUE;
  const auto marca = reinterpret_cast<uintptr_t>(::GetPropW(AJanela, PropriedadeChave));
  if (marca != static_cast<uintptr_t>(busca->Chave)) return TRUE;
  busca->Achada = AJanela;
  return FALSE;
}

}  // namespace

UINT TInstanciaUnica::MensagemMostrar() {
  static const UINT mensagem = ::RegisterWindowMessageW(L"Spoolhub.MostrarJanela");
  return mensagem;
}

std::wstring TInstanciaUnica::NomeMutex(const std::string& AArquivoConfig) {
  return NomeDaChave(Chave(AArquivoConfig));
}

TInstanciaUnica::TInstanciaUnica(const std::string& AArquivoConfig)
    : FChave(Chave(AArquivoConfig)) {
  FMutex = ::CreateMutexW(nullptr, FALSE, NomeDaChave(FChave).c_str());
  FPrimeira = FMutex == nullptr || ::GetLastError() != ERROR_ALREADY_EXISTS;
}

TInstanciaUnica::~TInstanciaUnica() {
  if (FMutex != nullptr) ::CloseHandle(FMutex);
}

void TInstanciaUnica::Anunciar(HWND AJanela) const {
  // Only the low bits on a 32-bit build; a match then still needs the class.
  ::SetPropW(AJanela, PropriedadeChave, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(FChave)));
}

bool TInstanciaUnica::AcordarPrimeira(std::chrono::milliseconds ATempo) const {
  const auto fim = std::chrono::steady_clock::now() + ATempo;
  for (;;) {
    TBusca busca{FChave, nullptr};
    ::EnumWindows(BuscarJanela, reinterpret_cast<LPARAM>(&busca));
    if (busca.Achada != nullptr) {
      DWORD processo = 0;
      ::GetWindowThreadProcessId(busca.Achada, &processo);
      // We were started by the user, so we may hand the foreground on.
      ::AllowSetForegroundWindow(processo);
      return ::PostMessageW(busca.Achada, MensagemMostrar(), 0, 0) != FALSE;
    }
    if (std::chrono::steady_clock::now() >= fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace spoolhub
