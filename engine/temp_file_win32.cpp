#include <windows.h>

#include <random>

#include "base/texto_win32.h"
#include "engine/temp_file.h"

namespace spoolhub {
namespace {

/// The value of an environment variable, UTF-8; empty when unset.
std::string Ambiente(const wchar_t* ANome) {
  const DWORD tamanho = ::GetEnvironmentVariableW(ANome, nullptr, 0);
  if (tamanho == 0) return {};
  std::wstring valor(tamanho, L'\0');
  valor.resize(::GetEnvironmentVariableW(ANome, valor.data(), tamanho));
  return Utf8(valor);
}

/// The per-user temporary folder, with its trailing backslash.
std::string PastaTemporaria() {
  wchar_t caminho[MAX_PATH + 1];
  const DWORD tamanho = ::GetTempPathW(MAX_PATH + 1, caminho);
  return tamanho > 0 && tamanho <= MAX_PATH ? Utf8(std::wstring(caminho, tamanho)) : ".\\";
}

/// Creates APasta and the folders above it that are missing. False with the
/// system's code in AErro. A folder that is a link (a reparse point) or not a
/// folder at all is refused: our files go only where we made them.
bool CriarPasta(const std::wstring& APasta, int& AErro) {
  for (size_t i = 0; i <= APasta.size(); ++i) {
    if (i < APasta.size() && APasta[i] != L'\\' && APasta[i] != L'/') continue;
    const std::wstring parte = APasta.substr(0, i);
    // Skip the drive ("C:") and the empty start of "\\server\share".
    if (parte.empty() || parte.back() == L':' || parte.back() == L'\\') continue;
    if (::CreateDirectoryW(parte.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
      continue;
    // The shares and drives above ours refuse creation; only the last
    // folder's failure counts.
    if (i == APasta.size()) {
      AErro = static_cast<int>(::GetLastError());
      return false;
    }
  }
  const DWORD atributos = ::GetFileAttributesW(APasta.c_str());
  if (atributos == INVALID_FILE_ATTRIBUTES) {
    AErro = static_cast<int>(::GetLastError());
    return false;
  }
  if (!(atributos & FILE_ATTRIBUTE_DIRECTORY) || (atributos & FILE_ATTRIBUTE_REPARSE_POINT)) {
    AErro = ERROR_DIRECTORY;
    return false;
  }
  return true;
}

HANDLE Handle(intptr_t AFd) { return reinterpret_cast<HANDLE>(AFd); }

}  // namespace

std::string PastaTrabalhosPadrao() {
  const std::string local = Ambiente(L"LOCALAPPDATA");
  if (!local.empty()) return local + "\\Spoolhub\\trabalhos";
  return PastaTemporaria() + "Spoolhub\\trabalhos";
}

bool ErroDiscoCheio(int AErro) {
  constexpr int ERRO_COTA_EXCEDIDA = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, missing in MinGW
  return AErro == ERROR_DISK_FULL || AErro == ERROR_HANDLE_DISK_FULL ||
         AErro == ERRO_COTA_EXCEDIDA || AErro == ERROR_FILE_TOO_LARGE;
}

bool ErroSemDescritores(int AErro) { return AErro == ERROR_TOO_MANY_OPEN_FILES; }

bool EspacoLivre(const std::string& APasta, uint64_t& ALivre) {
  ULARGE_INTEGER livre{};
  if (!::GetDiskFreeSpaceExW(Utf16(APasta).c_str(), &livre, nullptr, nullptr)) return false;
  ALivre = livre.QuadPart;
  return true;
}

TCriacaoArquivo TArquivoTemporario::Criar(const std::string& APasta) {
  Fechar();
  const std::wstring pasta = Utf16(APasta);
  TCriacaoArquivo resultado;
  if (!CriarPasta(pasta, resultado.Erro)) return resultado;
  thread_local std::mt19937_64 aleatorio{std::random_device{}()};
  for (int tentativa = 0; tentativa < 100; ++tentativa) {
    const std::wstring nome = pasta + L"\\trabalho-" + std::to_wstring(aleatorio()) + L".tmp";
    // No sharing: no other process can open it. Deleted by the system when
    // closed, also when the process dies. Not inherited by child processes.
    const HANDLE h = ::CreateFileW(
        nome.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_FLAG_DELETE_ON_CLOSE,
        nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      FFd = reinterpret_cast<intptr_t>(h);
      return resultado;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  resultado.Erro = static_cast<int>(::GetLastError());
  return resultado;
}

bool TArquivoTemporario::Gravar(const void* ADados, size_t ATamanho, int& AErro) {
  // Ler moves the file pointer: every write goes to the end explicitly.
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(Handle(FFd), zero, nullptr, FILE_END)) {
    AErro = static_cast<int>(::GetLastError());
    return false;
  }
  const auto* p = static_cast<const unsigned char*>(ADados);
  while (ATamanho > 0) {
    const DWORD pedaco = ATamanho > 0x40000000 ? 0x40000000 : static_cast<DWORD>(ATamanho);
    DWORD escritos = 0;
    if (!::WriteFile(Handle(FFd), p, pedaco, &escritos, nullptr)) {
      AErro = static_cast<int>(::GetLastError());
      return false;
    }
    if (escritos == 0) {  // no progress: nothing more fits
      AErro = ERROR_DISK_FULL;
      return false;
    }
    p += escritos;
    ATamanho -= escritos;
  }
  return true;
}

long TArquivoTemporario::Ler(uint64_t AInicio, void* ABuffer, size_t ATamanho, int& AErro) const {
  OVERLAPPED posicao{};
  posicao.Offset = static_cast<DWORD>(AInicio);
  posicao.OffsetHigh = static_cast<DWORD>(AInicio >> 32);
  const DWORD pedido = ATamanho > 0x40000000 ? 0x40000000 : static_cast<DWORD>(ATamanho);
  DWORD lidos = 0;
  if (!::ReadFile(Handle(FFd), ABuffer, pedido, &lidos, &posicao)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    AErro = static_cast<int>(::GetLastError());
    return -1;
  }
  return static_cast<long>(lidos);
}

void TArquivoTemporario::Fechar() {
  if (FFd < 0) return;
  ::CloseHandle(Handle(FFd));
  FFd = -1;
}

}  // namespace spoolhub
