#pragma once

// Replacing a file so that a crash or a full disk never leaves half of it:
// one implementation per platform (durable_file_posix.cpp,
// durable_file_win32.cpp). Paths are UTF-8.

#include <stdexcept>
#include <string>
#include <string_view>

namespace spoolhub {

/// A save refused on purpose, before anything was written: the path leads
/// through a symbolic link that someone other than root or the running user
/// could have made or changed, so following it could replace another user's
/// file. Motivo() says in Portuguese which link and what to do.
class EGravacaoRecusada : public std::runtime_error {
 public:
  EGravacaoRecusada(const std::string& ACaminho, const std::string& AMotivo)
      : std::runtime_error("Não foi possível gravar o arquivo " + ACaminho + ": " + AMotivo),
        FMotivo(AMotivo) {}
  const std::string& Motivo() const { return FMotivo; }

 private:
  std::string FMotivo;
};

/// Puts ABytes in place of the file at ACaminho in one step: a new hidden file
/// beside it ("." + name + ".tmp…") is written, flushed to disk and renamed
/// over it, so the path holds either the old or the new contents, never a
/// part. On POSIX systems a file that existed keeps its permission bits (read,
/// write and execute; never set-id bits); on Windows the new file takes the
/// folder's inherited access rights, as any new file there would.
///
/// On POSIX systems a symbolic link at ACaminho is kept and the file it leads
/// to replaced (the new file is made beside that file, never through a link),
/// but only when every link on the way, and the folder that holds it, belongs
/// to root or to the running user and the folder is writable by nobody else
/// (no write bit for group or others): such a link was made by someone the
/// running user trusts anyway, as the packaged /opt/spoolhub/spoolhub.ini is.
/// Any other link raises EGravacaoRecusada and nothing is written.
///
/// Throws std::system_error with the system's code on any other failure,
/// leaving the old file and no temporary file behind.
void SubstituirArquivoDuravel(const std::string& ACaminho, std::string_view ABytes);

/// Where a save of ACaminho would write: on POSIX systems the chain of
/// symbolic links at ACaminho followed as SubstituirArquivoDuravel follows it,
/// stopping at the first link that someone other than root or the running
/// user could have made (which the save refuses) and at anything that cannot
/// be read; that link's own path is then the answer. ACaminho itself
/// elsewhere, and when it is no link.
std::string SeguirLinksConfiaveis(const std::string& ACaminho);

}  // namespace spoolhub
