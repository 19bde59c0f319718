#include <windows.h>

#include "base/erro_sistema.h"
#include "base/handle_win32.h"
#include "base/texto_win32.h"
#include "config/read_file.h"

namespace spoolhub {

TArquivoLido LerArquivoInteiro(const std::string& ACaminho, uint64_t AMaximo) {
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
    return {TEstado::Ilegivel, {}, DescreverErroSistema(static_cast<int>(erro))};
  }
  if (::GetFileType(arquivo.Get()) != FILE_TYPE_DISK) {
    return {TEstado::Ilegivel, {}, "Não é um arquivo comum"};
  }
  LARGE_INTEGER tamanho{};
  if (::GetFileSizeEx(arquivo.Get(), &tamanho) && static_cast<uint64_t>(tamanho.QuadPart) > AMaximo)
    return {TEstado::Ilegivel, {}, MotivoGrandeDemais(AMaximo)};
  TArquivoLido leitura{TEstado::Lido, {}, {}};
  char bloco[65536];
  for (;;) {
    DWORD lidos = 0;
    if (!::ReadFile(arquivo.Get(), bloco, sizeof bloco, &lidos, nullptr)) {
      return {TEstado::Ilegivel, {}, DescreverErroSistema(static_cast<int>(::GetLastError()))};
    }
    if (lidos == 0) break;
    leitura.Bytes.append(bloco, lidos);
    if (leitura.Bytes.size() > AMaximo) return {TEstado::Ilegivel, {}, MotivoGrandeDemais(AMaximo)};
  }
  return leitura;
}

}  // namespace spoolhub
