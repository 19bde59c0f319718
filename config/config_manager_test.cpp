/*
 * Tests of TConfigManager against real files: how Carregar reads them, how Salvar edits them in
 * place, the notices in Avisos, the limits, unreadable files, symbolic links and the file's place
 * beside the executable. Most tests write text into a fresh teste::TPastaTemporaria, build a store
 * on that path, call Carregar and Salvar in the order the window would, and then compare either
 * the list (through Mapeamentos) or the saved bytes (through EncodeIniFile, so one expected text
 * serves each platform). Tests that depend on POSIX users, modes, links and special files are
 * compiled only outside Windows.
 */
#include "config/config_manager.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/enderecos.h"
#include "base/erro_sistema.h"
#include "base/executable_path.h"
#include "config/ini_file.h"
#include "config/read_file.h"
#include "config/text_encoding.h"
#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

// The four values most tests compare per mapping; EnderecoEscuta, PermitirDe and ResponderStatus
// are not in it, so the tests that need those read the TPrinterConfig itself.
struct TMapeamento {
  int32_t FPorta;
  std::string FNome;
  std::string FDescricao;
  bool FAtivo;
  // Defaulted memberwise equality, which lets EXPECT_EQ compare whole vectors of mappings.
  bool operator==(const TMapeamento&) const = default;
};

// Declared in the same namespace as TMapeamento, where gtest finds it by argument-dependent
// lookup, so a failed comparison prints the four fields instead of raw bytes.
void PrintTo(const TMapeamento& AMapeamento, std::ostream* AOut) {
  *AOut << "{" << AMapeamento.FPorta << ", \"" << AMapeamento.FNome << "\", \""
        << AMapeamento.FDescricao << "\", " << AMapeamento.FAtivo << "}";
}

// Copies the store's list in its order into plain values, so the result stays valid after the
// store is reloaded, changed or destroyed.
std::vector<TMapeamento> Mapeamentos(const TConfigManager& AConfig) {
  std::vector<TMapeamento> lista;
  for (const auto& impressora : AConfig.ListaImpressoras()) {
    lista.push_back({impressora->Porta(), impressora->NomeImpressora(), impressora->Descricao(),
                     impressora->Ativo()});
  }
  return lista;
}

// Uses the four-argument constructor, so EnderecoEscuta and PermitirDe stay empty and
// ResponderStatus unset; Salvar then leaves those optional keys out of a new section.
void Adicionar(TConfigManager& AConfig, const TMapeamento& AMapeamento) {
  AConfig.AdicionarImpressora(std::make_unique<TPrinterConfig>(
      AMapeamento.FPorta, AMapeamento.FNome, AMapeamento.FDescricao, AMapeamento.FAtivo));
}

// FArquivo as nullopt means no file is written at all, which Carregar treats differently from an
// empty file.
struct TCarregarCase {
  const char* FNome;
  std::optional<std::string> FArquivo;
  bool FIniciarWindows;
  bool FIniciarServicos;
  std::vector<TMapeamento> FEsperado;
};

TEST(TConfigManager, CarregarReadsTheFileAsTheWindowsProgramDid) {
  // Notable cases: IniciarWindows=2 reads as on and TRUE as true; Porta=+21400 is accepted while
  // 0x10, $10 and abc fall back to 9100; a Descricao of 2048 characters reads as empty while one
  // of 2047 is kept whole; ports outside 1 to 65535 and repeated ports are loaded as they stand.
  const TCarregarCase cases[] = {
      {"no file", std::nullopt, false, false, {}},
      {"Geral only", "[Geral]\nIniciarWindows=1\nIniciarServicos=1\n", true, true, {}},
      {"flags as integers or true/false, other words give the default",
       "[Geral]\nIniciarWindows=2\nIniciarServicos=TRUE\n[Geral]\n",
       true,
       true,
       {}},
      {"a flag that is no number or true/false gives the default",
       "[Geral]\nIniciarWindows=sim\nIniciarServicos=1.0\n",
       false,
       false,
       {}},
      {"file order, not number order",
       "[Impressora_5]\nPorta=5\n[Geral]\nIniciarServicos=1\n[Impressora_2]\nPorta=2\n",
       false,
       true,
       {{5, "", "", true}, {2, "", "", true}}},
      {"prefix in any letter case, suffix never read",
       "[impressora_0]\nPorta=1\n[Impressora_abc]\nPorta=2\n[Impressora_]\nPorta=3\n"
       "[IMPRESSORA_1]\nPorta=4\n[Impressora]\nPorta=5\n[geral]\nIniciarWindows=1\n",
       true,
       false,
       {{1, "", "", true}, {2, "", "", true}, {3, "", "", true}, {4, "", "", true}}},
      {"missing keys take defaults", "[Impressora_0]\n", false, false, {{9100, "", "", true}}},
      {"ports in decimal only",
       "[Impressora_0]\nPorta=0x10\n[Impressora_1]\nPorta=$10\n[Impressora_2]\nPorta=abc\n"
       "[Impressora_3]\nPorta=+21400\n",
       false,
       false,
       {{9100, "", "", true}, {9100, "", "", true}, {9100, "", "", true}, {21400, "", "", true}}},
      {"Ativo as integer or true/false",
       "[Impressora_0]\nAtivo=2\n[Impressora_1]\nAtivo=false\n[Impressora_2]\nAtivo=0\n"
       "[Impressora_3]\nAtivo=nao\n",
       false,
       false,
       {{9100, "", "", true}, {9100, "", "", false}, {9100, "", "", false}, {9100, "", "", true}}},
      {"ports loaded as they stand",
       "[Impressora_0]\nPorta=0\n[Impressora_1]\nPorta=-1\n[Impressora_2]\nPorta=70000\n"
       "[Impressora_3]\nPorta=9100\nNomeImpressora=A\n[Impressora_4]\nPorta=9100\n"
       "NomeImpressora=B\n",
       false,
       false,
       {{0, "", "", true},
        {-1, "", "", true},
        {70000, "", "", true},
        {9100, "A", "", true},
        {9100, "B", "", true}}},
      {"a description too long to read is left empty, never cut",
       "[Impressora_0]\nDescricao=" + std::string(2048, 'd') +
           "\n[Impressora_1]\nDescricao=" + std::string(2047, 'd') + "\n",
       false,
       false,
       {{9100, "", "", true}, {9100, "", std::string(2047, 'd'), true}}},
      {"names and blanks like the profile functions",
       "  [ Impressora_0 ]\r\n  porta = 9101 \r\nNOMEIMPRESSORA = \" EPSON \" \r\n"
       "Descricao=Bar ; fundo\r\n",
       false,
       false,
       {{9101, " EPSON ", "Bar ; fundo", true}}},
      // A copied block whose header was not renumbered: each one is a mapping
      // of its own, with its own values, not a second copy of the first.
      {"repeated section name: each reads its own keys",
       "[Impressora_1]\nPorta=1\n[Impressora_1]\nPorta=2\n",
       false,
       false,
       {{1, "", "", true}, {2, "", "", true}}},
      {"repeated section name: a key missing in the second takes the default, not the first's",
       "[Impressora_0]\nPorta=9100\nNomeImpressora=Q1\nDescricao=Caixa\nAtivo=0\n"
       "[Impressora_0]\nPorta=9101\nNomeImpressora=Q2\n",
       false,
       false,
       {{9100, "Q1", "Caixa", false}, {9101, "Q2", "", true}}},
      // Same port twice: "start all" serves the first and reports the second,
      // Q2, as left out; both used to read Q1.
      {"repeated section name and port",
       "[Impressora_0]\nPorta=9100\nNomeImpressora=Q1\n[Impressora_0]\nPorta=9100\n"
       "NomeImpressora=Q2\n",
       false,
       false,
       {{9100, "Q1", "", true}, {9100, "Q2", "", true}}},
      {"repeated section name differing in letter case",
       "[Impressora_A]\nPorta=1\nNomeImpressora=Q1\n[Impressora_a]\nPorta=2\n"
       "NomeImpressora=Q2\n",
       false,
       false,
       {{1, "Q1", "", true}, {2, "Q2", "", true}}},
      {"repeated key inside one section: the first wins",
       "[Impressora_0]\nPorta=1\nporta=2\n[Impressora_0]\nPORTA=3\nPorta=4\n",
       false,
       false,
       {{1, "", "", true}, {3, "", "", true}}},
      {"repeated Geral: the first wins",
       "[Geral]\nIniciarServicos=1\n[Impressora_0]\nPorta=1\n[Geral]\nIniciarServicos=0\n"
       "IniciarWindows=1\n",
       false,
       true,
       {{1, "", "", true}}},
  };
  // Each case gets its own temporary folder, so no file from one case is seen by the next.
  for (const TCarregarCase& c : cases) {
    teste::TPastaTemporaria pasta;
    const std::string arquivo = pasta.Caminho("spoolhub.ini");
    if (c.FArquivo) teste::GravarArquivo(arquivo, *c.FArquivo);

    // The store is filled with a mapping and both flags before Carregar, so every case also checks
    // that Carregar clears them, even when no file exists.
    TConfigManager config(arquivo);
    // Carregar replaces whatever was in memory.
    Adicionar(config, {1, "antiga", "", true});
    config.SetIniciarWindows(true);
    config.SetIniciarServicos(true);
    config.Carregar();

    EXPECT_EQ(config.IniciarWindows(), c.FIniciarWindows) << c.FNome;
    EXPECT_EQ(config.IniciarServicos(), c.FIniciarServicos) << c.FNome;
    EXPECT_EQ(Mapeamentos(config), c.FEsperado) << c.FNome;
    // Carregar never creates the file: it exists afterwards only when the case wrote one.
    EXPECT_EQ(std::filesystem::exists(arquivo), c.FArquivo.has_value()) << c.FNome;
  }
}

