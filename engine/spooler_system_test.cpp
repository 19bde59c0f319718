// End to end through the system's print spooler, run by
// tests/cups/with-private-cups: a private CUPS scheduler whose raw queues
// ("Cozinha", and on Linux "Bar") store their jobs in SPOOLHUB_SINK_ROOT.
// On Linux the engine speaks to it through libcups; under Wine (tests/wine)
// through winspool, which Wine hands to the scheduler named by CUPS_SERVER.
#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#else
#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/support/base_test_support.h"
#include "tests/support/engine_test_support.h"
#ifdef _WIN32
#include "base/texto_win32.h"
#endif
#include "engine/mensagens.h"
#include "engine/spooler.h"
#include "engine/spoolhub_manager.h"

namespace spoolhub {
namespace {

using namespace teste;
namespace fs = std::filesystem;
using TEventos = std::vector<TEventoLog>;
using TTextos = std::vector<std::string>;

#ifdef _WIN32
constexpr int kCodigoImpressoraDesconhecida = 1801;  // ERROR_INVALID_PRINTER_NAME
#else
constexpr int kCodigoImpressoraDesconhecida = 1030;  // IPP_STATUS_ERROR_NOT_FOUND
#endif

// A path of the Linux side as this program sees it: Wine shows "/" as Z:.
std::string CaminhoLocal(std::string ACaminho) {
#ifdef _WIN32
  if (!ACaminho.empty() && ACaminho[0] == '/') ACaminho = "Z:" + ACaminho;
  std::replace(ACaminho.begin(), ACaminho.end(), '/', '\\');
#endif
  return ACaminho;
}

fs::path RaizSink() {
  const char* raiz = std::getenv("SPOOLHUB_SINK_ROOT");
  return raiz ? fs::path(CaminhoLocal(raiz)) : fs::path();
}

// The finished jobs the sink of AFila has stored, oldest first.
std::vector<fs::path> Recebidos(const std::string& AFila) {
  std::vector<fs::path> arquivos;
  std::error_code erro;
  for (const auto& item : fs::directory_iterator(RaizSink() / AFila, erro))
    if (item.path().extension() == ".bin") arquivos.push_back(item.path());
  std::sort(arquivos.begin(), arquivos.end());
  return arquivos;
}

std::string Ler(const fs::path& ACaminho) {
  std::ifstream in(ACaminho, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stops (APausar) or starts again the private scheduler, with its queues.
void Agendador(bool APausar) {
  const char* script = std::getenv("SPOOLHUB_PRIVATE_CUPS");
  const char* pasta = std::getenv("SPOOLHUB_CUPS_DIR");
  ASSERT_TRUE(script && pasta);
  const std::string comando =
      std::string(script) + (APausar ? " pause " : " resume ") + "'" + pasta + "'";
#ifdef _WIN32
  // Wine starts programs of the machine it runs on as well: the script is
  // one, run by the machine's shell with the machine's own search path. Such
  // a process has no Windows exit code: its status comes back in a file.
  static int vez = 0;
  const std::string status = std::string(pasta) + "/agendador-" + std::to_string(++vez) + ".status";
  std::wstring linha = L"Z:\\bin\\sh -c \"PATH=/usr/sbin:/usr/bin:/sbin:/bin; " + Utf16(comando) +
                       L"; echo $? >'" + Utf16(status) + L"'\"";
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  PROCESS_INFORMATION processo{};
  ASSERT_TRUE(::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &inicio, &processo))
      << ::GetLastError();
  ::CloseHandle(processo.hThread);
  ::CloseHandle(processo.hProcess);
  const std::string caminho = CaminhoLocal(status);
  std::string resultado;
  ASSERT_TRUE(Esperar(
      [&] {
        std::ifstream in(caminho);
        return static_cast<bool>(std::getline(in, resultado));
      },
      60s))
      << comando;
  ASSERT_EQ(resultado, "0") << comando;
#else
  ASSERT_EQ(std::system(comando.c_str()), 0) << comando;
#endif
}

#ifndef _WIN32

// The jobs of AFila that the scheduler has not finished.
int Pendentes(const std::string& AFila) {
  cups_job_t* trabalhos = nullptr;
  const int total =
      cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, AFila.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  cupsFreeJobs(total, trabalhos);
  return total;
}

/// A proxy on 127.0.0.1 in front of the private scheduler's unix socket that
/// breaks the first connection whose upload carries AMarca: before the rest
/// of that request (the document's last chunk) passes, or (ADepoisDoPedido)
/// after the whole request passed, before any answer comes back. Every other
/// connection passes unchanged.
class TProxyCorte {
 public:
  TProxyCorte(std::string ADestino, std::string AMarca, bool ADepoisDoPedido)
      : FDestino(std::move(ADestino)), FMarca(std::move(AMarca)), FDepois(ADepoisDoPedido) {
    FEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (::bind(FEscuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(FEscuta, 64) != 0 ||
        ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
      return;
    FPorta = ntohs(endereco.sin_port);
    FAceitar = std::thread([this] { Aceitar(); });
  }
  ~TProxyCorte() {
    FParar = true;
    if (FAceitar.joinable()) FAceitar.join();
    for (auto& t : FConexoes) t.join();
    ::close(FEscuta);
  }
  int Porta() const { return FPorta; }
  int Cortes() const { return FCortes; }

 private:
  void Aceitar() {
    while (!FParar) {
      pollfd p{FEscuta, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int cliente = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
      if (cliente < 0) continue;
      FConexoes.emplace_back([this, cliente] { Servir(cliente); });
    }
  }
  void Servir(int ACliente) {
    const int servidor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un destino{};
    destino.sun_family = AF_UNIX;
    std::snprintf(destino.sun_path, sizeof destino.sun_path, "%s", FDestino.c_str());
    if (::connect(servidor, reinterpret_cast<sockaddr*>(&destino), sizeof destino) != 0) {
      ::close(servidor);
      ::close(ACliente);
      return;
    }
    std::string enviado;  // the client's whole upload so far
    bool mudo = false;    // the answer no longer passes
    std::chrono::steady_clock::time_point fim{};
    char buffer[65536];
    while (!FParar) {
      if (mudo && std::chrono::steady_clock::now() >= fim) break;
      pollfd p[2] = {{ACliente, POLLIN, 0}, {servidor, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      if (p[0].revents) {
        const ssize_t n = ::recv(ACliente, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        size_t passa = static_cast<size_t>(n);
        const size_t antes = enviado.size();
        enviado.append(buffer, passa);
        const size_t marca = mudo ? std::string::npos : enviado.find(FMarca);
        if (marca != std::string::npos && !FCortou.exchange(true)) {
          ++FCortes;
          mudo = true;
          fim = std::chrono::steady_clock::now() + 500ms;
          if (!FDepois) {
            passa = marca + FMarca.size() - antes;
            (void)::send(servidor, buffer, passa, MSG_NOSIGNAL);
            break;
          }
        }
        if (::send(servidor, buffer, passa, MSG_NOSIGNAL) < 0) break;
      }
      if (p[1].revents) {
        const ssize_t n = ::recv(servidor, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        if (!mudo && ::send(ACliente, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) < 0) break;
      }
    }
    ::close(servidor);
    ::close(ACliente);
  }

  std::string FDestino, FMarca;
  bool FDepois;
  int FEscuta = -1;
  int FPorta = 0;
  std::atomic<bool> FParar{false};
  std::atomic<bool> FCortou{false};
  std::atomic<int> FCortes{0};
  std::thread FAceitar;
  std::vector<std::thread> FConexoes;  // touched by FAceitar only, until it is joined
};
#endif

class TSpoolerTest : public TTesteEngine {
 protected:
  void SetUp() override {
    TTesteEngine::SetUp();
    ASSERT_FALSE(RaizSink().empty()) << "run through with-private-cups";
    FManager = std::make_unique<TSpoolhubManager>(Opcoes());  // the system spooler
    FManager->SetOnLog(FJanela.Log());
  }
  void TearDown() override {
    FManager.reset();
    TTesteEngine::TearDown();
  }
  // A manager of the system spooler whose jobs wait for it as AEspera says.
  void UsarEspera(const TEsperaSpooler& AEspera) {
    FManager.reset();
    FManager =
        std::make_unique<TSpoolhubManager>(Opcoes({.Spooler = nullptr, .EsperaSpooler = AEspera}));
    FManager->SetOnLog(FJanela.Log());
  }
  int32_t Iniciar(const std::string& AImpressora) {
    const int32_t porta = PortaLivre();
    EXPECT_TRUE(FManager->IniciarServidor(porta, AImpressora));
    EXPECT_TRUE(Esperar([&] { return !FJanela.Eventos(porta).empty(); }));
    return porta;
  }
  // Sends ADados as one job and returns the client thread's messages.
  TEventos Imprimir(int32_t APorta, const std::string& ADados) {
    const size_t antes = FJanela.Eventos(APorta).size();
    const TSocket fd = Conectar(APorta);
    EXPECT_NE(fd, SOCKET_NENHUM);
    EXPECT_TRUE(EnviarTudo(fd, ADados));
    FecharConexao(fd);
    EXPECT_TRUE(
        Esperar([&] { return FJanela.Contar(APorta, TTipoEvento::ClienteDesconectado) > 0; }, 60s));
    const TEventos todas = FJanela.Eventos(APorta);
    FJanela = TJanelaTeste();
    return TEventos(todas.begin() + static_cast<std::ptrdiff_t>(antes), todas.end());
  }

  TJanelaTeste FJanela;
  std::unique_ptr<TSpoolhubManager> FManager;
};

TEST_F(TSpoolerTest, ListsTheInstalledPrinters) {
  auto impressoras = SpoolerSistema()->Impressoras();
#ifdef _WIN32
  // Wine may list printers of its own beside the scheduler's queue.
  EXPECT_NE(std::find(impressoras.begin(), impressoras.end(), "Cozinha"), impressoras.end())
      << impressoras.size() << " printers listed";
#else
  std::sort(impressoras.begin(), impressoras.end());
  EXPECT_EQ(impressoras, (TTextos{"Bar", "Cozinha"}));
#endif
  EXPECT_TRUE(SpoolerSistema()->Acessivel());
  // Looked up by name alone, as a job opens it.
  EXPECT_TRUE(SpoolerSistema()->Existe("Cozinha"));
  EXPECT_FALSE(SpoolerSistema()->Existe("Inexistente"));
}

TEST_F(TSpoolerTest, JobsReachThePrinterByteIdenticalWithTheirMessagesInOrder) {
  const int32_t porta = Iniciar("Cozinha");
  for (size_t tamanho : {size_t{256 * 40}, size_t{1024 * 1024}}) {
    SCOPED_TRACE(tamanho);
    const size_t antes = Recebidos("Cozinha").size();
    const std::string dados = BytesSequenciais(tamanho);
    TEventos linhas = Imprimir(porta, dados);
    ASSERT_EQ(linhas.size(), 7u);
    // The hand-over names the spooler's job; the spooler tells when it is
    // finished, and a number it does not hold counts as finished.
    const TEventoLog enviado = mensagens::Enviado(tamanho, "Cozinha");
    const std::string prefixo = enviado.Texto + " - Trabalho ";
    ASSERT_EQ(linhas[4].Tipo, TTipoEvento::Enviado) << linhas[4].Texto;
    const int id = std::atoi(linhas[4].Texto.c_str() + prefixo.size());
    ASSERT_GT(id, 0) << linhas[4].Texto;
    EXPECT_EQ(linhas[4], mensagens::Enviado(tamanho, "Cozinha", id));
    linhas[4] = enviado;
    EXPECT_TRUE(
        Esperar([&] { return SpoolerSistema()->TrabalhoConcluido("Cozinha", id) == true; }, 60s))
        << "job " << id << " never finished";
    EXPECT_EQ(SpoolerSistema()->TrabalhoConcluido("Cozinha", id + 100000), true);
    ASSERT_EQ(
        linhas,
        (TEventos{mensagens::ClienteConectado("127.0.0.1"), mensagens::ConexaoFechadaCliente(),
                  mensagens::TotalRecebido(tamanho), mensagens::AguardandoFila(), enviado,
                  mensagens::ImpressaoFinalizada(), mensagens::ClienteDesconectado()}));
    ASSERT_TRUE(Esperar([&] { return Recebidos("Cozinha").size() == antes + 1; }, 60s))
        << "the job did not reach the printer";
    EXPECT_TRUE(Ler(Recebidos("Cozinha").back()) == dados) << "the bytes changed on the way";
  }
}

TEST_F(TSpoolerTest, AnUnknownPrinterIsWarnedOfAtStartAndFailsAtOpenWithTheSchedulersCode) {
  const int32_t porta = Iniciar("Inexistente");
  ASSERT_TRUE(Esperar([&] {
    return FJanela.Contar(porta, mensagens::ImpressoraNaoEncontrada("Inexistente")) == 1;
  }));
  EXPECT_EQ(Imprimir(porta, "abc"),
            (TEventos{mensagens::ClienteConectado("127.0.0.1"), mensagens::ConexaoFechadaCliente(),
                      mensagens::TotalRecebido(3), mensagens::AguardandoFila(),
                      mensagens::ErroAbrirImpressora("Inexistente", kCodigoImpressoraDesconhecida) +
                          mensagens::Detalhe(mensagens::ImpressoraNaoEncontradaSpooler),
                      mensagens::ImpressaoFinalizada(), mensagens::ClienteDesconectado()}));
}

// A scheduler restart must cost no ticket and change no order: jobs that
// arrive while it is down wait for it, each printed once, in arrival order.
// Under Wine the printer still opens and the document starts while the
// scheduler is down, and the job fails only as it ends: sent whole again.
TEST_F(TSpoolerTest, JobsArrivingWhileTheSchedulerIsDownPrintOnceAndInOrder) {
  UsarEspera({60s, 200ms, 1s});
  const int32_t porta = Iniciar("Cozinha");
  const size_t antes = Recebidos("Cozinha").size();
  const auto ticket = [](int AIndice) { return "ticket " + std::to_string(100 + AIndice) + "\n"; };
  const auto pedidos = [&] {
    int total = 0;
    for (const auto& m : FJanela.Eventos(porta))
      total += m == mensagens::TotalRecebido(ticket(0).size());
    return total;
  };
  int enviados = 0;
  // Sends the next ticket and waits until its job has asked for the printer.
  const auto enviar = [&] {
    const TSocket fd = Conectar(porta);
    ASSERT_NE(fd, SOCKET_NENHUM);
    ASSERT_TRUE(EnviarTudo(fd, ticket(enviados)));
    FecharConexao(fd);
    ++enviados;
    ASSERT_TRUE(Esperar([&] { return pedidos() == enviados; }));
  };
  const auto pausa = [](std::chrono::milliseconds ATempo) {
    Esperar([] { return false; }, ATempo);
  };

  // Up and warm: the printer's connection is kept from one job to the next.
  for (int i = 0; i < 3; ++i) {
    enviar();
    ASSERT_TRUE(Esperar([&] { return Recebidos("Cozinha").size() == antes + i + 1; }, 30s));
  }
#ifdef _WIN32
  pausa(2s);  // the scheduler hands the last one to its printer
#else
  ASSERT_TRUE(Esperar([] { return Pendentes("Cozinha") == 0; }, 30s));
#endif

  Agendador(true);
  for (int i = 0; i < 8; ++i) {  // about 10 s without a scheduler
    enviar();
    pausa(1250ms);
  }
  Agendador(false);
  for (int i = 0; i < 3; ++i) {
    enviar();
    pausa(200ms);
  }

  ASSERT_TRUE(Esperar(
      [&] { return FJanela.Contar(porta, TTipoEvento::ClienteDesconectado) == enviados; }, 120s));
  ASSERT_TRUE(Esperar([&] { return Recebidos("Cozinha").size() >= antes + enviados; }, 60s));
  pausa(1s);  // a job printed twice would show up now
  const auto recebidos = Recebidos("Cozinha");
  ASSERT_EQ(recebidos.size(), antes + enviados);
  for (int i = 0; i < enviados; ++i)
    EXPECT_EQ(Ler(recebidos[antes + i]), ticket(i)) << "position " << i;
  const TEventos msgs = FJanela.Eventos(porta);
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), mensagens::SpoolerIndisponivel(60s)), 1);
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), mensagens::SpoolerDisponivel()), 1);
#ifdef _WIN32
  // The document was begun, refused at its end, aborted and sent again.
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), mensagens::EnvioInterrompido()), 1);
#endif
  for (const auto& m : msgs) EXPECT_NE(m.Nivel, TNivel::Erro) << m.Texto;
}

// What follows speaks to the scheduler itself (refusing jobs, stopped), to
// libcups' kept connections, or needs the second queue.
// What the system spooler tells of a queue, and the status answers made of
// it: a ready queue is answered online, and a printer the spooler does not
// know is answered online too (it cannot tell). Under Wine, winspool reports
// no more than that: paused, offline, paper and door states of its printers
// are among the checks on real Windows.
TEST_F(TSpoolerTest, AReadyQueueIsToldReadyAndAnsweredOnline) {
  const TEstadoImpressora pronta = SpoolerSistema()->Estado("Cozinha");
  EXPECT_TRUE(pronta.Conhecido);
  EXPECT_TRUE(pronta.Pronta());
  EXPECT_FALSE(SpoolerSistema()->Estado("Inexistente").Conhecido);
  const int32_t porta = Iniciar("Cozinha");
  std::string respostas;
  std::atomic<bool> pronto{false};
  std::thread cliente([&] {
    const TSocket fd = Conectar(porta);
    if (fd != SOCKET_NENHUM &&
        EnviarTudo(fd, std::string("\x10\x04\x01\x10\x04\x04\x1d\x72\x01", 9))) {
      char c;
      while (respostas.size() < 3 && ReceberConexao(fd, &c, 1) == 1) respostas += c;
    }
    FecharConexao(fd);
    pronto = true;
  });
  EXPECT_TRUE(Esperar([&] { return pronto.load(); }, 30s));
  cliente.join();
  EXPECT_EQ(respostas, std::string("\x12\x12\x00", 3));
}

#ifndef _WIN32
// A queue that is not accepting jobs (cupsreject) is often a moment's
// maintenance: the job waits for it a while and prints once it accepts again;
// past the wait it is dropped with the scheduler's reason in one line.
TEST_F(TSpoolerTest, AQueueNotAcceptingJobsIsWaitedForAWhileThenTheJobIsDropped) {
  TEsperaSpooler espera{60s, 200ms, 500ms};
  espera.LimiteAusencia = 3s;
  UsarEspera(espera);
  const int32_t porta = Iniciar("Bar");
  const TEventos aguardando = {mensagens::FilaNaoAceitaAguardando("Bar", 3s)};

  // Accepting again within the wait: printed once, no error.
  size_t antes = Recebidos("Bar").size();
  ASSERT_EQ(std::system("cupsreject Bar"), 0);
  std::thread aceitar([] {
    std::this_thread::sleep_for(1s);
    (void)std::system("cupsaccept Bar");
  });
  TEventos msgs = Imprimir(porta, "na volta\n");
  aceitar.join();
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), aguardando[0]), 1);
  for (const auto& m : msgs) EXPECT_NE(m.Nivel, TNivel::Erro) << m.Texto;
  ASSERT_TRUE(Esperar([&] { return Recebidos("Bar").size() == antes + 1; }, 30s));
  EXPECT_EQ(Ler(Recebidos("Bar").back()), "na volta\n");

  // Still refusing after the wait: dropped, told once with the reason.
  antes = Recebidos("Bar").size();
  ASSERT_EQ(std::system("cupsreject Bar"), 0);
  msgs = Imprimir(porta, "abc");
  ASSERT_EQ(std::system("cupsaccept Bar"), 0);
  // The message with a marker where the scheduler's own reason goes.
  const std::string molde =
      mensagens::ErroIniciarDocumento().Texto +
      mensagens::Detalhe(mensagens::FilaRecusou(mensagens::MotivoSpooler("\x01"))) +
      mensagens::DescartadoAposEspera(3s);
  const std::string inicio = molde.substr(0, molde.find('\x01'));
  const std::string fim = molde.substr(molde.find('\x01') + 1);
  const auto descarte = std::find_if(msgs.begin(), msgs.end(), [&](const TEventoLog& AEvento) {
    return AEvento.Tipo == TTipoEvento::ErroIniciarDocumento && AEvento.Texto.starts_with(inicio) &&
           AEvento.Texto.ends_with(fim);
  });
  ASSERT_NE(descarte, msgs.end()) << ::testing::PrintToString(msgs);
  EXPECT_NE(descarte->Texto.find("Bar"), std::string::npos)
      << "the scheduler's reason names the queue: " << descarte->Texto;
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), aguardando[0]), 1);
  EXPECT_EQ(Recebidos("Bar").size(), antes);
}

