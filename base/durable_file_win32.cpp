#include <windows.h>

#include <atomic>
#include <system_error>

#include "base/durable_file.h"
#include "base/erro_sistema.h"
#include "base/handle_win32.h"
#include "base/texto_win32.h"

namespace spoolhub {

namespace {

[[noreturn]] void Falhar(DWORD AErro, const std::string& ACaminho) {
  LancarErroSistema(static_cast<int>(AErro), "Não foi possível gravar o arquivo " + ACaminho);
}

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

void SubstituirArquivoDuravel(const std::string& ACaminho, std::string_view ABytes) {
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
  if (handle == INVALID_HANDLE_VALUE) Falhar(::GetLastError(), ACaminho);
  THandle arquivo(handle);
  TTemporario temporario(caminho_temporario);

  // Raw bytes through WriteFile: no text-mode translation of line ends.
  if (!GravarTudo(arquivo.Get(), ABytes) || !::FlushFileBuffers(arquivo.Get()) ||
      !arquivo.Close() ||
      !::MoveFileExW(temporario.Caminho().c_str(), destino.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Falhar(::GetLastError(), ACaminho);
  }
  temporario.Manter();
}

// Links are not followed here: the log and other companions stay beside the
// path the program was given.
std::string SeguirLinksConfiaveis(const std::string& ACaminho) { return ACaminho; }

}  // namespace spoolhub