TEST(TConfigManager, SalvarEditsTheFileInPlaceKeepingWhatItDoesNotWrite) {
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  // Three mapping sections in three letter cases, with [Outra], a comment, an unknown key Extra
  // and Versao, a blank line and a key written as "porta = 2"; all of these must survive the save
  // except the removed section.
  teste::GravarArquivo(arquivo,
                       "; comentário\n[Outra]\nX=1\n[Impressora_5]\nPorta=5\nExtra=y\n"
                       "NomeImpressora=P5\n[Geral]\nIniciarServicos=1\nVersao=3\n\n"
                       "[impressora_9]\n; porta do bar\nPorta=9\n[Impressora_2]\nAtivo=0\n"
                       "porta = 2\n; fim\n");
  TConfigManager config(arquivo);
  config.Carregar();
  // The order is Impressora_5, impressora_9, Impressora_2, so index 1 below is the mapping on port
  // 9.
  ASSERT_EQ(config.ListaImpressoras().size(), 3u);
  // What the window does: remove a mapping, add one, tick a box.
  config.RemoverImpressora(1);
  // Added after Carregar, so it has no origin and Salvar appends a new section at the end, holding
  // only Porta, NomeImpressora, Descricao and Ativo, because the optional keys are empty.
  Adicionar(config, {9300, "Nova", "", true});
  // The only change to Geral: IniciarWindows is appended after Versao=3, inside the section where
  // it stands, not at the file's end.
  config.SetIniciarWindows(true);
  config.Salvar();

  // Sections keep their place and are renumbered in list order; the removed
  // one goes with its comment; a changed flag is set where the section stands.
  const std::string esperado =
      "; comentário\n[Outra]\nX=1\n[Impressora_0]\nPorta=5\nExtra=y\nNomeImpressora=P5\n"
      "[Geral]\nIniciarServicos=1\nVersao=3\nIniciarWindows=1\n\n[Impressora_1]\nAtivo=0\n"
      "porta = 2\n; fim\n\n[Impressora_2]\nPorta=9300\nNomeImpressora=Nova\nDescricao=\n"
      "Ativo=1\n";
  // Impressora_5 and Impressora_2 are renamed Impressora_0 and Impressora_1 in list order, and
  // "porta = 2" keeps its spacing because its value did not change.
  EXPECT_EQ(teste::LerArquivo(arquivo), EncodeIniFile(esperado));

  // Loaded and saved again unchanged: the same bytes.
  TConfigManager relido(arquivo);
  relido.Carregar();
  EXPECT_EQ(Mapeamentos(relido),
            (std::vector<TMapeamento>{
                {5, "P5", "", true}, {2, "", "", false}, {9300, "Nova", "", true}}));
  // Nothing differs from what was loaded and every section already has its name, so this save must
  // leave the bytes identical.
  relido.Salvar();
  EXPECT_EQ(teste::LerArquivo(arquivo), EncodeIniFile(esperado));
}