// The scheduler's answer to the end of a document lost on the way: the job is
// neither taken as sent nor sent blindly again. The scheduler is asked; a job
// it holds whole is left to print, one without its document is cancelled and
// handed over again. Either way the ticket prints once and nothing is left
// pending.
TEST_F(TSpoolerTest, AnAnswerLostAtTheEndOfAHandOverIsAskedForAndTheTicketPrintsOnce) {
  std::ifstream arquivoPorta(RaizSink() / "Bar.port");
  std::string portaSink;
  arquivoPorta >> portaSink;
  ASSERT_FALSE(portaSink.empty());
  // A queue of its own, so that no connection kept by earlier tests skips the
  // proxy; its jobs go to Bar's sink.
  const std::string criar = "lpadmin -p Corte -E -v socket://127.0.0.1:" + portaSink +
                            "/?waiteof=false -m raw -o cupsSNMPSupplies=false 2>/dev/null";
  ASSERT_EQ(std::system(criar.c_str()), 0);
  const std::string soquete = std::getenv("CUPS_SERVER");
  const struct {
    const char* Nome;
    bool DepoisDoPedido;
  } casos[] = {{"cut before the document's last chunk", false},
               {"cut after the whole request, before the answer", true}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    TProxyCorte proxy(soquete, "FIM-DO-TICKET", caso.DepoisDoPedido);
    ASSERT_NE(proxy.Porta(), 0);
    const std::string servidor = "127.0.0.1:" + std::to_string(proxy.Porta());
    TVariavelAmbiente ambiente("CUPS_SERVER", servidor.c_str());
    UsarEspera(TEsperaSpooler{60s, 200ms, 1s});
    const int32_t porta = Iniciar("Corte");
    const size_t antes = Recebidos("Bar").size();
    const std::string ticket = std::string(caso.Nome) + " FIM-DO-TICKET\n";
    const TEventos msgs = Imprimir(porta, ticket);
    EXPECT_EQ(proxy.Cortes(), 1);
    ASSERT_TRUE(Esperar([&] { return Recebidos("Bar").size() >= antes + 1; }, 30s))
        << ::testing::PrintToString(msgs);
    Esperar([] { return false; }, 2s);  // a second copy would come meanwhile
    EXPECT_EQ(Recebidos("Bar").size(), antes + 1) << ::testing::PrintToString(msgs);
    EXPECT_EQ(Ler(Recebidos("Bar").back()), ticket);
    EXPECT_EQ(std::count_if(
                  msgs.begin(), msgs.end(),
                  [](const TEventoLog& AEvento) { return AEvento.Tipo == TTipoEvento::Enviado; }),
              1)
        << ::testing::PrintToString(msgs);
    for (const auto& m : msgs) EXPECT_NE(m.Nivel, TNivel::Erro) << m.Texto;
    FManager.reset();
  }
  EXPECT_TRUE(Esperar([] { return Pendentes("Corte") == 0; }, 30s));
  (void)std::system("lpadmin -x Corte");
}

