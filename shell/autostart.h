#pragma once

#include <string>

namespace spoolhub {

/// The name under which the program places its start-at-login entry.
inline constexpr const char* kNomeAtalhoInicializacao = "Spoolhub";

/// Folder the desktop reads start-at-login entries from:
/// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when XDG_CONFIG_HOME is
/// unset, empty or not an absolute path. Throws std::runtime_error when no home
/// folder is known either.
std::string PastaInicializacao();

/// The entry file for ANome: PastaInicializacao()/ANome.desktop.
std::string ArquivoAtalhoInicializacao(const std::string& ANome);

/// Places the start-at-login entry ANome.desktop that starts the program at
/// the absolute path AAlvo with no arguments (Type=Application, Name=ANome).
/// Creates the folder (mode 0700) when missing and replaces an existing entry
/// atomically, so the desktop never sees a half-written file.
/// Throws std::invalid_argument for an empty or slash-holding ANome or a
/// relative AAlvo, and std::system_error when the folder or file cannot be
/// written (nothing is left behind then).
void CriarAtalhoInicializacao(const std::string& ANome, const std::string& AAlvo);

/// Deletes the entry ANome.desktop if it exists. Throws std::system_error
/// when an existing entry cannot be deleted.
void RemoverAtalhoInicializacao(const std::string& ANome);

}  // namespace spoolhub
