#include <windows.h>

#include "base/texto_win32.h"
#include "config/text_encoding.h"

namespace spoolhub {
namespace {

// Windows tools write and expect CR LF line ends.
std::string WithCrLf(std::string_view AText) {
  std::string out;
  out.reserve(AText.size() + AText.size() / 16);
  for (const char c : AText) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// AText in the ANSI code page, or empty when some character has no place there
// (a best-fit stand-in such as "a" for "ā" would change the name).
std::string EmAnsi(const std::wstring& AText, bool& ACabe) {
  ACabe = true;
  if (AText.empty()) return {};
  const UINT pagina = ::GetACP();
  // UTF-8 as the ANSI code page (a Windows option) holds everything and takes
  // no "used default" flag.
  const bool utf8 = pagina == CP_UTF8;
  const DWORD opcoes = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL substituiu = FALSE;
  BOOL* usado = utf8 ? nullptr : &substituiu;
  const int tamanho = ::WideCharToMultiByte(
      pagina, opcoes, AText.data(), static_cast<int>(AText.size()), nullptr, 0, nullptr, usado);
  if (tamanho <= 0 || substituiu) {
    ACabe = false;
    return {};
  }
  std::string bytes(static_cast<size_t>(tamanho), '\0');
  ::WideCharToMultiByte(pagina, opcoes, AText.data(), static_cast<int>(AText.size()), bytes.data(),
                        tamanho, nullptr, usado);
  ACabe = !substituiu;
  return bytes;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ABytes) {
  if (ABytes.empty()) return {};
  // As the profile functions read it: the system's code page, whatever it is
  // (1250 on Polish settings, 932 on Japanese ones).
  const UINT pagina = ::GetACP();
  const int tamanho =
      ::MultiByteToWideChar(pagina, 0, ABytes.data(), static_cast<int>(ABytes.size()), nullptr, 0);
  if (tamanho <= 0) return Windows1252ToUtf8(ABytes);
  std::wstring largo(static_cast<size_t>(tamanho), L'\0');
  ::MultiByteToWideChar(pagina, 0, ABytes.data(), static_cast<int>(ABytes.size()), largo.data(),
                        tamanho);
  return Utf8(largo);
}

std::string EncodeIniFile(std::string_view AText) {
  const std::string texto = WithCrLf(AText);
  const std::wstring largo = Utf16(texto);
  bool cabe = false;
  std::string ansi = EmAnsi(largo, cabe);
  // Our own reader takes a line that happens to be valid UTF-8 as UTF-8 (and
  // any other in the ANSI code page): only bytes that read back the same are kept.
  if (cabe && DecodeIniBytes(ansi) == texto) return ansi;
  std::string utf16 = "\xFF\xFE";
  utf16.reserve(2 + 2 * largo.size());
  for (const wchar_t c : largo) {
    utf16 += static_cast<char>(c & 0xff);
    utf16 += static_cast<char>((c >> 8) & 0xff);
  }
  return utf16;
}

}  // namespace spoolhub
