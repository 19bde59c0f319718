// The configuration file on Windows: UTF-16 paths at every system call, a
// save that replaces an existing file, and a file the Windows profile
// functions read with the same names (ANSI code page or UTF-16).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/executable_path.h"
#include "base/texto_win32.h"
#include "config/config_manager.h"
#include "config/ini_file.h"
#include "config/read_file.h"
#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

/// A fresh folder with accents and blanks in its name, inside a test folder
/// that is removed with everything in it.
class TPastaImpressao {
 public:
  TPastaImpressao() : FPasta(Utf16(FRaiz.Caminho()) + L"\\Impress\u00E3o Cozinha") {
    if (!::CreateDirectoryW(FPasta.c_str(), nullptr)) throw std::runtime_error("CreateDirectoryW");
  }

  std::string Caminho(const std::string& ANome) const {
    return Utf8(FPasta) + "\\" + ANome;
  }
  std::size_t Quantos() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(FPasta)) ++n;
    return n;
  }

 private:
  teste::TPastaTemporaria FRaiz;
  std::wstring FPasta;
};

TEST(ArquivoConfiguracaoWin32, SaveAndLoadRoundTripInAFolderWithAccentsAndBlanks) {
  TPastaImpressao pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  ASSERT_NE(arquivo.find("Impress\xC3\xA3o Cozinha\\spoolhub.ini"), std::string::npos);

  // The second save goes over the file the first one left, as every save
  // after the first does.
  for (const char* nome : {"Cozinha Ção", "Balcão – 2º andar"}) {
    TConfigManager config(arquivo);
    config.SetIniciarServicos(true);
    config.AdicionarImpressora(
        std::make_unique<TPrinterConfig>(9100, nome, "Pedidos\r\nnovos", true));
    config.AdicionarImpressora(
        std::make_unique<TPrinterConfig>(9101, "Bar", " com brancos ", false));
    config.Salvar();

    TConfigManager relido(arquivo);
    relido.Carregar();
    ASSERT_EQ(relido.EstadoArquivo(), TEstadoArquivo::Lido) << nome;
    EXPECT_TRUE(relido.IniciarServicos());
    ASSERT_EQ(relido.ListaImpressoras().size(), 2u);
    EXPECT_EQ(relido.ListaImpressoras()[0]->NomeImpressora(), nome);
    EXPECT_EQ(relido.ListaImpressoras()[0]->Descricao(), "Pedidos novos");
    EXPECT_EQ(relido.ListaImpressoras()[1]->Descricao(), " com brancos ");
    EXPECT_FALSE(relido.ListaImpressoras()[1]->Ativo());
    EXPECT_EQ(pasta.Quantos(), 1u) << "a temporary file was left beside the configuration";
  }
}

std::wstring LidoPeloPerfil(const std::string& AArquivo, const wchar_t* ASecao,
                            const wchar_t* AChave) {
  wchar_t valor[2048] = {};
  ::GetPrivateProfileStringW(ASecao, AChave, L"?", valor, 2048, Utf16(AArquivo).c_str());
  return valor;
}

// A file that Windows tools wrote in the ANSI code page (Windows-1252 here)
// comes back from a save in that code page with CR LF, byte for byte what the
// profile functions would write, and they read the same names from it.
TEST(ArquivoConfiguracaoWin32, ASaveKeepsAnAnsiFileAnsiWithCrLf) {
  ASSERT_EQ(::GetACP(), 1252u) << "this test expects the ANSI code page Windows-1252";
  TPastaImpressao pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  const std::string ansi =
      "[Geral]\r\nIniciarWindows=0\r\nIniciarServicos=1\r\nAnunciarRede=1\r\n\r\n"
      "[Impressora_0]\r\nPorta=9100\r\nNomeImpressora=Impress\xE3o Balc\xE3o\r\n"
      "Descricao=Cozinha \x96 P\xE3o de A\xE7\xFA"
      "car \x80\r\nAtivo=1\r\n";
  { std::ofstream(std::filesystem::path(Utf16(arquivo)), std::ios::binary) << ansi; }
  TConfigManager config(arquivo);
  config.Carregar();
  ASSERT_EQ(config.ListaImpressoras().size(), 1u);
  EXPECT_EQ(config.ListaImpressoras()[0]->NomeImpressora(), "Impressão Balcão");
  config.Salvar();
  EXPECT_EQ(LerArquivoInteiro(arquivo).Bytes, ansi);
  EXPECT_EQ(LidoPeloPerfil(arquivo, L"Impressora_0", L"NomeImpressora"),
            L"Impress\u00E3o Balc\u00E3o");
  EXPECT_EQ(LidoPeloPerfil(arquivo, L"Impressora_0", L"Descricao"),
            L"Cozinha \u2013 P\u00E3o de A\u00E7\u00FAcar \u20AC");
}

