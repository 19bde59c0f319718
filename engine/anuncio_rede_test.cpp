/*
 * Tests the announcement helpers and the manager's use of an announcer. The pure functions come
 * first: the instance name built from port, printer and description, the TXT record, the escaped
 * full DNS name, and the reach worked out from a listen address through an interface lookup passed
 * in as a function. A fixture then gives the manager a TAnuncioRegistrado, which writes each
 * announce and withdrawal into a map the test owns. The tests check that map after starts, stops,
 * new descriptions and turning announcing off and on. Last, the system announcer of each platform,
 * with its service missing, must log exactly one line however often it is called.
 */
#include "engine/anuncio_rede.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <tuple>

#include "base/utf8.h"
#include "engine/fake_spooler.h"
#include "engine/mensagens.h"
#include "engine/spoolhub_manager.h"
#include "tests/support/engine_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <net/if.h>
#endif

namespace spoolhub {
namespace {

using namespace teste;

// The name is the trimmed, cleaned description, or else the printer, or else "Spoolhub <port>". It
// is then cut to whole UTF-8 characters within MaxNomeInstancia bytes, 63 by the cut cases, and a
// blank left at the cut is dropped too.
TEST(NomeInstanciaAnuncio, DescriptionThenPrinterThenPortCleanedAndCut) {
  const std::string a62(62, 'a');
  struct TCaso {
    const char* Nome;
    int32_t Porta;
    std::string Impressora, Descricao, Esperado;
  } casos[] = {
      {"description", 9100, "EPSON_TM_T20", "Cozinha", "Cozinha"},
      {"blank description: the printer", 9100, "EPSON_TM_T20", "   ", "EPSON_TM_T20"},
      {"both blank", 9101, " ", "", "Spoolhub 9101"},
      {"ends trimmed", 9100, "P", "  Bar 2  ", "Bar 2"},
      {"control characters", 9100, "P", "Caixa\t1\n", "Caixa 1"},
      {"dots and UTF-8 kept", 9100, "P", "Balcão 1.2", "Balcão 1.2"},
      {"cut at 63 bytes", 9100, "P", std::string(70, 'x'), std::string(63, 'x')},
      // 62 + 2 bytes: the "ã" would cross byte 63, so it goes whole.
      {"no split character", 9100, "P", a62 + "ã", a62},
      {"no blank left by the cut", 9100, "P", std::string(62, 'y') + " z", std::string(62, 'y')},
      // Invisible format characters go: U+202E would show "Cozinha" as
      // "ahnizoC"; zero-width ones and U+FEFF make look-alike names.
      {"right-to-left override", 9100, "P",
       "\u202E"
       "Cozinha",
       "Cozinha"},
      {"bidirectional isolates and marks", 9100, "P",
       "\u2066"
       "Bar\u2069\u200F",
       "Bar"},
      {"zero-width and BOM", 9100, "P", "Cai\u200Bxa\uFEFF 1\u200D", "Caixa 1"},
      {"soft hyphen and tag characters", 9100, "P", "Ba\u00ADlc\U000E0041\U000E007Fao", "Balcao"},
      {"only format characters: the printer", 9100, "EPSON", "\u202E\u200B", "EPSON"},
      {"C1 controls and line separators as blanks", 9100, "P",
       "A\u0085"
       "B\u2028"
       "C",
       "A B C"},
      {"bytes that are not UTF-8 dropped", 9100, "P",
       "Caf\xE9 \xFF"
       "Bar",
       "Caf Bar"},
      {"letters of other scripts kept", 9100, "P", "厨房 Ñandú", "厨房 Ñandú"},
  };
  // caso.Nome labels each failure, so one broken case does not hide the others.
  for (const TCaso& caso : casos) {
    const std::string nome = NomeInstanciaAnuncio(caso.Porta, caso.Impressora, caso.Descricao);
    EXPECT_EQ(nome, caso.Esperado) << caso.Nome;
    // The byte bound is checked on its own, so a wrong name that is too long still fails twice.
    EXPECT_LE(nome.size(), MaxNomeInstancia) << caso.Nome;
  }
}

// Five pairs in fixed order: ty carries the cleaned printer and note the cleaned description.
TEST(RegistroTxtAnuncio, BonjourKeysInOrderWithinTheirLimits) {
  EXPECT_EQ(RegistroTxtAnuncio("EPSON_TM_T20", "Cozinha"),
            (std::vector<TItemTxt>{{"txtvers", "1"},
                                   {"qtotal", "1"},
                                   {"pdl", "application/octet-stream"},
                                   {"ty", "EPSON_TM_T20"},
                                   {"note", "Cozinha"}}));
  // A blank description gives an empty note; unlike the instance name, it does not fall back to
  // the printer.
  EXPECT_EQ(RegistroTxtAnuncio(" Bar ", "")[4], (TItemTxt{"note", ""}));
  // ty is cleaned like the name: the blank and the trailing newline go.
  EXPECT_EQ(RegistroTxtAnuncio(" Bar\n", "")[3], (TItemTxt{"ty", "Bar"}));
  // Invisible format characters are removed from the note as well.
  EXPECT_EQ(RegistroTxtAnuncio("Bar",
                               "\u202E"
                               "Fundos")[4],
            (TItemTxt{"note", "Fundos"}));

  // A name of 300 bytes in two-byte characters: "ty=" plus the value stays
  // within one TXT string, and no character is cut in half.
  std::string longo;
  // 150 two-byte characters make 300 bytes, more than one TXT string can hold.
  for (int i = 0; i < 150; ++i) longo += "é";
  const std::vector<TItemTxt> txt = RegistroTxtAnuncio(longo, longo);
  for (const TItemTxt& item : txt) {
    // Each key, plus the "=" byte, plus its value must fit in MaxItemTxt, and the cut must leave
    // valid UTF-8.
    EXPECT_LE(item.Chave.size() + 1 + item.Valor.size(), MaxItemTxt) << item.Chave;
    EXPECT_TRUE(Utf8Valido(item.Valor)) << item.Chave;
  }
  EXPECT_EQ(txt[3].Valor.size(), 252u);  // 255 - "ty=" is 252, an even number of bytes
  EXPECT_EQ(txt[4].Valor.size(), 250u);  // 255 - "note=" is 250
}

// A dot or backslash in the label is escaped with a backslash, so "1.2" does not start a new DNS
// label. RotuloInstancia in the Windows announcer undoes this: it copies the byte after each
// backslash and stops at the first unescaped dot.
TEST(NomeCompletoInstancia, DotsAndBackslashesStayInsideTheLabel) {
  EXPECT_EQ(NomeCompletoInstancia("Cozinha"), "Cozinha._pdl-datastream._tcp.local");
  EXPECT_EQ(NomeCompletoInstancia("Caixa 1.2"), "Caixa 1\\.2._pdl-datastream._tcp.local");
  EXPECT_EQ(NomeCompletoInstancia("a\\b"), "a\\\\b._pdl-datastream._tcp.local");
}

// The result is {announce, interface index, family}. A blank listen address means every interface
// and both families, a wildcard means every interface with one family, and a concrete address
// means the interface that holds it. An IPv4-mapped IPv6 address counts as IPv4.
TEST(AlcanceAnuncio, OnlyWhereTheMappingListens) {
  using F = TAlcanceAnuncio::TFamilia;
  // This computer, as the table sees it: two addresses on interface 3, one on 4.
  const TInterfaceDoEndereco interfaces = [](const TEnderecoIp& AEndereco) {
    // The lookup is passed in, so these cases do not depend on the addresses of the machine
    // running them.
    const std::string texto = TextoEndereco(AEndereco);
    if (texto == "192.168.0.10" || texto == "fd00::10") return std::optional<uint32_t>(3);
    if (texto == "10.8.0.1") return std::optional<uint32_t>(4);
    return std::optional<uint32_t>();
  };
  const struct {
    const char* Escuta;
    TAlcanceAnuncio Esperado;
  } casos[] = {
      {"", {true, 0, F::Ambas}},
      {" \t", {true, 0, F::Ambas}},
      {"0.0.0.0", {true, 0, F::Ipv4}},
      {"::", {true, 0, F::Ipv6}},
      {"192.168.0.10", {true, 3, F::Ipv4}},
      {" 10.8.0.1 ", {true, 4, F::Ipv4}},
      {"::ffff:192.168.0.10", {true, 3, F::Ipv4}},
      {"fd00::10", {true, 3, F::Ipv6}},
      // Only this computer reaches these: announced nowhere.
      {"127.0.0.1", {false, 0, F::Ambas}},
      {"127.3.2.1", {false, 0, F::Ambas}},
      {"::1", {false, 0, F::Ambas}},
      {"::ffff:127.0.0.1", {false, 0, F::Ambas}},
      // Held by no interface, or not an address: it never listens.
      {"192.0.2.7", {false, 0, F::Ambas}},
      {"localhost", {false, 0, F::Ambas}},
  };
  // The cases with padding show that the listen text is trimmed before it is parsed.
  for (const auto& caso : casos)
    EXPECT_EQ(AlcanceAnuncio(caso.Escuta, interfaces), caso.Esperado) << caso.Escuta;
}

#ifndef _WIN32
TEST(InterfaceDoEndereco, TheSystemsInterfaceOfALocalAddress) {
  // The real lookup: the loopback address lies on the interface the system calls "lo".
  EXPECT_EQ(InterfaceDoEndereco(*LerEnderecoIp("127.0.0.1")), if_nametoindex("lo"));
  EXPECT_EQ(InterfaceDoEndereco(*LerEnderecoIp("192.0.2.7")), std::nullopt);  // documentation range
}
#endif

// What the manager asks of its announcer: the ports it announces now, with
// printer, description and reach.
class TAnuncioRegistrado final : public TAnuncioRede {
 public:
  // What one Anunciar call recorded; the defaulted == lets EXPECT_EQ compare all three fields at
  // once.
  struct TAnuncio {
    std::string Impressora, Descricao;
    TAlcanceAnuncio Alcance;
    bool operator==(const TAnuncio&) const = default;
  };
  using TEstado = std::map<int32_t, TAnuncio>;
  // AEstado is held by reference and must outlive the announcer; AAnuncios may be null when no
  // count is wanted.
  explicit TAnuncioRegistrado(TEstado& AEstado, int* AAnuncios = nullptr)
      : FEstado(AEstado), FAnuncios(AAnuncios) {}
  void Anunciar(int32_t APorta, const std::string& ANomeImpressora, const std::string& ADescricao,
                const TAlcanceAnuncio& AAlcance) override {
    // A repeat for the same port overwrites the entry, so the map always holds the latest
    // announcement per port.
    FEstado[APorta] = {ANomeImpressora, ADescricao, AAlcance};
    if (FAnuncios != nullptr) ++*FAnuncios;
  }
  // Withdrawing a port that was never announced erases nothing.
  void Retirar(int32_t APorta) override { FEstado.erase(APorta); }