// The printer's kept connection serves one job at a time: a second job open
// at once gets a connection of its own, and both arrive whole.
TEST_F(TSpoolerTest, TwoJobsOpenAtOnceOnOnePrinterDoNotShareAConnection) {
  auto spooler = SpoolerSistema();
  const size_t antes = Recebidos("Cozinha").size();
  for (int vez = 0; vez < 2; ++vez) {  // the second time through kept connections
    SCOPED_TRACE(vez);
    TErroSpooler erro;
    auto a = spooler->Abrir("Cozinha", erro);
    auto b = spooler->Abrir("Cozinha", erro);
    ASSERT_TRUE(a && b) << erro.Explicacao;
    ASSERT_TRUE(a->IniciarDocumento("RAW Document", "RAW")) << a->UltimoErro().Explicacao;
    ASSERT_TRUE(b->IniciarDocumento("RAW Document", "RAW")) << b->UltimoErro().Explicacao;
    const std::string dadosA = "job A " + std::to_string(vez),
                      dadosB = "job B " + std::to_string(vez);
    uint64_t escritos = 0;
    ASSERT_TRUE(a->Escrever({reinterpret_cast<const unsigned char*>(dadosA.data()), dadosA.size()},
                            escritos));
    ASSERT_TRUE(b->Escrever({reinterpret_cast<const unsigned char*>(dadosB.data()), dadosB.size()},
                            escritos));
    EXPECT_TRUE(a->FinalizarDocumento());
    EXPECT_TRUE(b->FinalizarDocumento());
    a->Fechar();
    b->Fechar();
  }
  ASSERT_TRUE(Esperar([&] { return Recebidos("Cozinha").size() == antes + 4; }, 60s));
  std::vector<std::string> chegaram;
  for (const auto& arquivo : Recebidos("Cozinha")) chegaram.push_back(Ler(arquivo));
  std::sort(chegaram.begin() + static_cast<std::ptrdiff_t>(antes), chegaram.end());
  EXPECT_EQ(TTextos(chegaram.begin() + static_cast<std::ptrdiff_t>(antes), chegaram.end()),
            (TTextos{"job A 0", "job A 1", "job B 0", "job B 1"}));
}