// A name the ANSI code page cannot hold, or whose ANSI bytes would read back
// as other letters, makes the file UTF-16LE with a byte-order mark: the
// program and the profile functions both get the name back, and once no such
// name is left the next save is ANSI again.
TEST(ArquivoConfiguracaoWin32, ANameOutsideTheAnsiCodePageSurvivesASaveAndALoad) {
  ASSERT_EQ(::GetACP(), 1252u) << "this test expects the ANSI code page Windows-1252";
  TPastaImpressao pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  const struct {
    const char* Nome;
    const wchar_t* Largo;
  } casos[] = {
      {"Łódź Cozinha", L"\u0141\u00F3d\u017A Cozinha"},
      {"東京 Balcão", L"\u6771\u4EAC Balc\u00E3o"},
      {"Caixa 𝄞", L"Caixa \U0001D11E"},
      // Windows-1252 bytes C3 A7, which are also the UTF-8 of "ç".
      {"Ã§", L"\u00C3\u00A7"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    {
      TConfigManager config(arquivo);
      config.AdicionarImpressora(std::make_unique<TPrinterConfig>(9100, caso.Nome, "Açaí", true));
      config.Salvar();
    }
    const std::string bytes = LerArquivoInteiro(arquivo).Bytes;
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(LidoPeloPerfil(arquivo, L"Impressora_0", L"NomeImpressora"), caso.Largo);
    EXPECT_EQ(LidoPeloPerfil(arquivo, L"Impressora_0", L"Descricao"), L"A\u00E7a\u00ED");
    TConfigManager relido(arquivo);
    relido.Carregar();
    ASSERT_EQ(relido.ListaImpressoras().size(), 1u);
    EXPECT_EQ(relido.ListaImpressoras()[0]->NomeImpressora(), caso.Nome);
    EXPECT_EQ(relido.ListaImpressoras()[0]->Descricao(), "Açaí");

    relido.ListaImpressoras()[0]->SetNomeImpressora("Balcão");
    relido.Salvar();
    const std::string depois = LerArquivoInteiro(arquivo).Bytes;
    EXPECT_NE(depois.find("NomeImpressora=Balc\xE3o\r\n"), std::string::npos);
    EXPECT_NE(depois.substr(0, 2), "\xFF\xFE");
  }
}

TEST(ArquivoConfiguracaoWin32, FailedSaveRaisesAndKeepsWhatWasThere) {
  TPastaImpressao pasta;
  // A folder in the file's place cannot be replaced; a missing folder cannot
  // take the temporary file.
  const std::string ocupado = pasta.Caminho("spoolhub.ini");
  ASSERT_TRUE(::CreateDirectoryW(Utf16(ocupado).c_str(), nullptr));
  const std::string sem_pasta = pasta.Caminho("falta\\spoolhub.ini");
  for (const std::string& arquivo : {ocupado, sem_pasta}) {
    TConfigManager config(arquivo);
    config.AdicionarImpressora(std::make_unique<TPrinterConfig>());
    try {
      config.Salvar();
      ADD_FAILURE() << "no error for " << arquivo;
    } catch (const EIniFileException& erro) {
      EXPECT_EQ(std::string(erro.what()), "Unable to write to " + arquivo);
    }
  }
  EXPECT_EQ(pasta.Quantos(), 1u) << "only the folder in the file's place may remain";
  const TArquivoLido lido = LerArquivoInteiro(ocupado);
  EXPECT_EQ(lido.Estado, TArquivoLido::TEstado::Ilegivel);
  EXPECT_EQ(lido.Motivo, "É uma pasta, não um arquivo");
  EXPECT_EQ(LerArquivoInteiro(sem_pasta).Estado, TArquivoLido::TEstado::Ausente);
}

TEST(ArquivoConfiguracaoWin32, TheStoreLivesBesideTheExecutable) {
  const std::wstring exe = Utf16(CaminhoExecutavel());
  ASSERT_FALSE(exe.empty());
  const DWORD atributos = ::GetFileAttributesW(exe.c_str());
  ASSERT_NE(atributos, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(atributos & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(TConfigManager().ArquivoConfig(), PastaExecutavel() + "\\spoolhub.ini");
  EXPECT_EQ(CaminhoExecutavel().rfind(PastaExecutavel() + "\\", 0), 0u);
}

}  // namespace
}  // namespace spoolhub
