/*
 * Table-driven and on-disk tests of the service path checks. The first test builds security
 * descriptors from SDDL strings and compares what QuemPodeAlterar names with the name Conta gives
 * for the expected SID. The ProtecaoEmDisco fixture gives each test a fresh folder under the
 * user's temp path and deletes it afterwards. ProblemaProtecao and ProtegerPastasDados run against
 * real files made in that folder.
 */
#include "service/protecao_win32.h"

#include <gtest/gtest.h>
// After windows.h, which they need.
#include <sddl.h>

#include <fstream>
#include <string>

#include "base/texto_win32.h"

namespace spoolhub {
namespace {

// Used as owner and in allow entries of the first two cases, whose expected result is empty, so
// these entries must not be reported.
constexpr const wchar_t* kInstalador =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// The account name the check gives for a SID in SDDL form ("BU", "S-1-...").
std::string Conta(const std::wstring& ASid) {
  PSID sid = nullptr;
  // The returned text can never equal a real result, so a mistyped SID in a case fails the
  // comparison instead of passing.
  if (!::ConvertStringSidToSidW(ASid.c_str(), &sid)) return "SID inválido";
  wchar_t nome[256];
  wchar_t dominio[256];
  DWORD tamanhoNome = 256;
  DWORD tamanhoDominio = 256;
  SID_NAME_USE uso{};
  std::string conta;
  // Gives the same "DOMAIN\name" form the header promises, or the bare name when the lookup
  // returns an empty domain. When the lookup fails it falls back to the SID text, so expected and
  // actual agree on machines where the account is unknown.
  if (::LookupAccountSidW(nullptr, sid, nome, &tamanhoNome, dominio, &tamanhoDominio, &uso)) {
    conta = tamanhoDominio > 0 ? Utf8(dominio) + "\\" + Utf8(nome) : Utf8(nome);
  } else {
    wchar_t* texto = nullptr;
    ::ConvertSidToStringSidW(sid, &texto);
    conta = Utf8(texto);
    ::LocalFree(texto);
  }
  ::LocalFree(sid);
  return conta;
}

// One row: a descriptor in SDDL, the level it is judged at, and the account expected.
struct TCaso {
  const char* Nome;
  std::wstring Sddl;
  TNivelCaminho Nivel;
  std::wstring Quem;  // SID of the account named; empty: no one
};

TEST(Protecao, WhoMayChangeAnObjectByItsPermissions) {
  const std::wstring ti = kInstalador;
  const TCaso casos[] = {
      // Windows' own folders, as a clean install has them.
      {"Program Files",
       L"O:" + ti + L"D:PAI(A;;FA;;;" + ti + L")(A;CIIO;GA;;;" + ti +
           L")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)"
           L"(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)",
       TNivelCaminho::Pasta, L""},
      {"C:\\ further up (users may add folders to it)",
       L"O:" + ti +
           L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)"
           L"(A;;LC;;;AU)",
       TNivelCaminho::Acima, L""},
      {"C:\\ as the exe's folder",
       L"O:" + ti +
           L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)"
           L"(A;;LC;;;AU)",
       TNivelCaminho::Pasta, L"AU"},
      // A folder made under ProgramData inherits the users' right to add files.
      {"folder under ProgramData",
       L"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)"
       L"(A;CIID;DCLCRPCR;;;BU)",
       TNivelCaminho::Pasta, L"BU"},
      {"the same further up", L"O:BAD:AI(A;OICIID;FA;;;SY)(A;CIID;DCLCRPCR;;;BU)",
       TNivelCaminho::Acima, L""},
      {"a user's own folder", L"O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
       TNivelCaminho::Acima, L"S-1-5-21-1-2-3-1001"},
      // What Wine makes of a Unix folder such as /tmp (mode 1777).
      {"Wine's /tmp",
       L"O:S-1-5-21-0-0-0-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)"
       L"(A;OICI;0x1301ff;;;WD)",
       TNivelCaminho::Acima, L"S-1-5-21-0-0-0-1000"},
      {"everyone may delete below", L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;0x1301ff;;;WD)",
       TNivelCaminho::Acima, L"WD"},
      {"no DACL: everyone", L"O:BA", TNivelCaminho::Arquivo, L"null"},
      {"inherit-only entries do not apply", L"O:SYD:(A;OICIIO;GA;;;BU)", TNivelCaminho::Arquivo,
       L""},
      {"CREATOR OWNER applies only when inherited", L"O:SYD:(A;;FA;;;CO)", TNivelCaminho::Pasta,
       L""},
      {"generic write on a file", L"O:SYD:(A;;GW;;;BU)", TNivelCaminho::Arquivo, L"BU"},
      {"generic write further up", L"O:SYD:(A;;GW;;;BU)", TNivelCaminho::Acima, L""},
      {"appending to the exe", L"O:BAD:(A;;FRFX;;;BU)(A;;0x4;;;IU)", TNivelCaminho::Arquivo, L"IU"},
      {"re-permissioning", L"O:BAD:(A;;WD;;;BU)", TNivelCaminho::Acima, L"BU"},
      {"a deny entry is not weighed", L"O:BAD:(D;;FA;;;BU)(A;;FA;;;BU)", TNivelCaminho::Arquivo,
       L"BU"},
  };
  for (const TCaso& caso : casos) {
    // Labels any failure below with the case's name, since all cases share one test.
    SCOPED_TRACE(caso.Nome);
    PSECURITY_DESCRIPTOR sd = nullptr;
    // ASSERT ends the whole test at the first SDDL that does not parse, reporting the Windows
    // error code.
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        caso.Sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        << ::GetLastError();
    const std::string quem = QuemPodeAlterar(sd, caso.Nivel);
    ::LocalFree(sd);
    // "null" is a marker, not a SID: it is used by the case whose SDDL has no "D:" part, which
    // must give the null-DACL text.
    if (caso.Quem.empty())
      EXPECT_EQ(quem, "");
    else if (caso.Quem == L"null")
      EXPECT_EQ(quem, "Todos (permissões nulas)");
    else
      EXPECT_EQ(quem, Conta(caso.Quem));
  }
}