// The window saves at its end: what it could not read must still be there.
TEST(TConfigManager, SalvarNeverReplacesAValueItCouldNotReadWithTheDefault) {
  // Every value here is present but unreadable to Carregar: a word for a flag, a hex port, a word
  // for Ativo, a PermitirDe of 3000 characters and a Descricao of 2048.
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  const std::string longa(3000, '1');
  const std::string original =
      "[Geral]\nAnunciarRede=não\nIniciarServicos=\"1\"\n"
      "[Impressora_0]\nPorta=0x5398\nAtivo=sim\nPermitirDe=" +
      longa + "\nDescricao=" + std::string(2048, 'd') + "\n";
  teste::GravarArquivo(arquivo, original);
  TConfigManager config(arquivo);
  config.Carregar();
  // Porta loads as 9100, Ativo as true, PermitirDe as kPermitirDeIlegivel and Descricao as empty,
  // each recorded as the value loaded.
  ASSERT_EQ(config.ListaImpressoras().size(), 1u);
  // The store still equals what was loaded, so no line is written and the unreadable spellings
  // stay.
  config.Salvar();
  EXPECT_EQ(teste::LerArquivo(arquivo), EncodeIniFile(original));

  // A change rewrites only its own line.
  config.ListaImpressoras()[0]->SetPorta(9101);
  // AnunciarRede goes from the loaded 1 to 0, so its line "AnunciarRede=não" is replaced by
  // "AnunciarRede=0".
  config.SetAnunciarRede(false);
  config.Salvar();
  const std::string mudado =
      "[Geral]\nAnunciarRede=0\nIniciarServicos=\"1\"\n"
      "[Impressora_0]\nPorta=9101\nAtivo=sim\nPermitirDe=" +
      longa + "\nDescricao=" + std::string(2048, 'd') + "\n";
  // Only Porta and AnunciarRede changed; the quoted "1", Ativo=sim and the long values are left as
  // they were written.
  EXPECT_EQ(teste::LerArquivo(arquivo), EncodeIniFile(mudado));
}

TEST(TConfigManager, ValuesThatFallBackToTheirDefaultSaySoOnce) {
  const std::string secao = "Configuração, seção [Impressora_0]: ";
  // This text and the boolean texts below come from the INI reader, not from Carregar, which adds
  // only the missing-port, limit and PermitirDe notices.
  const std::string nao_decimal = " não é um número inteiro em decimal - usado o valor padrão 9100";
  // The first case must give no notice: an empty PermitirDe is a valid value, meaning everyone.
  const struct {
    std::string FArquivo;
    std::vector<std::string> FAvisos;
  } cases[] = {
      {"[Geral]\nIniciarServicos=1\n[Impressora_0]\nPorta=9100\nAtivo=0\nPermitirDe=\n", {}},
      {"[Impressora_0]\nPorta=2140O\n", {secao + "Porta=\"2140O\"" + nao_decimal}},
      {"[Impressora_0]\nPorta=99999999999\n", {secao + "Porta=\"99999999999\"" + nao_decimal}},
      {"[Impressora_0]\nPorta=21400.5\n", {secao + "Porta=\"21400.5\"" + nao_decimal}},
      {"[Impressora_0]\nPorta=0x5398\n", {secao + "Porta=\"0x5398\"" + nao_decimal}},
      {"[Impressora_0]\nPorta=\n", {secao + "Porta=\"\"" + nao_decimal}},
      {"[Impressora_0]\nNomeImpressora=Bar\n",
       {secao + "Porta ausente - usada a porta padrão 9100"}},
      {"[Impressora_0]\nPorta=1\nAtivo=sim\n[Geral]\nIniciarServicos=yes\n",
       {"Configuração, seção [Geral]: IniciarServicos=\"yes\" não é 0, 1, true nem false - usado "
        "o valor padrão 0",
        secao + "Ativo=\"sim\" não é 0, 1, true nem false - usado o valor padrão 1"}},
      {"[Impressora_0]\nPorta=1\nDescricao=" + std::string(2048, 'x') + "\n",
       {secao + "Descricao tem mais de 2047 caracteres e não foi lido - usado o valor padrão "
                "(vazio)"}},
      {"[Impressora_0]\nPorta=1\nNomeImpressora=" + std::string(70, 'n') +
           "\nAtivo=" + std::string(70, 'a') + "\n",
       {secao + "Ativo=\"" + std::string(60, 'a') +
        "…\" não é 0, 1, true nem false - usado o valor padrão 1"}},
  };
  // A case's expected list is compared in full, so each unreadable value must give exactly one
  // notice, although Carregar looks Porta and ResponderStatus up more than once.
  for (const auto& c : cases) {
    teste::TPastaTemporaria pasta;
    const std::string arquivo = pasta.Caminho("spoolhub.ini");
    teste::GravarArquivo(arquivo, c.FArquivo);
    TConfigManager config(arquivo);
    config.Carregar();
    // Porta= with nothing after it counts as present and unreadable, not missing: only a Porta key
    // that is absent gives the "Porta ausente" notice.
    EXPECT_EQ(config.Avisos(), c.FAvisos) << c.FArquivo.substr(0, 60);
    // The next Carregar starts afresh.
    teste::GravarArquivo(arquivo, "[Impressora_0]\nPorta=1\n");
    // Carregar clears Avisos before it reads, so notices from the previous file must not remain.
    config.Carregar();
    EXPECT_EQ(config.Avisos(), std::vector<std::string>{}) << c.FArquivo.substr(0, 60);
  }
}

// A list cut short can admit addresses that the whole list leaves out: one
// too long to read admits no one.
TEST(TConfigManager, APermitirDeTooLongToReadRefusesEveryone) {
  // Builds a network list that keeps growing until it exceeds TIniReader::kMaxValueUnits.
  std::string lista;
  for (int i = 0; lista.size() <= TIniReader::kMaxValueUnits; ++i)
    lista += "100." + std::to_string(i) + ".0.0/16, ";
  // The address that ends the list lies past the limit, so a list cut at the limit would leave it
  // out.
  lista += "10.200.0.1";
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  const std::string no_limite = std::string(2037, ',') + "10.200.0.1";  // 2047 characters
  teste::GravarArquivo(arquivo, "[Impressora_0]\nPorta=9100\nPermitirDe=" + lista +
                                    "\n[Impressora_1]\nPorta=9101\nPermitirDe=" + no_limite + "\n");
  TConfigManager config(arquivo);
  config.Carregar();
  ASSERT_EQ(config.ListaImpressoras().size(), 2u);
  // The list too long to read becomes kPermitirDeIlegivel, not the empty default, which would
  // serve everyone.
  EXPECT_EQ(config.ListaImpressoras()[0]->PermitirDe(), kPermitirDeIlegivel);
  // LerListaRedes rejects the marker, so the server refuses to start with it rather than serve
  // part of a list.
  EXPECT_FALSE(LerListaRedes(config.ListaImpressoras()[0]->PermitirDe()).Valida());
  EXPECT_EQ(config.ListaImpressoras()[1]->PermitirDe(), no_limite);
  // A single notice: the list of 2047 characters is read and raises none.
  ASSERT_EQ(config.Avisos().size(), 1u);
  EXPECT_NE(config.Avisos()[0].find("[Impressora_0]: PermitirDe tem mais de 2047 caracteres"),
            std::string::npos);
}

