/*
 * Converts between the program's UTF-8 and the UTF-16 that Win32 calls take, and turns a Win32
 * error code into UTF-8 text. Each conversion calls the system twice: once to learn the length,
 * then again to fill a string of exactly that size.
 */
#include "base/texto_win32.h"

#include <windows.h>

namespace spoolhub {

std::wstring Utf16(std::string_view AUtf8) {
  if (AUtf8.empty()) return {};
  const int tamanho =
      ::MultiByteToWideChar(CP_UTF8, 0, AUtf8.data(), static_cast<int>(AUtf8.size()), nullptr, 0);
  // The length was given explicitly, so the count holds no terminating null and the string needs
  // no trimming.
  std::wstring saida(static_cast<size_t>(tamanho), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, AUtf8.data(), static_cast<int>(AUtf8.size()), saida.data(),
                        tamanho);
  return saida;
}

std::string Utf8(std::wstring_view AUtf16) {
  if (AUtf16.empty()) return {};
  const int tamanho = ::WideCharToMultiByte(
      CP_UTF8, 0, AUtf16.data(), static_cast<int>(AUtf16.size()), nullptr, 0, nullptr, nullptr);
  std::string saida(static_cast<size_t>(tamanho), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, AUtf16.data(), static_cast<int>(AUtf16.size()), saida.data(),
                        tamanho, nullptr, nullptr);
  return saida;
}

std::string DescricaoErroWindows(unsigned long ACodigo) {
  wchar_t* texto = nullptr;
  const DWORD tamanho = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, ACodigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  // When FormatMessageW fails it returns zero and texto stays null, so the description is empty.
  std::wstring descricao(texto ? texto : L"", tamanho);
  if (texto) ::LocalFree(texto);
  // Strips the trailing line break, spaces and periods: "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!descricao.empty() && (descricao.back() == L'\n' || descricao.back() == L'\r' ||
                                descricao.back() == L' ' || descricao.back() == L'.'))
    descricao.pop_back();
  return Utf8(descricao);
}

}  // namespace spoolhub