 private:
  TEstado& FEstado;
  int* FAnuncios;
};

class TAnuncioManagerTest : public TTesteEngine {
 protected:
  void SetUp() override {
    TTesteEngine::SetUp();
    FSpooler->ListaImpressoras = {"Cozinha", "Bar"};
    // The fake spooler offers two printers; the manager only ever sees it through the options.
    FManager = std::make_unique<TSpoolhubManager>(Opcoes({.Spooler = FSpooler}));
    FManager->SetOnLog(FJanela.Log());
    FManager->SetOnStatus(FJanela.Status());
    // The manager owns the announcer, while the fixture keeps the map and the counter it writes
    // to.
    FManager->SetAnuncioRede(std::make_unique<TAnuncioRegistrado>(FAnunciados, &FAnuncios));
  }
  void TearDown() override {
    // The manager is ended first, so its stops and withdrawals still find FAnunciados and the
    // window alive.
    FManager.reset();
    TTesteEngine::TearDown();
  }
  bool Escutando(int32_t APorta) {
    // Listening is reported asynchronously, so the state is polled rather than read once.
    return Esperar([&] { return FManager->EstadoServidor(APorta) == TEstadoServidor::Escutando; });
  }

  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  TJanelaTeste FJanela;
  TAnuncioRegistrado::TEstado FAnunciados;
  int FAnuncios = 0;  // calls of Anunciar
  // Declared last, so it is also destroyed before the map and counter its announcer refers to.
  std::unique_ptr<TSpoolhubManager> FManager;
};

TEST_F(TAnuncioManagerTest, AnnouncedWhileListeningWithdrawnAtEachKindOfStop) {
  const std::vector<int32_t> portas = PortasLivres(3);
  const int32_t a = portas[0], b = portas[1], c = portas[2];
  ASSERT_TRUE(FManager->IniciarServidor(a, "Cozinha", "Cozinha dos fundos"));
  // The second and third servers start as a batch, with failures going to the window's log.
  FManager->IniciarServidores({{b, "Bar", "Bar"}, {c, "Cozinha", ""}}, FJanela.Log());
  ASSERT_TRUE(Escutando(a) && Escutando(b) && Escutando(c));
  // The announcement follows the listener's report, served on this thread.
  ASSERT_TRUE(Esperar([&] { return FAnunciados.size() == 3; }));
  using TAnuncio = TAnuncioRegistrado::TAnuncio;
  EXPECT_EQ(FAnunciados[a], (TAnuncio{"Cozinha", "Cozinha dos fundos", {}}));
  EXPECT_EQ(FAnunciados[b], (TAnuncio{"Bar", "Bar", {}}));
  EXPECT_EQ(FAnunciados[c], (TAnuncio{"Cozinha", "", {}}));
  // The window's own status handler still hears every report.
  EXPECT_EQ(FJanela.StatusRecebidos().size(), 3u);

  FManager->PararServidor(a);
  // Withdrawal happens within PararServidor: the map is checked at once, with no waiting.
  EXPECT_EQ(FAnunciados.count(a), 0u);
  EXPECT_EQ(FAnunciados.size(), 2u);
  FManager->PararTodos();
  EXPECT_TRUE(FAnunciados.empty());

  // Restarted: announced again.
  ASSERT_TRUE(FManager->IniciarServidor(a, "Cozinha", "Cozinha"));
  ASSERT_TRUE(Esperar([&] { return FAnunciados.count(a) == 1; }));
  // Destroying the manager withdraws the restarted port without an explicit stop.
  FManager.reset();  // the manager's end stops and withdraws too
  EXPECT_TRUE(FAnunciados.empty());
}

TEST_F(TAnuncioManagerTest, ServersThatNeverListenAreNeverAnnounced) {
  const int32_t livre = PortaLivre();
  // Taken by another socket of this test: bind fails.
  TPortaOcupada ocupada;
  // IniciarServidor still returns true here. The bind failure arrives later, as the Encerrado
  // state.
  ASSERT_TRUE(FManager->IniciarServidor(ocupada.Porta(), "Cozinha", "Ocupada"));
  // 70000 lies beyond the largest TCP port, 65535, so this server never listens either.
  ASSERT_TRUE(FManager->IniciarServidor(70000, "Cozinha", "Fora da faixa"));
  ASSERT_TRUE(FManager->IniciarServidor(livre, "Bar", "Livre"));
  ASSERT_TRUE(Esperar([&] {
    return FManager->EstadoServidor(ocupada.Porta()) == TEstadoServidor::Encerrado &&
           FManager->EstadoServidor(70000) == TEstadoServidor::Encerrado && FAnunciados.size() == 1;
  }));
  // Only the server that reached Escutando is in the map.
  EXPECT_EQ(FAnunciados.count(livre), 1u);
}

TEST_F(TAnuncioManagerTest, LoopbackOnlyServersAreNotAnnounced) {
  const std::vector<int32_t> portas = PortasLivres(3);
  // The fourth field gives the listen addresses. Plain and IPv4-mapped loopback are reachable only
  // from this computer, so AlcanceAnuncio refuses them.
  FManager->IniciarServidores({{portas[0], "Cozinha", "Loopback", {"127.0.0.1", ""}},
                               {portas[1], "Bar", "Loopback mapeado", {"::ffff:127.0.0.1", ""}},
                               {portas[2], "Bar", "Todos", {}}},
                              FJanela.Log());
  ASSERT_TRUE(Escutando(portas[0]) && Escutando(portas[1]) && Escutando(portas[2]));
  // Waiting for all three status reports means the manager has seen every listener before the map
  // size is checked.
  ASSERT_TRUE(Esperar([&] { return FJanela.StatusRecebidos().size() == 3; }));
  ASSERT_EQ(FAnunciados.size(), 1u);
  EXPECT_EQ(FAnunciados.count(portas[2]), 1u);
}

TEST_F(TAnuncioManagerTest, NewDescriptionAnnouncedAnewWithoutStoppingTheListener) {
  const std::vector<int32_t> portas = PortasLivres(2);
  FManager->IniciarServidores({{portas[0], "Cozinha", "Cozinha"}, {portas[1], "Bar", "Bar"}},
                              FJanela.Log());
  ASSERT_TRUE(Esperar([&] { return FAnunciados.size() == 2; }));
  // The number of calls so far, so that only the calls made by SetDescricao are counted.
  const int antes = FAnuncios;
  FManager->SetDescricao(portas[0], "Cozinha dos fundos");
  EXPECT_EQ(FAnunciados[portas[0]].Descricao, "Cozinha dos fundos");
  EXPECT_EQ(FAnuncios, antes + 1);                          // that port alone
  // An unchanged description and a port with no server both leave the counter where it was.
  FManager->SetDescricao(portas[0], "Cozinha dos fundos");  // the same: nothing
  FManager->SetDescricao(PortaLivre(), "Nenhum servidor");  // no server: nothing
  EXPECT_EQ(FAnuncios, antes + 1);
  EXPECT_EQ(FAnunciados.size(), 2u);
  // The listener was never stopped: no report of a stop or a new start.
  EXPECT_EQ(FJanela.StatusRecebidos().size(), 2u);
  EXPECT_EQ(FManager->EstadoServidor(portas[0]), TEstadoServidor::Escutando);
  // A later report of the same listener keeps the new name.
  FManager->SetAnuncioRede(std::make_unique<TAnuncioRegistrado>(FAnunciados));
  EXPECT_EQ(FAnunciados[portas[0]].Descricao, "Cozinha dos fundos");
}

TEST_F(TAnuncioManagerTest, TurnedOffWithdrawsAllTurnedOnAnnouncesWhatListens) {
  const std::vector<int32_t> portas = PortasLivres(2);
  FManager->IniciarServidores({{portas[0], "Cozinha", "Cozinha"}, {portas[1], "Bar", "Bar"}},
                              FJanela.Log());
  ASSERT_TRUE(Esperar([&] { return FAnunciados.size() == 2; }));
  // Turning announcing off withdraws every port straight away, while the listeners keep running.
  FManager->SetAnunciarRede(false);
  EXPECT_FALSE(FManager->AnunciarRede());
  EXPECT_TRUE(FAnunciados.empty());
  FManager->SetAnunciarRede(false);  // the same again: nothing
  // Installing a new announcer turns announcing back on and announces both listening ports.
  FManager->SetAnuncioRede(std::make_unique<TAnuncioRegistrado>(FAnunciados));
  EXPECT_TRUE(FManager->AnunciarRede());
  EXPECT_EQ(FAnunciados.size(), 2u);
  // Still two status reports: neither listener was restarted along the way.
  EXPECT_EQ(FJanela.StatusRecebidos().size(), 2u);  // neither listener restarted
}

TEST_F(TAnuncioManagerTest, OffAnnouncesNothing) {
  // With no announcer, the server still starts and reports, and the map stays empty.
  FManager->SetAnuncioRede(nullptr);
  const int32_t porta = PortaLivre();
  ASSERT_TRUE(FManager->IniciarServidor(porta, "Cozinha", "Cozinha"));
  ASSERT_TRUE(Escutando(porta));
  ASSERT_TRUE(Esperar([&] { return FJanela.StatusRecebidos().size() == 1; }));
  EXPECT_TRUE(FAnunciados.empty());
}

#ifdef _WIN32
// Wine 8 and Windows before 10 1809 have no DnsServiceRegister: one line, then
// silence, and the program goes on.
TEST(AnuncioRedeSistema, WithoutDnsServiceRegisterSaysSoOnce) {
  // This is the same System32-only load the Windows announcer does. Where the function exists the
  // missing-service path cannot be reached, so the test skips.
  HMODULE dll = ::LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dll != nullptr && ::GetProcAddress(dll, "DnsServiceRegister") != nullptr)
    GTEST_SKIP() << "this Windows has DnsServiceRegister";
  TVinculo vinculo;
  std::vector<std::string> log;
  auto anuncio = AnuncioRedeSistema([&](const TEventoLog& AEvento) {
    EXPECT_EQ(AEvento.Tipo, TTipoEvento::AnuncioIndisponivel);
    log.push_back(AEvento.Texto);
  });
  // Two announces and a withdrawal must still produce one line, because the announcer logs the
  // warning only once.
  anuncio->Anunciar(9100, "Cozinha", "Cozinha", {});
  anuncio->Anunciar(9101, "Bar", "Bar", {});
  anuncio->Retirar(9100);
  // The announcer is ended before the log is read.
  anuncio.reset();
  ASSERT_EQ(log.size(), 1u);
  // rfind with position 0 tests that the text starts with this prefix.
  EXPECT_EQ(log[0].rfind("Anúncio na rede indisponível: este Windows não oferece", 0), 0u)
      << log[0];
  EXPECT_NE(log[0].find("- as impressoras continuam acessíveis pelo endereço e porta"),
            std::string::npos);
}
#else
// No system bus, no daemon: one line, then silence.
TEST(AnuncioRedeSistema, WithoutTheDaemonSaysSoOnce) {
  teste::TPastaTemporaria pasta;
  // The system bus address names a path in an empty temporary folder, so no bus and no daemon can
  // be reached.
  const TVariavelAmbiente barramento("DBUS_SYSTEM_BUS_ADDRESS",
                                     ("unix:path=" + pasta.Caminho("sem-barramento")).c_str());
  TVinculo vinculo;
  std::vector<std::string> log;
  {
    // The inner block ends the announcer before the log is read.
    auto anuncio = AnuncioRedeSistema([&](const TEventoLog& AEvento) {
      EXPECT_EQ(AEvento.Tipo, TTipoEvento::AnuncioIndisponivel);
      log.push_back(AEvento.Texto);
    });
    anuncio->Anunciar(9100, "Cozinha", "Cozinha", {});
    anuncio->Anunciar(9101, "Bar", "Bar", {});
    anuncio->Retirar(9100);
  }
  ASSERT_EQ(log.size(), 1u);
  // The daemon case gives its own reason but the same closing words as the Windows one.
  EXPECT_EQ(log[0],
            "Anúncio na rede indisponível: o serviço avahi-daemon não está em execução - as "
            "impressoras continuam acessíveis pelo endereço e porta");
}
#endif

}  // namespace
}  // namespace spoolhub
