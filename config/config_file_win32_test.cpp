// The configuration file on Windows: UTF-16 paths at every system call, a
// save that replaces an existing file, and a file the Windows profile
// functions read with the same names (ANSI code page or UTF-16).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The bytes of AText in the ANSI code page, as the profile functions write it.
std::string EmAnsi(const std::wstring& AText) {
  const int tamanho = ::WideCharToMultiByte(CP_ACP, 0, AText.data(), static_cast<int>(AText.size()),
                                            nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(tamanho), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, AText.data(), static_cast<int>(AText.size()), bytes.data(),
                        tamanho, nullptr, nullptr);
  return bytes;
}

// On Windows set to another language the profile functions write and read
// names in that ANSI code page: the program reads them so, and its save gives
// them the same names back. Run by the tests named spoolhub_config_code_page_*
// under such a locale (SPOOLHUB_TEST_ACP says which code page to expect).
TEST(ArquivoConfiguracaoWin32, ReadsAndSavesInTheSystemsAnsiCodePage) {
  const char* esperada = std::getenv("SPOOLHUB_TEST_ACP");
  if (esperada == nullptr) GTEST_SKIP() << "run under another code page by its own test";
  ASSERT_EQ(::GetACP(), static_cast<UINT>(std::stoul(esperada)));
  const struct {
    UINT Pagina;
    const wchar_t* Nome;
    const wchar_t* Descricao;
    const wchar_t* Nova;
  } casos[] = {
      {1250, L"\u0141\u00F3d\u017A", L"Kuchnia \u2013 \u017B\u00F3\u0142\u0107", L"Gda\u0144sk"},
      {932, L"\u6771\u4EAC", L"\u53A8\u623F \u6CE8\u6587", L"\u5927\u962A"},
  };
  const auto* caso = std::find_if(std::begin(casos), std::end(casos),
                                  [](const auto& c) { return c.Pagina == ::GetACP(); });
  ASSERT_NE(caso, std::end(casos)) << "no names for code page " << ::GetACP();

  TPastaImpressao pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  const std::wstring largo = Utf16(arquivo);
  // Written as a tool of that Windows would write it.
  ASSERT_TRUE(::WritePrivateProfileStringW(L"Geral", L"IniciarServicos", L"1", largo.c_str()));
  ASSERT_TRUE(::WritePrivateProfileStringW(L"Impressora_0", L"Porta", L"9100", largo.c_str()));
  ASSERT_TRUE(
      ::WritePrivateProfileStringW(L"Impressora_0", L"NomeImpressora", caso->Nome, largo.c_str()));
  ASSERT_TRUE(
      ::WritePrivateProfileStringW(L"Impressora_0", L"Descricao", caso->Descricao, largo.c_str()));
  ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, largo.c_str());  // flushed
  const std::string antes = LerArquivoInteiro(arquivo).Bytes;
  ASSERT_NE(antes.find("NomeImpressora=" + EmAnsi(caso->Nome)), std::string::npos)
      << "not written in the ANSI code page";

  TConfigManager config(arquivo);
  config.Carregar();
  ASSERT_EQ(config.ListaImpressoras().size(), 1u);
  EXPECT_EQ(config.ListaImpressoras()[0]->NomeImpressora(), Utf8(caso->Nome));
  EXPECT_EQ(config.ListaImpressoras()[0]->Descricao(), Utf8(caso->Descricao));
  EXPECT_EQ(config.Avisos(), std::vector<std::string>{});

  // Saved with a new mapping: still that code page, and the profile
  // functions read the same names.
  config.AdicionarImpressora(std::make_unique<TPrinterConfig>(9101, Utf8(caso->Nova), "", true));
  config.Salvar();
  const std::string depois = LerArquivoInteiro(arquivo).Bytes;
  EXPECT_NE(depois.substr(0, 2), "\xFF\xFE");
  EXPECT_NE(depois.find("NomeImpressora=" + EmAnsi(caso->Nova) + "\r\n"), std::string::npos);
  EXPECT_EQ(LidoPeloPerfil(arquivo, L"Impressora_0", L"NomeImpressora"), caso->Nome);
  EXPECT_EQ(LidoPeloPerfil(arquivo, L"Impressora_0", L"Descricao"), caso->Descricao);
  EXPECT_EQ(LidoPeloPerfil(arquivo, L"Impressora_1", L"NomeImpressora"), caso->Nova);
  EXPECT_EQ(LidoPeloPerfil(arquivo, L"Geral", L"IniciarServicos"), L"1");
}

// A technician's comment and a key the program does not know stay where they
// stand through a save, in the file's CR LF form.
TEST(ArquivoConfiguracaoWin32, ASaveKeepsCommentsAndUnknownKeys) {
  TPastaImpressao pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  {
    std::ofstream(std::filesystem::path(Utf16(arquivo)), std::ios::binary)
        << "; coment\xE1rio\r\n[Geral]\r\nIniciarServicos=1\r\nChaveExtra=1\r\n\r\n"
           "[Impressora_0]\r\nPorta=9100\r\n; caixa\r\nNomeImpressora=Bar\r\n";
  }
  TConfigManager config(arquivo);
  config.Carregar();
  config.SetIniciarWindows(true);
  config.Salvar();
  EXPECT_EQ(LerArquivoInteiro(arquivo).Bytes,
            "; coment\xE1rio\r\n[Geral]\r\nIniciarServicos=1\r\nChaveExtra=1\r\n"
            "IniciarWindows=1\r\n\r\n[Impressora_0]\r\nPorta=9100\r\n; caixa\r\n"
            "NomeImpressora=Bar\r\n");
  EXPECT_EQ(LidoPeloPerfil(arquivo, L"Geral", L"ChaveExtra"), L"1");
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
