// End to end through the Windows print spooler. Under Wine (tests/wine) run
// by tests/cups/with-private-cups: Wine's winspool hands the jobs to the
// private CUPS scheduler named by CUPS_SERVER, whose raw queue "Cozinha"
// stores them in SPOOLHUB_SINK_ROOT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/test_support.h"
#include "engine/mensagens.h"
#include "engine/spooler.h"
#include "engine/spoolhub_manager.h"

namespace spoolhub {
namespace {

using namespace teste;
namespace fs = std::filesystem;
using TMsgs = std::vector<std::string>;

// SPOOLHUB_SINK_ROOT is a path of the Linux side: Wine shows "/" as Z:.
fs::path RaizSink() {
  // Returns an empty path when the variable is unset, which SetUp treats as a failure; a Linux
  // path such as /srv/sink becomes Z:\srv\sink so Windows file calls inside Wine can reach it.
  const char* raiz = std::getenv("SPOOLHUB_SINK_ROOT");
  if (!raiz) return {};
  std::string caminho = raiz;
  if (!caminho.empty() && caminho[0] == '/') caminho = "Z:" + caminho;
  std::replace(caminho.begin(), caminho.end(), '/', '\\');
  return fs::path(caminho);
}

// The finished jobs the sink of AFila has stored, oldest first.
std::vector<fs::path> Recebidos(const std::string& AFila) {
  std::vector<fs::path> arquivos;
  std::error_code erro;
  // The error_code overload makes a missing queue directory yield an empty list instead of
  // throwing, so a count taken before the first job is zero.
  for (const auto& item : fs::directory_iterator(RaizSink() / AFila, erro))
    if (item.path().extension() == ".bin") arquivos.push_back(item.path());
  // Sorted by path name, so back() is the last file in name order, which the byte comparison
  // reads.
  std::sort(arquivos.begin(), arquivos.end());
  return arquivos;
}

std::string Ler(const fs::path& ACaminho) {
  // Binary mode keeps every byte as stored, so the comparison with the sent data is exact.
  std::ifstream in(ACaminho, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TWinspoolTest : public TTesteEngine {
 protected:
  void SetUp() override {
    TTesteEngine::SetUp();
    ASSERT_FALSE(RaizSink().empty()) << "run through with-private-cups";
    // Built with default options, so jobs go through the system spooler returned by
    // SpoolerSistema.
    FManager = std::make_unique<TSpoolhubManager>();  // the system spooler: winspool
    FManager->SetOnLog(FJanela.Log());
  }
  void TearDown() override {
    FManager.reset();
    TTesteEngine::TearDown();
  }
  int32_t Iniciar(const std::string& AImpressora) {
    const int32_t porta = PortaLivre();
    EXPECT_TRUE(FManager->IniciarServidor(porta, AImpressora));
    // The listener's first logged message for the port is taken as a sign that it has started.
    EXPECT_TRUE(Esperar([&] { return !FJanela.Mensagens(porta).empty(); }));
    return porta;
  }
  // Sends ADados as one job and returns the client thread's messages.
  TMsgs Imprimir(int32_t APorta, const std::string& ADados) {
    // Messages logged before this job are skipped, so the result holds only this connection's
    // lines.
    const size_t antes = FJanela.Mensagens(APorta).size();
    const TSocket fd = Conectar(APorta);
    EXPECT_NE(fd, SOCKET_NENHUM);
    EXPECT_TRUE(EnviarTudo(fd, ADados));
    FecharConexao(fd);
    EXPECT_TRUE(
        Esperar([&] { return FJanela.Contar(APorta, mensagens::ClienteDesconectado) > 0; }, 60s));
    const TMsgs todas = FJanela.Mensagens(APorta);
    // Clearing the window means the next call's disconnect wait cannot match this job's message.
    FJanela = TJanelaTeste();
    return TMsgs(todas.begin() + static_cast<std::ptrdiff_t>(antes), todas.end());
  }

  TJanelaTeste FJanela;
  std::unique_ptr<TSpoolhubManager> FManager;
};

TEST_F(TWinspoolTest, ListsTheInstalledPrinters) {
  const auto impressoras = SpoolerSistema()->Impressoras();
  EXPECT_NE(std::find(impressoras.begin(), impressoras.end(), "Cozinha"), impressoras.end())
      << impressoras.size() << " printers listed";
  EXPECT_TRUE(SpoolerSistema()->Acessivel());
}

TEST_F(TWinspoolTest, JobsReachThePrinterByteIdenticalWithTheirMessagesInOrder) {
  const int32_t porta = Iniciar("Cozinha");
  // Runs 10240 bytes and then 1048576 bytes on the same listener.
  for (size_t tamanho : {size_t{256 * 40}, size_t{1024 * 1024}}) {
    SCOPED_TRACE(tamanho);
    // Counted first, so the wait below looks for exactly one new stored job.
    const size_t antes = Recebidos("Cozinha").size();
    const std::string dados = BytesSequenciais(tamanho);
    ASSERT_EQ(Imprimir(porta, dados),
              (TMsgs{mensagens::ClienteConectado, mensagens::ConexaoFechadaCliente,
                     mensagens::TotalRecebido(tamanho), mensagens::AguardandoFila,
                     mensagens::Enviado(tamanho, "Cozinha"), mensagens::ImpressaoFinalizada,
                     mensagens::ClienteDesconectado}));
    ASSERT_TRUE(Esperar([&] { return Recebidos("Cozinha").size() == antes + 1; }, 60s))
        << "the job did not reach the printer";
    EXPECT_TRUE(Ler(Recebidos("Cozinha").back()) == dados) << "the bytes changed on the way";
  }
}

TEST_F(TWinspoolTest, AnUnknownPrinterFailsAtOpenWithTheSpoolersCode) {
  const int32_t porta = Iniciar("Inexistente");
  // Iniciar only waits for some message; this waits until the not-found report has appeared
  // exactly once.
  ASSERT_TRUE(Esperar([&] {
    return FJanela.Contar(porta, mensagens::ImpressoraNaoEncontrada("Inexistente")) == 1;
  }));
  // 1801 is ERROR_INVALID_PRINTER_NAME, which ErroWinspool maps to ImpressoraNaoEncontradaSpooler,
  // so the detail text is checked together with the code.
  EXPECT_EQ(Imprimir(porta, "abc"),
            (TMsgs{mensagens::ClienteConectado, mensagens::ConexaoFechadaCliente,
                   mensagens::TotalRecebido(3), mensagens::AguardandoFila,
                   mensagens::ErroAbrirImpressora("Inexistente", 1801) +
                       mensagens::Detalhe(mensagens::ImpressoraNaoEncontradaSpooler),
                   mensagens::ImpressaoFinalizada, mensagens::ClienteDesconectado}));
}

}  // namespace
}  // namespace spoolhub