TEST_F(TSpoolerTest, TwoQueuesPrintSideBySide) {
  const int32_t cozinha = Iniciar("Cozinha"), bar = Iniciar("Bar");
  const size_t antesCozinha = Recebidos("Cozinha").size(), antesBar = Recebidos("Bar").size();
  for (int32_t porta : {cozinha, bar}) {
    const TSocket fd = Conectar(porta);
    EnviarTudo(fd, "ticket " + std::to_string(porta));
    FecharConexao(fd);
  }
  ASSERT_TRUE(Esperar(
      [&] {
        return Recebidos("Cozinha").size() == antesCozinha + 1 &&
               Recebidos("Bar").size() == antesBar + 1;
      },
      60s));
  EXPECT_EQ(Ler(Recebidos("Cozinha").back()), "ticket " + std::to_string(cozinha));
  EXPECT_EQ(Ler(Recebidos("Bar").back()), "ticket " + std::to_string(bar));
}

// A scheduler lost in the middle of a document: the write fails as a
// temporary error (the scheduler never had the whole document), and the
// aborted document never prints, also once the scheduler is back.
TEST_F(TSpoolerTest, ADocumentCutOffByTheSchedulersEndIsTemporaryAndNeverPrints) {
  const size_t antes = Recebidos("Cozinha").size();
  TErroSpooler erro;
  auto impressora = SpoolerSistema()->Abrir("Cozinha", erro);
  ASSERT_TRUE(impressora) << erro.Explicacao;
  ASSERT_TRUE(impressora->IniciarDocumento("RAW Document", "RAW"))
      << impressora->UltimoErro().Explicacao;
  const std::string pedaco = BytesSequenciais(1024 * 1024);
  const std::span<const unsigned char> dados(reinterpret_cast<const unsigned char*>(pedaco.data()),
                                             pedaco.size());
  uint64_t escritos = 0;
  ASSERT_TRUE(impressora->Escrever(dados, escritos));
  Agendador(true);
  // What the connection's buffers still take goes through; then it fails.
  bool falhou = false;
  for (int i = 0; i < 64 && !falhou; ++i) falhou = !impressora->Escrever(dados, escritos);
  ASSERT_TRUE(falhou) << "64 MiB written to a scheduler that is gone";
  EXPECT_TRUE(impressora->UltimoErro().Temporario) << impressora->UltimoErro().Explicacao;
  impressora->Abortar();
  impressora->Fechar();
  Agendador(false);

  // The next job prints, and it alone.
  UsarEspera({60s, 200ms, 1s});
  const int32_t porta = Iniciar("Cozinha");
  Imprimir(porta, "depois\n");
  ASSERT_TRUE(Esperar([&] { return Recebidos("Cozinha").size() >= antes + 1; }, 60s));
  Esperar([] { return false; }, 2s);  // a cut-off job that printed would show up now
  const auto recebidos = Recebidos("Cozinha");
  ASSERT_EQ(recebidos.size(), antes + 1);
  EXPECT_EQ(Ler(recebidos.back()), "depois\n");
}