TEST(TConfigManager, SalvarWithNoMappingsWritesGeralOnly) {
  teste::TPastaTemporaria pasta;
  TConfigManager config(pasta.Caminho("spoolhub.ini"));
  // No file, so EstadoArquivo stays Ausente and Salvar writes a new file.
  config.Carregar();
  config.SetIniciarWindows(true);
  // A new file gets every flag of Geral except ResponderStatus, which is left out while it is on;
  // with no mappings, Geral is the only section.
  config.Salvar();
  EXPECT_EQ(teste::LerArquivo(config.ArquivoConfig()),
            EncodeIniFile("[Geral]\nIniciarWindows=1\nIniciarServicos=0\nAnunciarRede=1\n"));
}

TEST(TConfigManager, AnunciarRedeIsOnUnlessTheFileSaysZeroAndAChangeIsWrittenBack) {
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  const struct {
    const char* Geral;
    bool Esperado;
  } casos[] = {
      {"", true},  // an older file without the key
      {"AnunciarRede=0\n", false},
      {"AnunciarRede=1\n", true},
      {"anunciarrede=0\n", false},   // keys are found without regard to case
      {"AnunciarRede=nao\n", true},  // not a number: the default
  };
  for (const auto& caso : casos) {
    // IniciarServicos=1 is there so that Geral exists even when the case adds nothing.
    teste::GravarArquivo(arquivo, std::string("[Geral]\nIniciarServicos=1\n") + caso.Geral);
    TConfigManager config(arquivo);
    config.Carregar();
    EXPECT_EQ(config.AnunciarRede(), caso.Esperado) << caso.Geral;
    // Nothing changed since Carregar, so this save leaves the file as it was: the key stays
    // absent, or stays "nao", and the reread gives the same value.
    config.Salvar();
    TConfigManager relido(arquivo);
    relido.Carregar();
    EXPECT_EQ(relido.AnunciarRede(), caso.Esperado) << caso.Geral;
    // Changed in the window: written, and read back so.
    relido.SetAnunciarRede(!caso.Esperado);
    relido.Salvar();
    relido.Carregar();
    EXPECT_EQ(relido.AnunciarRede(), !caso.Esperado) << caso.Geral;
    // After the write the key holds 0 or 1, so a reload raises no notice.
    EXPECT_EQ(relido.Avisos(), std::vector<std::string>{}) << caso.Geral;
  }
  // Carregar starts from the default again.
  TConfigManager config(arquivo);
  // Setting false before Carregar proves Carregar resets AnunciarRede to its default of true.
  config.SetAnunciarRede(false);
  teste::GravarArquivo(arquivo, "[Geral]\n");
  config.Carregar();
  EXPECT_TRUE(config.AnunciarRede());
}

// The limits of jobs and connections: taken when given within their range,
// otherwise left to the engine's defaults; kept through a save, and never
// written where the file did not give them.
TEST(TConfigManager, LimitsAreReadInTheirRangeAndWrittenBackOnlyWhenGiven) {
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  using TLimites = TConfigManager::TLimites;
  const struct {
    const char* Geral;
    TLimites Esperados;
    size_t Avisos;  // values in the file that fell back to the default
  } casos[] = {
      {"", {}, 0},
      {"TamanhoMaximoTrabalhoMB=64\nReservaDiscoMB=0\nConexoesPorEndereco=50\n"
       "EsperaSpoolerMinutos=10\n",
       {64, 0, 50, 10},
       0},
      {"TamanhoMaximoTrabalhoMB=0\nConexoesPorEndereco=101\nEsperaSpoolerMinutos=x\n", {}, 3},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Geral);
    teste::GravarArquivo(arquivo, std::string("[Geral]\n") + caso.Geral);
    TConfigManager config(arquivo);
    config.Carregar();
    // Compared with == under EXPECT_TRUE because TLimites has no printer for gtest.
    EXPECT_TRUE(config.Limites() == caso.Esperados);
    EXPECT_EQ(config.Avisos().size(), caso.Avisos) << ::testing::PrintToString(config.Avisos());
    // The limits are not among the keys Salvar writes for Geral, so they survive only as untouched
    // text in the file.
    config.Salvar();
    TConfigManager relido(arquivo);
    relido.Carregar();
    EXPECT_TRUE(relido.Limites() == caso.Esperados);
    // A limit key appears in the saved file exactly when the case's file gave it; a new default is
    // never written.
    EXPECT_EQ(teste::LerArquivo(arquivo).find(EncodeIniFile("ReservaDiscoMB")) != std::string::npos,
              caso.Esperados.ReservaDiscoMB.has_value());
  }
}