class ProtecaoEmDisco : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    // The process id in the name keeps parallel test processes apart. A folder left by an earlier
    // run with the same id makes CreateDirectoryW fail, so SetUp fails.
    FPasta = std::wstring(temp) + L"spoolhub-protecao-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryW(FPasta.c_str(), nullptr));
  }
  void TearDown() override { Remover(FPasta); }

  // Depth-first: a folder's contents go before the folder itself. Failures are ignored, so a
  // locked file only leaves the folder behind.
  static void Remover(const std::wstring& ACaminho) {
    WIN32_FIND_DATAW dados;
    HANDLE busca = ::FindFirstFileW((ACaminho + L"\\*").c_str(), &dados);
    if (busca != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring nome = dados.cFileName;
        if (nome == L"." || nome == L"..") continue;
        const std::wstring caminho = ACaminho + L"\\" + nome;
        if ((dados.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
          Remover(caminho);
        else
          ::DeleteFileW(caminho.c_str());
      } while (::FindNextFileW(busca, &dados));
      ::FindClose(busca);
    }
    ::RemoveDirectoryW(ACaminho.c_str());
  }

  // Writes a one-byte file. The file is closed when the temporary stream is destroyed, at the end
  // of the statement.
  static void Criar(const std::wstring& AArquivo) { std::ofstream(AArquivo.c_str()) << "x"; }

  // Returns a pointer into the caller's array, or nullptr if the SID could not be made. The array
  // must therefore outlive every use of the result.
  static PSID ServicoLocal(BYTE (&ASid)[SECURITY_MAX_SID_SIZE]) {
    DWORD tamanho = sizeof ASid;
    return ::CreateWellKnownSid(WinLocalServiceSid, nullptr, ASid, &tamanho) ? ASid : nullptr;
  }

  std::wstring FPasta;
};

// In a user's temporary folder nothing is safe for a service: the file, or
// for a file yet to be made its folder, is named with the account.
TEST_F(ProtecaoEmDisco, AUsersTemporaryFolderIsRefusedNamingThePlace) {
  const std::wstring exe = FPasta + L"\\spoolhub-service.exe";
  Criar(exe);
  struct {
    std::wstring Caminho;
    std::wstring Nomeado;
  } casos[] = {{exe, exe}, {FPasta + L"\\nao-existe.ini", FPasta}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(Utf8(caso.Caminho));
    const std::string problema = ProblemaProtecao(caso.Caminho);
    // rfind at position 0 returning 0 means the message starts with that text; the account part is
    // not compared.
    EXPECT_EQ(problema.rfind(Utf8(caso.Nomeado) + " pode ser alterado por ", 0), 0u) << problema;
  }
  const std::string semPasta = ProblemaProtecao(FPasta + L"\\falta\\spoolhub.ini");
  // With the folder missing too, the path cannot be read, and the message names the missing
  // folder.
  EXPECT_EQ(semPasta.rfind("não foi possível ler " + Utf8(FPasta) + "\\falta", 0), 0u) << semPasta;
}

TEST_F(ProtecaoEmDisco, DataFoldersAreMadeAndTakenOver) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  const std::wstring dados = FPasta + L"\\Spoolhub";
  const std::wstring logs = dados + L"\\Logs";
  // Made when missing, down to the logs' folder.
  EXPECT_EQ(ProtegerPastasDados(dados, logs, ServicoLocal(sid)), "");
  EXPECT_NE(::GetFileAttributesW(logs.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // Run again (a repair, an upgrade) over what was left there.
  Criar(dados + L"\\spoolhub.ini");
  Criar(logs + L"\\spoolhub-service.log");
  // The second run must succeed with files already inside and must leave them in place.
  EXPECT_EQ(ProtegerPastasDados(dados, logs, ServicoLocal(sid)), "");
  EXPECT_NE(::GetFileAttributesW((dados + L"\\spoolhub.ini").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ProtecaoEmDisco, DataFoldersRefuseWhatTheyCannotMakeSafe) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  const std::wstring dados = FPasta + L"\\Spoolhub";
  EXPECT_EQ(ProtegerPastasDados(dados, FPasta + L"\\Logs", ServicoLocal(sid)),
            "a pasta dos logs (" + Utf8(FPasta) + "\\Logs) deve estar dentro de " + Utf8(dados));
  // A file now takes the name of the data folder, so the next call meets something that exists but
  // is not a folder.
  Criar(dados);
  EXPECT_EQ(ProtegerPastasDados(dados, dados + L"\\Logs", ServicoLocal(sid)),
            Utf8(dados) + " existe e não é uma pasta");
  // A null account is refused with its own message.
  EXPECT_EQ(ProtegerPastasDados(FPasta, FPasta + L"\\Logs", nullptr), "conta do serviço inválida");
}

}  // namespace
}  // namespace spoolhub