// A scheduler that reloads its queues answers for a moment that it has no
// such printer. A queue it listed before is waited for and the job printed
// once it is back; the wait is said in the log, with no error.
TEST_F(TSpoolerTest, AQueueThatGoesMissingForAMomentIsWaitedForAndPrintedOnce) {
  TEsperaSpooler espera{60s, 200ms, 1s};
  espera.LimiteAusencia = 30s;
  UsarEspera(espera);
  const int32_t porta = Iniciar("Bar");  // the listener lists the printers as it starts
  const size_t antes = Recebidos("Bar").size();
  std::ifstream arquivoPorta(RaizSink() / "Bar.port");
  std::string portaSink;
  arquivoPorta >> portaSink;
  ASSERT_FALSE(portaSink.empty());
  ASSERT_EQ(std::system("lpadmin -x Bar"), 0);

  const TSocket fd = Conectar(porta);
  ASSERT_TRUE(EnviarTudo(fd, "ticket do bar\n"));
  FecharConexao(fd);
  ASSERT_TRUE(Esperar([&] {
    return FJanela.Contar(porta, mensagens::ImpressoraAusenteAguardando("Bar", 30s)) == 1;
  }));
  Esperar([] { return false; }, 1s);
  const std::string recriar = "lpadmin -p Bar -E -v socket://127.0.0.1:" + portaSink +
                              "/?waiteof=false -m raw -o cupsSNMPSupplies=false 2>/dev/null";
  ASSERT_EQ(std::system(recriar.c_str()), 0);

  ASSERT_TRUE(
      Esperar([&] { return FJanela.Contar(porta, TTipoEvento::ClienteDesconectado) == 1; }, 60s));
  ASSERT_TRUE(Esperar([&] { return Recebidos("Bar").size() == antes + 1; }, 60s));
  EXPECT_EQ(Ler(Recebidos("Bar").back()), "ticket do bar\n");
  const TEventos msgs = FJanela.Eventos(porta);
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), mensagens::SpoolerDisponivel()), 1);
  for (const auto& m : msgs) EXPECT_NE(m.Nivel, TNivel::Erro) << m.Texto;
}

