#include "service/protecao_win32.h"

// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "base/erro_sistema.h"
#include "base/texto_win32.h"

namespace spoolhub {
namespace {

/// Frees what the security functions allocate with LocalAlloc.
struct TLiberarLocal {
  void operator()(void* AMemoria) const { ::LocalFree(AMemoria); }
};
using TMemoriaLocal = std::unique_ptr<void, TLiberarLocal>;

// The accounts a service may trust with its files.
bool Confiavel(PSID ASid) {
  static const TMemoriaLocal instalador = [] {
    PSID sid = nullptr;
    // NT SERVICE\TrustedInstaller, which owns the system's own folders.
    ::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                             &sid);
    return TMemoriaLocal(sid);
  }();
  return ::IsWellKnownSid(ASid, WinLocalSystemSid) ||
         ::IsWellKnownSid(ASid, WinBuiltinAdministratorsSid) ||
         (instalador != nullptr && ::EqualSid(ASid, instalador.get()));
}

// Entries that name no one on the object itself: CREATOR OWNER and CREATOR
// GROUP matter only when inherited, OWNER RIGHTS only for the owner, who is
// weighed on its own.
bool SemEfeitoNoObjeto(PSID ASid) {
  return ::IsWellKnownSid(ASid, WinCreatorOwnerSid) || ::IsWellKnownSid(ASid, WinCreatorGroupSid) ||
         ::IsWellKnownSid(ASid, WinCreatorOwnerRightsSid);
}

ACCESS_MASK EscritasQueImportam(TNivelCaminho ANivel) {
  constexpr ACCESS_MASK sempre = DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
  switch (ANivel) {
    case TNivelCaminho::Arquivo:
      return sempre | GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA;
    case TNivelCaminho::Pasta:
      return sempre | GENERIC_WRITE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
    case TNivelCaminho::Acima:
      break;
  }
  // Adding an entry to a folder further up changes nothing below it.
  return sempre | FILE_DELETE_CHILD;
}

std::string NomeConta(PSID ASid) {
  wchar_t nome[256];
  wchar_t dominio[256];
  DWORD tamanhoNome = 256;
  DWORD tamanhoDominio = 256;
  SID_NAME_USE uso{};
  if (::LookupAccountSidW(nullptr, ASid, nome, &tamanhoNome, dominio, &tamanhoDominio, &uso)) {
    return tamanhoDominio > 0 ? Utf8(dominio) + "\\" + Utf8(nome) : Utf8(nome);
  }
  wchar_t* texto = nullptr;
  if (!::ConvertSidToStringSidW(ASid, &texto)) return "conta desconhecida";
  const TMemoriaLocal liberar(texto);
  return Utf8(texto);
}

std::string Texto(const std::wstring& ACaminho) { return Utf8(ACaminho); }

// The folder that holds ACaminho, or empty at a root ("C:\", "\\server\share").
std::wstring PastaAcima(const std::wstring& ACaminho) {
  std::wstring caminho = ACaminho;
  while (caminho.size() > 1 && caminho.back() == L'\\') caminho.pop_back();
  const std::size_t barra = caminho.rfind(L'\\');
  if (barra == std::wstring::npos) return {};
  std::wstring acima = caminho.substr(0, barra);
  // A drive's root keeps its backslash; the share of a UNC path is its root.
  if (acima.size() == 2 && acima[1] == L':') return acima + L"\\";
  if (acima.rfind(L"\\\\", 0) == 0 && acima.find(L'\\', 2) == acima.rfind(L'\\')) return {};
  if (acima.empty() || acima == L"\\") return {};
  return acima;
}

// Why ACaminho at ANivel is not safe; empty when it is.
std::string ProblemaDe(const std::wstring& ACaminho, TNivelCaminho ANivel) {
  const DWORD atributos = ::GetFileAttributesW(ACaminho.c_str());
  if (atributos == INVALID_FILE_ATTRIBUTES) {
    return "não foi possível ler " + Texto(ACaminho) + ": " +
           DescreverErroSistema(static_cast<int>(::GetLastError()));
  }
  // Its permissions would be the target's, and a link can be moved.
  if ((atributos & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Texto(ACaminho) + " é um link";
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD erro = ::GetNamedSecurityInfoW(ACaminho.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, nullptr, nullptr, &sd);
  if (erro != ERROR_SUCCESS) {
    return "não foi possível ler as permissões de " + Texto(ACaminho) + ": " +
           DescreverErroSistema(static_cast<int>(erro));
  }
  const TMemoriaLocal liberar(sd);
  const std::string conta = QuemPodeAlterar(sd, ANivel);
  if (conta.empty()) return {};
  return Texto(ACaminho) + " pode ser alterado por " + conta;
}

/// Asks for the rights that set an owner other than oneself; those the
/// token lacks are simply not there.
void HabilitarPrivilegios() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  for (const wchar_t* nome : {SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME}) {
    TOKEN_PRIVILEGES privilegio{};
    privilegio.PrivilegeCount = 1;
    privilegio.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (::LookupPrivilegeValueW(nullptr, nome, &privilegio.Privileges[0].Luid))
      ::AdjustTokenPrivileges(token, FALSE, &privilegio, 0, nullptr, nullptr);
  }
  ::CloseHandle(token);
}

/// A security descriptor made from SDDL, or null.
TMemoriaLocal DeSddl(const std::wstring& ASddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(ASddl.c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr))
    return nullptr;
  return TMemoriaLocal(sd);
}

/// Owner and DACL of ASd set on ACaminho, AProtecao saying whether the parent's
/// entries are inherited.
DWORD Aplicar(const std::wstring& ACaminho, PSECURITY_DESCRIPTOR ASd,
              SECURITY_INFORMATION AProtecao) {
  PSID dono = nullptr;
  PACL dacl = nullptr;
  BOOL presente = FALSE;
  BOOL padrao = FALSE;
  ::GetSecurityDescriptorOwner(ASd, &dono, &padrao);
  ::GetSecurityDescriptorDacl(ASd, &presente, &dacl, &padrao);
  SECURITY_INFORMATION partes = DACL_SECURITY_INFORMATION | AProtecao;
  if (dono != nullptr) partes |= OWNER_SECURITY_INFORMATION;
  return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(ACaminho.c_str()), SE_FILE_OBJECT, partes,
                                 dono, nullptr, dacl, nullptr);
}

