#include "engine/engine_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/client_thread.h"
#include "engine/main_thread.h"

namespace spoolhub {
void PrintTo(TEstadoServidor AEstado, std::ostream* ASaida) {
  static const char* const kNomes[] = {"Parado", "Iniciando", "Escutando", "Encerrado"};
  *ASaida << kNomes[static_cast<int>(AEstado)];
}
}  // namespace spoolhub

namespace spoolhub::teste {

std::vector<std::string> TJanelaTeste::Mensagens(int32_t APorta) const {
  const std::string prefixo = "[Porta " + std::to_string(APorta) + "] ";
  std::vector<std::string> saida;
  for (const auto& m : FMensagens)
    if (m.compare(0, prefixo.size(), prefixo) == 0) saida.push_back(m.substr(prefixo.size()));
  return saida;
}

int TJanelaTeste::Contar(int32_t APorta, const std::string& AMsg) const {
  int total = 0;
  for (const auto& m : Mensagens(APorta)) total += m == AMsg;
  return total;
}

bool Esperar(const std::function<bool()>& ACondicao, std::chrono::milliseconds ATempo) {
  const auto prazo = std::chrono::steady_clock::now() + ATempo;
  for (;;) {
    if (TMainThread::RunUntil(ACondicao, 10ms)) return true;
    if (std::chrono::steady_clock::now() >= prazo) return ACondicao();
  }
}

bool HandOversQueued(int ATotal, const std::function<void()>& AStart) {
  auto queued = std::make_shared<std::atomic<int>>(0);
  TMainThread::SetWakeHook([queued] { ++*queued; });
  AStart();
  for (int i = 0; i < 1000 && queued->load() < ATotal; ++i) std::this_thread::sleep_for(10ms);
  TMainThread::SetWakeHook({});
  return queued->load() == ATotal;
}

namespace {
sockaddr_in Loopback(int32_t APorta) {
  sockaddr_in endereco;
  std::memset(&endereco, 0, sizeof endereco);
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<uint16_t>(APorta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return endereco;
}
}  // namespace

int32_t PortaLivre() { return PortasLivres(1)[0]; }

std::vector<int32_t> PortasLivres(int ATotal) {
  // Each socket keeps its port until all are picked, so the system cannot hand
  // out one of them twice.
  std::vector<int> fds;
  std::vector<int32_t> portas;
  for (int i = 0; i < ATotal; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco = Loopback(0);
    socklen_t tamanho = sizeof endereco;
    ::bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    fds.push_back(fd);
    portas.push_back(ntohs(endereco.sin_port));
  }
  for (int fd : fds) ::close(fd);
  return portas;
}

int Conectar(int32_t APorta) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in endereco = Loopback(APorta);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool EnviarTudo(int AFd, const std::string& ADados) {
  size_t enviado = 0;
  while (enviado < ADados.size()) {
    const ssize_t r = ::send(AFd, ADados.data() + enviado, ADados.size() - enviado, MSG_NOSIGNAL);
    if (r <= 0) return false;
    enviado += static_cast<size_t>(r);
  }
  return true;
}

void FecharComReset(int AFd) {
  linger l{1, 0};
  ::setsockopt(AFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(AFd);
}

std::string BytesSequenciais(size_t ATamanho) {
  std::string dados(ATamanho, '\0');
  for (size_t i = 0; i < ATamanho; ++i) dados[i] = static_cast<char>(i & 0xFF);
  return dados;
}

void TTesteEngine::SetUp() { TMainThread::Bind(); }

void TTesteEngine::TearDown() {
  EXPECT_TRUE(AguardarClientes(20s)) << "client threads still running";
  TMainThread::Drain();
}

}  // namespace spoolhub::teste
