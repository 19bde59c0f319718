#pragma once

// Windows only: the program keeps its text in UTF-8 and converts at every
// Win32 call, since narrow calls go through the ANSI code page and lose
// characters such as the "ã" of "Impressão".

#include <windows.h>

#include <string>
#include <string_view>

namespace spoolhub {

/// UTF-8 to UTF-16; invalid sequences become U+FFFD.
inline std::wstring Utf8ParaUtf16(std::string_view ATexto) {
  if (ATexto.empty()) return {};
  const int tamanho =
      ::MultiByteToWideChar(CP_UTF8, 0, ATexto.data(), static_cast<int>(ATexto.size()), nullptr, 0);
  std::wstring largo(static_cast<std::size_t>(tamanho), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, ATexto.data(), static_cast<int>(ATexto.size()), largo.data(),
                        tamanho);
  return largo;
}

/// UTF-16 to UTF-8; lone surrogates become U+FFFD.
inline std::string Utf16ParaUtf8(std::wstring_view ATexto) {
  if (ATexto.empty()) return {};
  const int tamanho = ::WideCharToMultiByte(
      CP_UTF8, 0, ATexto.data(), static_cast<int>(ATexto.size()), nullptr, 0, nullptr, nullptr);
  std::string estreito(static_cast<std::size_t>(tamanho), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, ATexto.data(), static_cast<int>(ATexto.size()), estreito.data(),
                        tamanho, nullptr, nullptr);
  return estreito;
}

/// The system's message for a Win32 error code (in the system's language),
/// without its line end, followed by the code: "Acesso negado. (5)".
inline std::string DescreverErroWin32(DWORD AErro) {
  wchar_t* texto = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, AErro, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::wstring mensagem = n > 0 && texto != nullptr ? std::wstring(texto, n) : std::wstring();
  if (texto != nullptr) ::LocalFree(texto);
  while (!mensagem.empty() &&
         (mensagem.back() == L'\r' || mensagem.back() == L'\n' || mensagem.back() == L' ')) {
    mensagem.pop_back();
  }
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // a literal + std::string&& here.
  std::string texto_final =
      mensagem.empty() ? std::string("erro do sistema") : Utf16ParaUtf8(mensagem);
  texto_final.append(" (").append(std::to_string(AErro)).append(")");
  return texto_final;
}

}  // namespace spoolhub