// The keys are the user's text: kept as written (even one the server will
// refuse), through the renumbering of a save and a change made in the window,
// and absent from sections that do not set them.
TEST(TConfigManager, EnderecoEscutaAndPermitirDeSurviveALoadAndASave) {
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  // Three sections numbered 3, 7 and 8, the last with lower-case keys and a PermitirDe that the
  // server would reject; all must be kept as written.
  teste::GravarArquivo(arquivo,
                       "[Geral]\nIniciarServicos=1\n"
                       "[Impressora_3]\nPorta=9100\nNomeImpressora=Cozinha\n"
                       "EnderecoEscuta=192.168.0.10\nPermitirDe=192.168.0.0/24, 10.0.0.5 fd00::/8\n"
                       "[Impressora_7]\nPorta=9101\nNomeImpressora=Bar\n"
                       "[Impressora_8]\nPorta=9102\nNomeImpressora=Caixa\n"
                       "enderecoescuta=::1\npermitirde=rede da loja;\n");
  TConfigManager config(arquivo);
  config.Carregar();
  // The ASSERT inside this lambda returns only from the lambda, so a list that is too short skips
  // the remaining checks of this call.
  const auto confere = [](const TConfigManager& AConfig) {
    const auto& lista = AConfig.ListaImpressoras();
    ASSERT_GE(lista.size(), 3u);
    EXPECT_EQ(lista[0]->EnderecoEscuta(), "192.168.0.10");
    EXPECT_EQ(lista[0]->PermitirDe(), "192.168.0.0/24, 10.0.0.5 fd00::/8");
    EXPECT_EQ(lista[1]->EnderecoEscuta(), "");
    EXPECT_EQ(lista[1]->PermitirDe(), "");
    EXPECT_EQ(lista[2]->EnderecoEscuta(), "::1");
    // The trailing ';' is part of the value and is not taken as the start of a comment.
    EXPECT_EQ(lista[2]->PermitirDe(), "rede da loja;");
  };
  confere(config);
  // What the window does: add a mapping, remove another, save.
  config.AdicionarImpressora(std::make_unique<TPrinterConfig>(9103, "Nova", "", true));
  config.AdicionarImpressora(std::make_unique<TPrinterConfig>(9104, "Sai", "", true));
  config.RemoverImpressora(4);
  // The sections are renamed Impressora_0 to Impressora_2, and Nova is appended as Impressora_3
  // without the optional keys.
  config.Salvar();

  TConfigManager relido(arquivo);
  relido.Carregar();
  confere(relido);
  ASSERT_EQ(relido.ListaImpressoras().size(), 4u);
  // The mapping added in the window has no PermitirDe key, and it reads back as empty.
  EXPECT_EQ(relido.ListaImpressoras()[3]->PermitirDe(), "");
  const TIniReader ini(LerArquivoInteiro(arquivo).Bytes);
  EXPECT_EQ(ini.ReadString("Impressora_0", "PermitirDe", "?"), "192.168.0.0/24, 10.0.0.5 fd00::/8");
  // The default "ausente" tells a missing key from an empty one: the Bar section never had these
  // keys, and an unchanged mapping gains none.
  EXPECT_EQ(ini.ReadString("Impressora_1", "EnderecoEscuta", "ausente"), "ausente");
  EXPECT_EQ(ini.ReadString("Impressora_1", "PermitirDe", "ausente"), "ausente");
  EXPECT_EQ(ini.ReadString("Impressora_2", "EnderecoEscuta", "?"), "::1");
}

TEST(TConfigManager, ListOperationsKeepOrderAndIgnoreBadIndexes) {
  // Never loaded or saved, so the path is never touched.
  TConfigManager config("/nonexistent/spoolhub.ini");
  // Port 9100 appears twice so BuscarPorPorta can be seen to return the first match.
  for (int32_t porta : {9100, 9101, 9100, 9102}) Adicionar(config, {porta, "", "", true});
  // A null pointer is ignored, so the list keeps four entries.
  config.AdicionarImpressora(nullptr);
  const TPrinterConfig* primeira = config.ListaImpressoras()[0].get();

  EXPECT_EQ(config.BuscarPorPorta(9100), primeira);
  EXPECT_EQ(config.BuscarPorPorta(9102), config.ListaImpressoras()[3].get());
  EXPECT_EQ(config.BuscarPorPorta(1), nullptr);

  // Every one of these indices is below 0 or at least 4, so none removes anything.
  for (int32_t indice : {-1, 4, 1000, INT32_MIN}) config.RemoverImpressora(indice);
  ASSERT_EQ(config.ListaImpressoras().size(), 4u);

  // Removing index 0 leaves 9101, 9100, 9102, so the remaining 9100 is now at index 1.
  config.RemoverImpressora(0);
  EXPECT_EQ(config.BuscarPorPorta(9100), config.ListaImpressoras()[1].get());
  // Removes that second 9100, after which no mapping has that port.
  config.RemoverImpressora(1);
  EXPECT_EQ(Mapeamentos(config),
            (std::vector<TMapeamento>{{9101, "", "", true}, {9102, "", "", true}}));
  EXPECT_EQ(config.BuscarPorPorta(9100), nullptr);
}

TEST(TConfigManager, NamesAndDescriptionsSurviveASaveAndALoad) {
  const struct {
    std::string FTexto;
    std::string FLido;  // what comes back
  } cases[] = {
      {"Descrição Cozinha çãõ €", "Descrição Cozinha çãõ €"},
      {"  blanks around  ", "  blanks around  "},
      {"\"quoted\"", "\"quoted\""},
      {"'single'", "'single'"},
      {"\"", "\""},
      {"say \"hi\"", "say \"hi\""},
      {"a=b", "a=b"},
      {"=", "="},
      {";semicolon", ";semicolon"},
      {"[Geral]", "[Geral]"},
      {"\\\\servidor\\Fila", "\\\\servidor\\Fila"},
      // Line breaks have no form the profile functions read: each becomes a space.
      {"linha1\nlinha2", "linha1 linha2"},
      {"a\r\n[Impressora_9]\r\nPorta=1", "a [Impressora_9] Porta=1"},
      {"\n[Geral]\nIniciarServicos=1\n", " [Geral] IniciarServicos=1 "},
  };
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  TConfigManager original(arquivo);
  std::vector<TMapeamento> esperado;
  int32_t porta = 9100;
  for (const auto& c : cases) {
    // Ativo false is used, so a false value round-trips too.
    Adicionar(original, {porta, c.FTexto, c.FTexto, false});
    esperado.push_back({porta++, c.FLido, c.FLido, false});
  }
  // No Carregar was called, so EstadoArquivo is Ausente and Salvar writes a new file.
  original.Salvar();

  TConfigManager lido(arquivo);
  lido.Carregar();
  EXPECT_EQ(Mapeamentos(lido), esperado);
  // The Geral and IniciarServicos=1 hidden in the last name stay inside the value and do not turn
  // the flag on.
  EXPECT_FALSE(lido.IniciarServicos());
  // Geral plus one section per case: no name or description created a section of its own.
  EXPECT_EQ(TIniReader(LerArquivoInteiro(arquivo).Bytes).ReadSections().size(),
            1 + std::size(cases));
}