// Pauses (as cupsdisable) or resumes (as cupsenable) AFila on the scheduler.
void PausarFila(const std::string& AFila, bool APausar) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", AFila.c_str());
  ipp_t* pedido = ippNewRequest(APausar ? IPP_OP_PAUSE_PRINTER : IPP_OP_RESUME_PRINTER);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, pedido, "/admin/"));
  ASSERT_LE(cupsLastError(), IPP_STATUS_OK_EVENTS_COMPLETE) << cupsLastErrorString();
}

// A till's status requests get the truth about the queue: offline while it is
// stopped, online once it is started again.
TEST_F(TSpoolerTest, StatusAnswersFollowTheQueueStoppedAndStartedAgain) {
  const int32_t porta = Iniciar("Cozinha");
  const size_t antes = Recebidos("Cozinha").size();
  const int pendentes = Pendentes("Cozinha");
  const auto perguntar = [&] {
    std::string respostas;
    std::atomic<bool> pronto{false};
    std::thread cliente([&] {
      const TSocket fd = Conectar(porta);
      if (fd != SOCKET_NENHUM && EnviarTudo(fd, std::string("\x10\x04\x01\x10\x04\x02", 6))) {
        char c;
        while (respostas.size() < 2 && ReceberConexao(fd, &c, 1) == 1) respostas += c;
      }
      FecharConexao(fd);
      pronto = true;
    });
    EXPECT_TRUE(Esperar([&] { return pronto.load(); }, 30s));
    cliente.join();
    return respostas;
  };
  EXPECT_EQ(perguntar(), "\x12\x12");
  PausarFila("Cozinha", true);
  struct TRetomar {
    ~TRetomar() { PausarFila("Cozinha", false); }
  } retomar;
  EXPECT_TRUE(SpoolerSistema()->Estado("Cozinha").Parada);
  EXPECT_EQ(perguntar(), "\x1a\x12");
  PausarFila("Cozinha", false);
  EXPECT_FALSE(SpoolerSistema()->Estado("Cozinha").Parada);
  EXPECT_EQ(perguntar(), "\x12\x12");
  // No job was made of the requests.
  EXPECT_EQ(Recebidos("Cozinha").size(), antes);
  EXPECT_EQ(Pendentes("Cozinha"), pendentes);
}
#endif

}  // namespace
}  // namespace spoolhub
