#pragma once

// Who may change the files a Windows service runs and reads. A service runs
// with more rights than the users of the machine: its exe, its configuration
// and every folder above them must be changeable only by SYSTEM, the
// Administrators group and TrustedInstaller, or a user can make the service
// run code of their own.

#include <windows.h>

#include <string>

namespace spoolhub {

/// What an object is to the file it leads to; each level has its own writes
/// that matter.
enum class TNivelCaminho {
  Arquivo,  ///< the file itself: writing, deleting or re-permissioning it
  Pasta,    ///< the file's folder: also adding a file (a DLL beside the exe)
  Acima,    ///< a folder further up: renaming or replacing what lies below
};

/// ACaminho made whole (GetFullPathNameW); as given when that fails. The
/// service starts in the system folder, so a relative path given to it is
/// made whole against the folder it was given in.
std::wstring CaminhoCompleto(const std::wstring& ACaminho);

/// The first account, other than SYSTEM, Administrators and TrustedInstaller,
/// that ASd lets change an object at ANivel: its owner (who may always
/// rewrite the permissions), or the account of an allow entry that applies to
/// the object and grants a write that matters there. As "DOMÍNIO\nome" when
/// the system knows it, else the SID's text; "Todos (permissões nulas)" for a
/// null DACL; empty when no one else can. Deny entries are not weighed (a
/// doubtful case is refused).
std::string QuemPodeAlterar(PSECURITY_DESCRIPTOR ASd, TNivelCaminho ANivel);

/// Checks ACaminho (a whole path; the file may be missing, then its folder
/// must exist) and every folder above it, up to the drive's root. Returns why
/// it is not safe for a service, in Portuguese, naming the place and the
/// account ("<caminho> pode ser alterado por <conta>"); empty when it is.
/// A path whose permissions cannot be read is not safe.
std::string ProblemaProtecao(const std::wstring& ACaminho);

/// Makes the folders of a service's data safe: APastaConfig (created when
/// missing) gets Administrators as owner and only SYSTEM and Administrators
/// with write access, the Users group reading; whatever lies inside it gets
/// the same owner and inherits those permissions alone; APastaLog (inside
/// APastaConfig, created when missing) also lets the account AContaServico
/// change its files. A link (reparse point) found anywhere is not followed:
/// the call fails and says where. Needs administrator rights. Returns the
/// problem in Portuguese, empty on success.
std::string ProtegerPastasDados(const std::wstring& APastaConfig, const std::wstring& APastaLog,
                                PSID AContaServico);

}  // namespace spoolhub
