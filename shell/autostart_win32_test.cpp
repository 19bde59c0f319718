// The start-at-logon shortcut on Windows, read back through the shell's own
// link object.
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/executable_path.h"
#include "base/texto_win32.h"
#include "shell/autostart.h"
#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

struct TAtalhoLido {
  std::string Alvo, Argumentos, Descricao, PastaTrabalho;
};

TAtalhoLido LerAtalho(const std::string& AArquivo) {
  TAtalhoLido lido;
  IShellLinkW* atalho = nullptr;
  EXPECT_EQ(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&atalho)),
            S_OK);
  if (atalho == nullptr) return lido;
  IPersistFile* arquivo = nullptr;
  if (SUCCEEDED(atalho->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&arquivo)))) {
    EXPECT_EQ(arquivo->Load(Utf16(AArquivo).c_str(), STGM_READ), S_OK);
    wchar_t texto[MAX_PATH * 4];
    // The target from the link's item list, which holds it in UTF-16 (Wine's
    // GetPath answers from the ANSI copy a link also keeps).
    PIDLIST_ABSOLUTE lista = nullptr;
    if (SUCCEEDED(atalho->GetIDList(&lista)) && lista != nullptr) {
      if (::SHGetPathFromIDListW(lista, texto)) lido.Alvo = Utf8(texto);
      ::CoTaskMemFree(lista);
    }
    if (SUCCEEDED(atalho->GetArguments(texto, MAX_PATH * 4)))
      lido.Argumentos = Utf8(texto);
    if (SUCCEEDED(atalho->GetDescription(texto, MAX_PATH * 4))) {
      lido.Descricao = Utf8(texto);
    }
    if (SUCCEEDED(atalho->GetWorkingDirectory(texto, MAX_PATH * 4))) {
      lido.PastaTrabalho = Utf8(texto);
    }
    arquivo->Release();
  }
  atalho->Release();
  return lido;
}

bool Existe(const std::string& ACaminho) {
  return ::GetFileAttributesW(Utf16(ACaminho).c_str()) != INVALID_FILE_ATTRIBUTES;
}

/// A name of the test's own, so that a real Spoolhub.lnk of the person
/// running the tests is never touched, and a second program in a folder whose
/// name needs more than the ANSI code page.
class AtalhoInicializacaoWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    FPastaPrograma = Utf16(FPastaTeste.Caminho()) + L"\\Impress\u00E3o Cozinha \u03A9";
    std::filesystem::create_directories(FPastaPrograma);
    FOutroPrograma = Utf8(FPastaPrograma) + "\\spoolhub.exe";
    ::CloseHandle(::CreateFileW(Utf16(FOutroPrograma).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  void TearDown() override {
    try {
      RemoverAtalhoInicializacao(FNome);
    } catch (const std::exception&) {
    }
    ::CoUninitialize();
  }

  std::string FNome = "Spoolhub teste " + std::to_string(::GetCurrentProcessId());
  teste::TPastaTemporaria FPastaTeste;
  std::wstring FPastaPrograma;
  std::string FOutroPrograma;
};

TEST_F(AtalhoInicializacaoWin32, CreatesReplacesAndRemovesTheShortcut) {
  const std::string arquivo = ArquivoAtalhoInicializacao(FNome);
  EXPECT_EQ(arquivo, PastaInicializacao() + "\\" + FNome + ".lnk");
  wchar_t startup[MAX_PATH];
  ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, SHGFP_TYPE_CURRENT, startup), S_OK);
  EXPECT_EQ(PastaInicializacao(), Utf8(startup));
  ASSERT_FALSE(Existe(arquivo));

  const std::string programa = CaminhoExecutavel();
  CriarAtalhoInicializacao(FNome, programa);
  ASSERT_TRUE(Existe(arquivo));
  TAtalhoLido lido = LerAtalho(arquivo);
  EXPECT_EQ(lido.Alvo, programa);
  EXPECT_EQ(lido.Argumentos, "");
  EXPECT_EQ(lido.Descricao, FNome);
  EXPECT_EQ(lido.PastaTrabalho, PastaExecutavel());

  // Started later from another folder: the shortcut follows the new program.
  CriarAtalhoInicializacao(FNome, FOutroPrograma);
  lido = LerAtalho(arquivo);
  EXPECT_EQ(lido.Alvo, FOutroPrograma);
  EXPECT_EQ(lido.PastaTrabalho, Utf8(FPastaPrograma));
  std::size_t sobras = 0;
  for (const auto& entrada :
       std::filesystem::directory_iterator(Utf16(PastaInicializacao()))) {
    if (entrada.path().filename().wstring().find(L".tmp") != std::wstring::npos) ++sobras;
  }
  EXPECT_EQ(sobras, 0u) << "a temporary file was left in the Startup folder";

  RemoverAtalhoInicializacao(FNome);
  EXPECT_FALSE(Existe(arquivo));
  EXPECT_NO_THROW(RemoverAtalhoInicializacao(FNome));  // nothing there: nothing to do
}

TEST_F(AtalhoInicializacaoWin32, RefusesNamesAndTargetsThatCannotWork) {
  for (const char* nome : {"", "a\\b", "a/b", "c:x", "..", "x?"}) {
    EXPECT_THROW(ArquivoAtalhoInicializacao(nome), std::invalid_argument) << nome;
    EXPECT_THROW(CriarAtalhoInicializacao(nome, CaminhoExecutavel()), std::invalid_argument)
        << nome;
  }
  for (const char* alvo : {"", "spoolhub.exe", "pasta\\spoolhub.exe", "C:spoolhub.exe"}) {
    EXPECT_THROW(CriarAtalhoInicializacao(FNome, alvo), std::invalid_argument) << alvo;
  }
  EXPECT_FALSE(Existe(ArquivoAtalhoInicializacao(FNome)));
}

TEST_F(AtalhoInicializacaoWin32, WorksOnAThreadWithoutCom) {
  // The window's main thread has COM already; a thread without it must work
  // as well and be left as it was.
  std::string erro;
  std::thread([&] {
    try {
      CriarAtalhoInicializacao(FNome, FOutroPrograma);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    // CoInitializeEx succeeding with S_OK means the call left no apartment open.
    const HRESULT depois = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(depois, S_OK);
    if (SUCCEEDED(depois)) ::CoUninitialize();
  }).join();
  EXPECT_EQ(erro, "");
  EXPECT_EQ(LerAtalho(ArquivoAtalhoInicializacao(FNome)).Alvo, FOutroPrograma);
}

}  // namespace
}  // namespace spoolhub