bool Dentro(const std::wstring& APasta, const std::wstring& ACaminho) {
  if (ACaminho.size() <= APasta.size() + 1 || ACaminho[APasta.size()] != L'\\') return false;
  return ::CompareStringOrdinal(APasta.c_str(), static_cast<int>(APasta.size()), ACaminho.c_str(),
                                static_cast<int>(APasta.size()), TRUE) == CSTR_EQUAL;
}

/// Everything below APasta gets the owner of AHerdar and only the entries it
/// inherits; links are reported, never followed.
std::string RedefinirConteudo(const std::wstring& APasta, PSECURITY_DESCRIPTOR AHerdar) {
  WIN32_FIND_DATAW dados;
  HANDLE busca = ::FindFirstFileExW((APasta + L"\\*").c_str(), FindExInfoBasic, &dados,
                                    FindExSearchNameMatch, nullptr, 0);
  if (busca == INVALID_HANDLE_VALUE) {
    const DWORD erro = ::GetLastError();
    if (erro == ERROR_FILE_NOT_FOUND) return {};
    return "não foi possível listar " + Texto(APasta) + ": " +
           DescreverErroSistema(static_cast<int>(erro));
  }
  std::string problema;
  do {
    const std::wstring nome = dados.cFileName;
    if (nome == L"." || nome == L"..") continue;
    const std::wstring caminho = APasta + L"\\" + nome;
    if ((dados.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      problema = Texto(caminho) + " é um link: remova-o e tente de novo";
      break;
    }
    if (const DWORD erro = Aplicar(caminho, AHerdar, UNPROTECTED_DACL_SECURITY_INFORMATION)) {
      problema = "não foi possível ajustar as permissões de " + Texto(caminho) + ": " +
                 DescreverErroSistema(static_cast<int>(erro));
      break;
    }
    if ((dados.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      problema = RedefinirConteudo(caminho, AHerdar);
      if (!problema.empty()) break;
    }
  } while (::FindNextFileW(busca, &dados));
  ::FindClose(busca);
  return problema;
}

/// APasta as a real folder: made with ASd when missing; a link or a file
/// there is refused.
std::string CriarPasta(const std::wstring& APasta, PSECURITY_DESCRIPTOR ASd, bool& ACriada) {
  ACriada = false;
  SECURITY_ATTRIBUTES atributos{sizeof atributos, ASd, FALSE};
  if (::CreateDirectoryW(APasta.c_str(), &atributos)) {
    ACriada = true;
    return {};
  }
  const DWORD erro = ::GetLastError();
  if (erro != ERROR_ALREADY_EXISTS) {
    return "não foi possível criar " + Texto(APasta) + ": " +
           DescreverErroSistema(static_cast<int>(erro));
  }
  const DWORD existente = ::GetFileAttributesW(APasta.c_str());
  if (existente == INVALID_FILE_ATTRIBUTES || (existente & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return Texto(APasta) + " existe e não é uma pasta";
  if ((existente & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return Texto(APasta) + " é um link: remova-o e tente de novo";
  return {};
}

}  // namespace

std::wstring CaminhoCompleto(const std::wstring& ACaminho) {
  const DWORD tamanho = ::GetFullPathNameW(ACaminho.c_str(), 0, nullptr, nullptr);
  if (tamanho == 0) return ACaminho;
  std::wstring completo(tamanho, L'\0');
  const DWORD escrito = ::GetFullPathNameW(ACaminho.c_str(), tamanho, completo.data(), nullptr);
  if (escrito == 0 || escrito >= tamanho) return ACaminho;
  completo.resize(escrito);
  return completo;
}

std::string QuemPodeAlterar(PSECURITY_DESCRIPTOR ASd, TNivelCaminho ANivel) {
  PSID dono = nullptr;
  BOOL padrao = FALSE;
  // The owner may rewrite the permissions whatever they say.
  if (::GetSecurityDescriptorOwner(ASd, &dono, &padrao) && dono != nullptr && !Confiavel(dono))
    return NomeConta(dono);
  BOOL presente = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(ASd, &presente, &dacl, &padrao) || !presente || dacl == nullptr)
    return "Todos (permissões nulas)";
  const ACCESS_MASK escritas = EscritasQueImportam(ANivel);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entrada = nullptr;
    if (!::GetAce(dacl, i, &entrada)) continue;
    const auto* cabecalho = static_cast<const ACE_HEADER*>(entrada);
    if (cabecalho->AceType != ACCESS_ALLOWED_ACE_TYPE ||
        (cabecalho->AceFlags & INHERIT_ONLY_ACE) != 0)
      continue;
    auto* permitida = static_cast<ACCESS_ALLOWED_ACE*>(entrada);
    PSID sid = &permitida->SidStart;
    if ((permitida->Mask & escritas) == 0 || Confiavel(sid) || SemEfeitoNoObjeto(sid)) continue;
    return NomeConta(sid);
  }
  return {};
}

std::string ProblemaProtecao(const std::wstring& ACaminho) {
  std::wstring caminho = CaminhoCompleto(ACaminho);
  TNivelCaminho nivel = TNivelCaminho::Arquivo;
  // A file yet to be made: its folder is what must be safe.
  if (::GetFileAttributesW(caminho.c_str()) == INVALID_FILE_ATTRIBUTES &&
      ::GetLastError() == ERROR_FILE_NOT_FOUND) {
    caminho = PastaAcima(caminho);
    nivel = TNivelCaminho::Pasta;
  }
  while (!caminho.empty()) {
    std::string problema = ProblemaDe(caminho, nivel);
    if (!problema.empty()) return problema;
    nivel = nivel == TNivelCaminho::Arquivo ? TNivelCaminho::Pasta : TNivelCaminho::Acima;
    caminho = PastaAcima(caminho);
  }
  return {};
}

std::string ProtegerPastasDados(const std::wstring& APastaConfig, const std::wstring& APastaLog,
                                PSID AContaServico) {
  const std::wstring config = CaminhoCompleto(APastaConfig);
  const std::wstring logs = CaminhoCompleto(APastaLog);
  if (!Dentro(config, logs))
    return "a pasta dos logs (" + Texto(logs) + ") deve estar dentro de " + Texto(config);
  wchar_t* conta = nullptr;
  if (AContaServico == nullptr || !::ConvertSidToStringSidW(AContaServico, &conta))
    return "conta do serviço inválida";
  const std::wstring textoConta = conta;
  ::LocalFree(conta);
  HabilitarPrivilegios();

  // SYSTEM and Administrators change, the Users group reads; nothing comes
  // from the folder above (whose users may add files).
  const TMemoriaLocal protegida =
      DeSddl(L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
  // Owner only: the DACL is what is inherited.
  const TMemoriaLocal herdada = DeSddl(L"O:BAD:");
  // Modify (read, write, delete) for the service's files and folders.
  const TMemoriaLocal doServico = DeSddl(L"D:(A;OICI;0x1301bf;;;" + textoConta + L")");
  if (protegida == nullptr || herdada == nullptr || doServico == nullptr)
    return "não foi possível montar as permissões: " +
           DescreverErroSistema(static_cast<int>(::GetLastError()));

  bool criada = false;
  std::string problema = CriarPasta(config, protegida.get(), criada);
  if (!problema.empty()) return problema;
  // Made before this run, perhaps by someone else: taken over.
  if (const DWORD erro = Aplicar(config, protegida.get(), PROTECTED_DACL_SECURITY_INFORMATION)) {
    return "não foi possível ajustar as permissões de " + Texto(config) + ": " +
           DescreverErroSistema(static_cast<int>(erro));
  }
  // The folders down to the logs' are made inheriting what is above them.
  std::vector<std::wstring> faltam;
  for (std::wstring p = logs;
       Dentro(config, p) && ::GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES;
       p = PastaAcima(p))
    faltam.insert(faltam.begin(), p);
  for (const std::wstring& nova : faltam) {
    problema = CriarPasta(nova, nullptr, criada);
    if (!problema.empty()) return problema;
  }
  problema = RedefinirConteudo(config, herdada.get());
  if (!problema.empty()) return problema;
  if (const DWORD erro = Aplicar(logs, doServico.get(), UNPROTECTED_DACL_SECURITY_INFORMATION)) {
    return "não foi possível ajustar as permissões de " + Texto(logs) + ": " +
           DescreverErroSistema(static_cast<int>(erro));
  }
  return {};
}

}  // namespace spoolhub
