// The configuration file on Windows: UTF-16 paths at every system call, a
// save that replaces an existing file, bytes written exactly as given.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/config_manager.h"
#include "config/read_file.h"
#include "base/executable_path.h"
#include "config/ini_file.h"
#include "base/texto_win32.h"
#include "tests/support/test_folder.h"

namespace spoolhub {
namespace {

/// A fresh folder with accents and blanks in its name, inside a test folder
/// that is removed with everything in it.
class TPastaImpressao {
 public:
  TPastaImpressao() : FPasta(Utf16(FRaiz.Path()) + L"\\Impress\u00E3o Cozinha") {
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
  TTestFolder FRaiz;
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

TEST(ArquivoConfiguracaoWin32, WritesTheBytesUnchangedWithoutCarriageReturns) {
  TPastaImpressao pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  TIniWriter ini;
  ini.WriteString("Geral", "IniciarWindows", "1");
  ini.WriteString("Impressora_0", "NomeImpressora", "Impressão");
  ini.SaveToFile(arquivo);
  const TArquivoLido lido = LerArquivoInteiro(arquivo);
  ASSERT_EQ(lido.Estado, TArquivoLido::TEstado::Lido);
  EXPECT_EQ(lido.Bytes, ini.Text());
  EXPECT_EQ(lido.Bytes.find('\r'), std::string::npos);
  EXPECT_EQ(TIniReader(LerArquivoInteiro(arquivo).Bytes).ReadString("impressora_0", "nomeimpressora", ""),
            "Impressão");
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