TEST(TConfigManager, ReadsFilesAWindowsInstallationWrote) {
  const std::string texto =
      "[Geral]\r\nIniciarWindows=1\r\nIniciarServicos=0\r\n"
      "[Impressora_0]\r\nPorta=9100\r\nNomeImpressora=Térmica\r\nDescricao=Descrição\r\n"
      "Ativo=1\r\n[Impressora_1]\r\nPorta=9101\r\nNomeImpressora=Bar\r\nDescricao=Cozinha\r\n"
      "Ativo=0\r\n";
  const std::vector<TMapeamento> esperado = {{9100, "Térmica", "Descrição", true},
                                             {9101, "Bar", "Cozinha", false}};
  // The same text as Windows-1252 (ANSI), UTF-16 LE and UTF-16 BE, both with a mark.
  std::string ansi;
  std::string utf16le = "\xFF\xFE";
  std::string utf16be = "\xFE\xFF";
  // Rebuilds each character from the UTF-8 literal: for é, bytes C3 A9 give (0x03 << 6) | 0x29 =
  // 0xE9, which is the same byte in Latin-1 and Windows-1252.
  for (std::size_t i = 0; i < texto.size(); ++i) {
    char32_t code = static_cast<unsigned char>(texto[i]);
    if (code >= 0x80) {  // only two-byte characters of Latin-1 here
      code = ((code & 0x1F) << 6) | (static_cast<unsigned char>(texto[++i]) & 0x3F);
    }
    ansi += static_cast<char>(code);
    // UTF-16 LE puts the low byte first; these characters are all below 0x100, so the high byte is
    // always zero.
    utf16le += {static_cast<char>(code), '\0'};
    utf16be += {'\0', static_cast<char>(code)};
  }
  // Each encoding is read into the same flags and mappings.
  for (const std::string& bytes : {ansi, utf16le, utf16be}) {
    teste::TPastaTemporaria pasta;
    teste::GravarArquivo(pasta.Caminho("spoolhub.ini"), bytes);
    TConfigManager config(pasta.Caminho("spoolhub.ini"));
    config.Carregar();
    EXPECT_TRUE(config.IniciarWindows());
    EXPECT_EQ(Mapeamentos(config), esperado);

    // Saved back in the platform's form: UTF-8 without a byte-order mark on
    // Linux, the ANSI code page with CR LF on Windows (every name fits).
    config.Salvar();
    const std::string salvo = teste::LerArquivo(config.ArquivoConfig());
    // The saved file starts without a byte-order mark, in the platform's encoding, whatever
    // encoding was read.
    EXPECT_TRUE(salvo.starts_with(EncodeIniFile("[Geral]\n")));
    EXPECT_NE(salvo.find(EncodeIniFile("Descricao=Descrição\n")), std::string::npos);
  }
}

#ifndef _WIN32
// Users, file modes, links and special files of POSIX.

using teste::ComoUsuarioSemPrivilegios;

TEST(TConfigManager, FailedSaveRaisesAndKeepsTheOldFileAndTheStore) {
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  const std::string antigo = "[Geral]\nIniciarWindows=1\n[Impressora_0]\nPorta=9100\n";
  teste::GravarArquivo(arquivo, antigo);
  // Readable by anyone, writable by no one but root.
  ASSERT_EQ(::chmod(pasta.Caminho().c_str(), 0555), 0);

  // The lambda runs without root privileges; its result comes back as text that describes the
  // outcome, or as the exception's message.
  const std::string resultado = ComoUsuarioSemPrivilegios([&]() -> std::string {
    TConfigManager config(arquivo);
    config.Carregar();
    if (config.ListaImpressoras().size() != 1) return "old file not readable";
    Adicionar(config, {9101, "Nova", "", true});
    config.SetIniciarServicos(true);
    try {
      config.Salvar();
      return "saved";
    } catch (const EIniFileException& erro) {
      // A failed save must leave the store as the window left it: both mappings and the flag still
      // set.
      if (Mapeamentos(config).size() != 2 || !config.IniciarServicos()) return "store changed";
      return erro.what();
    }
  });

  // The message names only the path, without the explanation that an Ilegivel refusal adds.
  EXPECT_EQ(resultado, "Unable to write to " + arquivo);
  EXPECT_EQ(teste::LerArquivo(arquivo), antigo);
  // Nothing is left in the folder beside the file.
  EXPECT_EQ(pasta.Nomes(), std::vector<std::string>{"spoolhub.ini"});
}

// "" when a fixture step worked, else the name of the step.
std::string Passo(bool AOk, const char* APasso) { return AOk ? "" : APasso; }

// Loads the store at ACaminho, then tries to save a mapping over what is there.
// Returns "<ProblemaArquivo>|<what Salvar raised>" for an Ilegivel file, or a
// description of what went wrong otherwise.
std::string CarregarESalvar(const std::string& ACaminho) {
  TConfigManager config(ACaminho);
  config.Carregar();
  // Each case must make Carregar report Ilegivel and leave the store empty, with IniciarWindows
  // false.
  if (config.EstadoArquivo() != TEstadoArquivo::Ilegivel) return "not Ilegivel";
  if (!config.ListaImpressoras().empty() || config.IniciarWindows()) return "store not empty";
  // A mapping is added so Salvar would have something to write over the file.
  Adicionar(config, {9100, "Nova", "", true});
  try {
    config.Salvar();
    return "saved over it";
  } catch (const EIniFileException& erro) {
    // Carregar's reason and Salvar's message are joined by '|', so one comparison checks both.
    return config.ProblemaArquivo() + "|" + erro.what();
  }
}

