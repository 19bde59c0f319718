#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace spoolhub {

/// One window program per configuration file in a Windows session: the first
/// start takes a mutex named for the file's real path (links, letter case and
/// short names resolved), and marks its main window with the same key; a
/// second start finds that window and asks it to come forward, then ends.
/// A program of another folder, or of another user's session, is not touched.
class TInstanciaUnica {
 public:
  /// The window class of the main window, by which a later start finds it.
  static constexpr wchar_t CLASSE_JANELA[] = L"SpoolhubPrincipal";

  /// Message the second start posts to the first one's window: show yourself
  /// (even if hidden) and come to the front.
  static UINT MensagemMostrar();

  /// Takes (or finds taken) the mutex for AArquivoConfig (UTF-8 path).
  explicit TInstanciaUnica(const std::string& AArquivoConfig);
  ~TInstanciaUnica();
  TInstanciaUnica(const TInstanciaUnica&) = delete;
  TInstanciaUnica& operator=(const TInstanciaUnica&) = delete;

  /// True for the start that holds the mutex (also when no mutex could be
  /// made at all: better two programs than none).
  bool Primeira() const { return FPrimeira; }

  /// Marks AJanela as the window a later start must wake.
  void Anunciar(HWND AJanela) const;

  /// For a start that is not the first: lets the first program take the
  /// foreground and posts it MensagemMostrar, waiting up to ATempo for its
  /// window to exist (it may still be starting). False when none was found.
  bool AcordarPrimeira(std::chrono::milliseconds ATempo) const;

  /// The session-local mutex name for AArquivoConfig: "Local\Spoolhub-" and a
  /// hash of the upper-cased real path.
  static std::wstring NomeMutex(const std::string& AArquivoConfig);

 private:
  uint64_t FChave;
  HANDLE FMutex = nullptr;
  bool FPrimeira = true;
};

}  // namespace spoolhub
