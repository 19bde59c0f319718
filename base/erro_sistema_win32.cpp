#include <windows.h>

#include "base/erro_sistema.h"
#include "base/texto_win32.h"

namespace spoolhub {

namespace {

/// The words for the codes a user meets most, Portuguese whatever language
/// Windows speaks; null for the rest, which get Windows' own words.
const char* Palavras(DWORD ACodigo) {
  switch (ACodigo) {
    case ERROR_ACCESS_DENIED:
      return "Permissão negada";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "Arquivo ou pasta não encontrado";
    case ERROR_DIRECTORY:
      return "Não é uma pasta";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "O arquivo já existe";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "O arquivo está em uso por outro programa";
    case ERROR_FILENAME_EXCED_RANGE:
      return "Nome de arquivo longo demais";
    case ERROR_INVALID_NAME:
      return "Nome de arquivo inválido";
    case ERROR_WRITE_PROTECT:
      return "Disco protegido contra gravação";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "Sem espaço em disco";
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED, missing in MinGW
      return "A cota de disco do usuário acabou";
    case ERROR_FILE_TOO_LARGE:
      return "Arquivo grande demais";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Memória insuficiente";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Arquivos abertos demais neste programa";
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
      return "Unidade ou caminho de rede não está disponível";
    case ERROR_INVALID_PARAMETER:
      return "Argumento inválido";
    case ERROR_CANCELLED:
      return "Operação cancelada pelo usuário";
    default:
      return nullptr;
  }
}

}  // namespace

std::string DescreverErroSistema(int ACodigo) {
  const auto codigo = static_cast<DWORD>(ACodigo);
  const char* palavras = Palavras(codigo);
  std::string texto = palavras ? palavras : DescricaoErroWindows(codigo);
  if (texto.empty()) texto = "Erro do sistema";
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // a literal + std::string&& here.
  texto.append(" (").append(std::to_string(codigo)).append(")");
  return texto;
}

}  // namespace spoolhub
