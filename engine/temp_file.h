#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace spoolhub {

/// The program's private folder for jobs too large to keep in memory while
/// they arrive, unless TOpcoesEngine names another: /var/tmp/spoolhub-<uid>
/// (on disk, not in memory; on Windows %LOCALAPPDATA%\Spoolhub\trabalhos).
std::string PastaTrabalhosPadrao();

#ifndef _WIN32
// On Windows the default is per user already, in the user's own local
// application data: the window program keeps it.

/// The jobs' folder for a program that runs in a user's session (the window
/// program): $XDG_CACHE_HOME/spoolhub, or ~/.cache/spoolhub where that is
/// not set (on disk, not in memory as $XDG_RUNTIME_DIR is), inside the
/// user's own folder, so that no other user can make it first. Empty when no
/// home folder is known.
std::string PastaTrabalhosDoUsuario();

/// PastaTrabalhosDoUsuario, once the cache folder above it exists (made
/// owner-only when missing); empty, which keeps the default, when the cache
/// folder, or the folder that would hold it, is not the running user's (a
/// home of another user, as with sudo -E) or cannot be made. Called once at
/// start-up by the window program; the service keeps the default (its
/// /var/tmp is private to it under systemd).
std::string PrepararPastaTrabalhosDoUsuario();
#endif

/// What TArquivoTemporario::Criar did.
struct TCriacaoArquivo {
  int Erro = 0;  // 0 when the file was made; else the system's code
  /// When the jobs' folder was the cause (another user's folder, a link or a
  /// file in its place, a folder that cannot be made or closed to others):
  /// what is wrong and what to do, in Portuguese, for the log. Empty
  /// otherwise.
  std::string Recusa;

  bool Criado() const { return Erro == 0; }
};

/// True when AErro, the system's code of a failed write, means that the disk
/// or the allowed file size is full.
bool ErroDiscoCheio(int AErro);

/// True when AErro, the system's code of a failed Criar, means that the
/// process or the system has no descriptor (handle) left for the file.
bool ErroSemDescritores(int AErro);

/// The bytes free to this user on the file system of APasta, in ALivre;
/// false when the system cannot tell.
bool EspacoLivre(const std::string& APasta, uint64_t& ALivre);

/// An unnamed file in the jobs' folder: no other process can open it, and it
/// vanishes when closed, also when the process dies.
class TArquivoTemporario {
 public:
  TArquivoTemporario() = default;
  ~TArquivoTemporario() { Fechar(); }
  TArquivoTemporario(const TArquivoTemporario&) = delete;
  TArquivoTemporario& operator=(const TArquivoTemporario&) = delete;

  /// Creates the file, empty, in the folder APasta; on failure the result
  /// holds the system's code and, for a refused folder, the reason. The
  /// folder is created with owner-only
  /// access when missing; a folder that is a symbolic link, not a directory or
  /// not owned by this user is refused. On POSIX it also makes sure that a
  /// write past the file-size limit fails with EFBIG instead of ending the
  /// program (SIGXFSZ ignored).
  TCriacaoArquivo Criar(const std::string& APasta);

  /// Appends all of ADados; false with the system's code in AErro (ENOSPC,
  /// EDQUOT or EFBIG when the disk is full), after which the file's end is
  /// undefined.
  bool Gravar(const void* ADados, size_t ATamanho, int& AErro);

  /// Reads up to ATamanho bytes from AInicio: the count read, 0 at the end,
  /// -1 with the system's code in AErro.
  long Ler(uint64_t AInicio, void* ABuffer, size_t ATamanho, int& AErro) const;

  /// Closes the file, which frees its space. Idempotent.
  void Fechar();

  bool Aberto() const { return FFd >= 0; }

 private:
  intptr_t FFd = -1;  // a descriptor; on Windows a HANDLE
};

}  // namespace spoolhub