TEST(TConfigManager, AFileThatCannotBeReadIsReportedAndNeverReplaced) {
  const std::string antigo = "[Geral]\nIniciarWindows=1\n[Impressora_0]\nPorta=9100\n";
  const struct {
    const char* FNome;
    // Puts something unreadable at the path; returns a failure text, or "".
    std::function<std::string(const std::string&)> FPreparar;
    std::string FMotivo;
    bool FSemPrivilegios;  // root reads anything: run as an ordinary user
  } cases[] = {
      {"a folder in its place",
       [](const std::string& ACaminho) {
         // A folder at the path; reading it fails with EISDIR.
         return Passo(::mkdir(ACaminho.c_str(), 0755) == 0, "mkdir");
       },
       DescreverErroSistema(EISDIR), false},
      {"a pipe in its place (must not hang)",
       [](const std::string& ACaminho) {
         // Opening a FIFO for reading blocks until a writer appears, so it must be refused before
         // any read.
         return Passo(::mkfifo(ACaminho.c_str(), 0644) == 0, "mkfifo");
       },
       "Não é um arquivo comum", false},
      {"a link that loops",
       [](const std::string& ACaminho) {
         // A link that points to itself; resolving it fails with ELOOP.
         return Passo(::symlink(ACaminho.c_str(), ACaminho.c_str()) == 0, "symlink");
       },
       DescreverErroSistema(ELOOP), false},
      // Reading a process's memory at offset 0 (never mapped) fails with EIO.
      {"an input/output error while reading",
       [](const std::string& ACaminho) {
         return Passo(::symlink("/proc/self/mem", ACaminho.c_str()) == 0, "symlink");
       },
       DescreverErroSistema(EIO), false},
      {"no permission to read",
       [&](const std::string& ACaminho) {
         teste::GravarArquivo(ACaminho, antigo);
         // Mode 0200 is write-only for the owner; root would read it anyway, so this case runs
         // unprivileged.
         return Passo(::chmod(ACaminho.c_str(), 0200) == 0, "chmod");
       },
       DescreverErroSistema(EACCES), true},
      // Sparse: no disk used, and none of it may be read into memory.
      {"larger than any configuration",
       [&](const std::string& ACaminho) {
         teste::GravarArquivo(ACaminho, antigo);
         // 20 << 30 bytes is 20 GiB, far above kTamanhoMaximoConfiguracao, so the size alone
         // decides and nothing is read.
         return Passo(::truncate(ACaminho.c_str(), 20LL << 30) == 0, "truncate");
       },
       MotivoGrandeDemais(kTamanhoMaximoConfiguracao), false},
      {"UTF-16 without a byte-order mark",
       [&](const std::string& ACaminho) {
         std::string utf16;
         for (const char c : antigo) utf16.append({c, '\0'});
         teste::GravarArquivo(ACaminho, utf16);
         return std::string();
       },
       "o arquivo não é texto (byte de controle 0x00 na linha 1): salve-o como texto UTF-8 ou "
       "ANSI, ou UTF-16 com marca de ordem de bytes (BOM)",
       false},
      // Else the log lines would end at the NUL and the job go to "Cozinha".
      {"a NUL inside a printer's name, in a UTF-16 file",
       [&](const std::string& ACaminho) {
         std::string utf16 = "\xFF\xFE";
         for (const char c : antigo + "NomeImpressora=Cozinha" + std::string(1, '\0') + "Bar\n")
           utf16.append({c, '\0'});
         teste::GravarArquivo(ACaminho, utf16);
         return std::string();
       },
       "o arquivo não é texto (byte de controle 0x00 na linha 5): salve-o como texto UTF-8 ou "
       "ANSI, ou UTF-16 com marca de ordem de bytes (BOM)",
       false},
      {"a control character",
       [&](const std::string& ACaminho) {
         teste::GravarArquivo(ACaminho, antigo + "Descricao=\x1B[2J\n");
         return std::string();
       },
       "o arquivo não é texto (byte de controle 0x1B na linha 5): salve-o como texto UTF-8 ou "
       "ANSI, ou UTF-16 com marca de ordem de bytes (BOM)",
       false},
  };
  for (const auto& c : cases) {
    teste::TPastaTemporaria pasta;
    const std::string arquivo = pasta.Caminho("spoolhub.ini");
    ASSERT_EQ(c.FPreparar(arquivo), "") << c.FNome;
    struct stat antes;
    // lstat examines the path itself, so links and the FIFO are measured without following or
    // opening them.
    ASSERT_EQ(::lstat(arquivo.c_str(), &antes), 0) << c.FNome;
    // Not the sparse giant: reading it whole is what must never happen.
    const bool pequeno = S_ISREG(antes.st_mode) && antes.st_size < (1 << 20);
    const std::string bytes_antes = pequeno ? teste::LerArquivo(arquivo) : std::string();

    std::string resultado;
    if (c.FSemPrivilegios) {
      // The folder is made writable so the only thing that stops the save is Salvar's own refusal.
      ASSERT_EQ(::chmod(pasta.Caminho().c_str(), 0777), 0);  // the saver could replace the file
      resultado = ComoUsuarioSemPrivilegios([&] { return CarregarESalvar(arquivo); });
    } else {
      resultado = CarregarESalvar(arquivo);
    }

    EXPECT_EQ(resultado, "Não foi possível ler o arquivo de configuração " + arquivo + ": " +
                             c.FMotivo + "|Unable to write to " + arquivo +
                             ": o arquivo existente não pôde ser lido e foi preservado")
        << c.FNome;
    struct stat depois;
    ASSERT_EQ(::lstat(arquivo.c_str(), &depois), 0) << c.FNome;
    // The same inode, mode, size and modification time: the file was neither replaced nor touched.
    EXPECT_EQ(depois.st_ino, antes.st_ino) << c.FNome;
    EXPECT_EQ(depois.st_mode, antes.st_mode) << c.FNome;
    EXPECT_EQ(depois.st_size, antes.st_size) << c.FNome;
    EXPECT_EQ(depois.st_mtim.tv_nsec, antes.st_mtim.tv_nsec) << c.FNome;
    if (pequeno) {
      EXPECT_EQ(teste::LerArquivo(arquivo), bytes_antes) << c.FNome;
    }
    EXPECT_EQ(pasta.Nomes(), std::vector<std::string>{"spoolhub.ini"}) << c.FNome;
  }
}

#endif  // _WIN32

TEST(TConfigManager, EstadoArquivoFollowsEachCarregarAndOnlyIlegivelStopsSaving) {
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  TConfigManager config(arquivo);
  // Before any Carregar the state is Ausente.
  EXPECT_EQ(config.EstadoArquivo(), TEstadoArquivo::Ausente);

  config.Carregar();  // no file: nothing lost by writing one
  EXPECT_EQ(config.EstadoArquivo(), TEstadoArquivo::Ausente);
  EXPECT_EQ(config.ProblemaArquivo(), "");
  EXPECT_FALSE(std::filesystem::exists(arquivo));
  Adicionar(config, {9100, "A", "", true});
  // A file that did not exist can be written: there is nothing to lose.
  config.Salvar();
  EXPECT_EQ(config.EstadoArquivo(), TEstadoArquivo::Ausente);  // Salvar does not change it

  config.Carregar();
  EXPECT_EQ(config.EstadoArquivo(), TEstadoArquivo::Lido);
  EXPECT_EQ(config.ListaImpressoras().size(), 1u);

  std::filesystem::remove(arquivo);
  // A folder in its place makes the next Carregar report Ilegivel and empty the store.
  std::filesystem::create_directory(arquivo);
  config.Carregar();
  EXPECT_EQ(config.EstadoArquivo(), TEstadoArquivo::Ilegivel);
  EXPECT_NE(config.ProblemaArquivo(), "");
  // Refused while Ilegivel, even though the store was emptied and is not worth saving.
  EXPECT_THROW(config.Salvar(), EIniFileException);

  // Mended by hand: the next Carregar reads it and saving works again.
  std::filesystem::remove(arquivo);
  teste::GravarArquivo(arquivo, "[Impressora_0]\nPorta=9102\n");
  // Carregar clears the Ilegivel state; the save that follows keeps 9102 and appends 9103.
  config.Carregar();
  EXPECT_EQ(config.EstadoArquivo(), TEstadoArquivo::Lido);
  EXPECT_EQ(config.ProblemaArquivo(), "");
  Adicionar(config, {9103, "B", "", true});
  config.Salvar();
  TConfigManager relido(arquivo);
  relido.Carregar();
  EXPECT_EQ(Mapeamentos(relido),
            (std::vector<TMapeamento>{{9102, "", "", true}, {9103, "B", "", true}}));
}

#ifndef _WIN32
// The installed layout: the programs' folder only root may write, holding a
// link to the file in a folder that the saving user may write.
TEST(TConfigManager, SavingThroughALinkReplacesItsTargetAndKeepsTheLink) {
  const struct {
    const char* FNome;
    bool FAlvoExiste;
    std::vector<std::string> FLinks;  // from the programs' link onwards, each pointing to the next
  } cases[] = {
      {"absolute link", true, {"{dados}/spoolhub.ini"}},
      {"relative link", true, {"../dados/spoolhub.ini"}},
      {"dangling link creates the target", false, {"{dados}/spoolhub.ini"}},
      // Every link beside the programs, where only their owner may make one.
      {"chain of links, dangling", false, {"elo.ini", "{dados}/spoolhub.ini"}},
  };
  for (const auto& c : cases) {
    teste::TPastaTemporaria pasta;
    const std::string programas = pasta.Caminho("programas");
    const std::string dados = pasta.Caminho("dados");
    std::filesystem::create_directory(programas);
    std::filesystem::create_directory(dados);
    const std::string link = programas + "/spoolhub.ini";
    const std::string alvo = dados + "/spoolhub.ini";
    std::vector<std::string> textos;
    std::string origem = link;
    // origem follows the chain: each link is created where the previous one points, and a relative
    // target is resolved against the folder of the link that holds it.
    for (std::string texto : c.FLinks) {
      if (texto.starts_with("{dados}")) texto.replace(0, 7, dados);
      ASSERT_EQ(::symlink(texto.c_str(), origem.c_str()), 0) << c.FNome;
      textos.push_back(texto);
      origem = std::filesystem::path(texto).is_absolute()
                   ? texto
                   : (std::filesystem::path(origem).parent_path() / texto).string();
    }
    if (c.FAlvoExiste) {
      teste::GravarArquivo(alvo, "[Impressora_0]\nPorta=9100\n");
      // Mode 0664 is checked after the save, which must give the replaced target the same mode.
      ASSERT_EQ(::chmod(alvo.c_str(), 0664), 0);
    }
    ASSERT_EQ(::chmod(pasta.Caminho().c_str(), 0755), 0);
    // programas is read-only, so the save can succeed only by creating its new file beside the
    // target in dados.
    ASSERT_EQ(::chmod(programas.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dados.c_str(), 0777), 0);

    const std::string resultado = ComoUsuarioSemPrivilegios([&]() -> std::string {
      TConfigManager config(link);
      config.Carregar();
      const TEstadoArquivo esperado =
          c.FAlvoExiste ? TEstadoArquivo::Lido : TEstadoArquivo::Ausente;
      // A dangling link must count as Ausente, not Ilegivel, so the save creates the target.
      if (config.EstadoArquivo() != esperado) return "wrong state: " + config.ProblemaArquivo();
      if (config.ListaImpressoras().size() != (c.FAlvoExiste ? 1u : 0u)) return "target not read";
      Adicionar(config, {9101, "Nova", "", true});
      try {
        config.Salvar();
      } catch (const EIniFileException& erro) {
        return erro.what();
      }
      return "saved";
    });
    // Write permission is restored so the temporary folder can be deleted.
    ASSERT_EQ(::chmod(programas.c_str(), 0755), 0);  // so the folder can be removed

    EXPECT_EQ(resultado, "saved") << c.FNome;
    // The link still holds the same target text: it was kept, not replaced by a file.
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), textos.front()) << c.FNome;
    EXPECT_EQ(std::filesystem::is_symlink(programas + "/elo.ini"), c.FLinks.size() > 1) << c.FNome;
    TConfigManager relido(alvo);
    relido.Carregar();
    // The mapping saved through the link reads back from the target path.
    EXPECT_EQ(relido.ListaImpressoras().size(), c.FAlvoExiste ? 2u : 1u) << c.FNome;
    EXPECT_EQ(teste::LerArquivo(link), teste::LerArquivo(alvo)) << c.FNome;
    if (c.FAlvoExiste) {
      EXPECT_EQ(std::filesystem::status(alvo).permissions() & std::filesystem::perms::all,
                std::filesystem::perms(0664))
          << c.FNome;
    }
    // The new file was made beside the target: nothing left, nothing beside the link.
    EXPECT_EQ(pasta.Nomes(), (std::vector<std::string>{"dados", "programas"})) << c.FNome;
    EXPECT_EQ(teste::NomesNaPasta(programas),
              c.FLinks.size() > 1 ? (std::vector<std::string>{"elo.ini", "spoolhub.ini"})
                                  : std::vector<std::string>{"spoolhub.ini"})
        << c.FNome;
    EXPECT_EQ(teste::NomesNaPasta(dados), std::vector<std::string>{"spoolhub.ini"}) << c.FNome;
  }
}

#endif  // _WIN32

TEST(TConfigManager, KeepsTheFileBesideTheExecutableWhateverTheWorkingFolder) {
  // The folder that the build names in SPOOLHUB_CONFIG_TEST_DIR, where the default store is
  // expected to keep its file.
  const std::filesystem::path pasta_programa = SPOOLHUB_CONFIG_TEST_DIR;
  const std::filesystem::path esperado = pasta_programa / "spoolhub.ini";
  // Removes any file left by an earlier run, so the reread below sees only this test's save.
  std::filesystem::remove(esperado);

  teste::TPastaTemporaria outra;
  const std::filesystem::path anterior = std::filesystem::current_path();
  // Runs from another working folder, to show that the default path does not depend on it.
  std::filesystem::current_path(outra.Caminho());
  TConfigManager config;
  Adicionar(config, {9105, "P", "", true});
  config.Salvar();
  TConfigManager relido;
  relido.Carregar();
  // Restored before any check and before the temporary folder is deleted.
  std::filesystem::current_path(anterior);

  EXPECT_TRUE(std::filesystem::equivalent(config.ArquivoConfig(), esperado));
  EXPECT_TRUE(std::filesystem::path(config.ArquivoConfig()).is_absolute());
  EXPECT_EQ(relido.ListaImpressoras().size(), 1u);
  // Nothing was written to the working folder.
  EXPECT_TRUE(outra.Nomes().empty());
  std::filesystem::remove(esperado);
}

}  // namespace
}  // namespace spoolhub
