#include "tests/support/base_test_support.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

namespace spoolhub::teste {

namespace {
// UTF-8 whatever the system's narrow code page (the ANSI one on Windows).
std::filesystem::path Nativo(const std::string& AUtf8) {
  return std::u8string(AUtf8.begin(), AUtf8.end());
}
std::string Utf8(const std::filesystem::path& ACaminho) {
  const std::u8string texto = ACaminho.u8string();
  return {texto.begin(), texto.end()};
}
}  // namespace

TPastaTemporaria::~TPastaTemporaria() {
  std::error_code erro;
  std::filesystem::permissions(Nativo(FCaminho), std::filesystem::perms::owner_all, erro);
  std::filesystem::remove_all(Nativo(FCaminho), erro);
}

std::vector<std::string> TPastaTemporaria::Nomes() const { return NomesNaPasta(FCaminho); }

std::string LerArquivo(const std::string& ACaminho) {
  std::ifstream arquivo(ACaminho, std::ios::binary);
  return {std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>()};
}

void GravarArquivo(const std::string& ACaminho, const std::string& ABytes) {
  std::ofstream arquivo(ACaminho, std::ios::binary | std::ios::trunc);
  arquivo << ABytes;
  if (!arquivo.flush()) throw std::runtime_error("cannot write " + ACaminho);
}

std::vector<std::string> NomesNaPasta(const std::string& APasta) {
  std::vector<std::string> nomes;
  for (const auto& item : std::filesystem::directory_iterator(Nativo(APasta))) {
    nomes.push_back(Utf8(item.path().filename()));
  }
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

int32_t PortaLivre() { return PortasLivres(1)[0]; }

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
  // Others may come too: a firewall request of an earlier step hands over its
  // result whenever it ends.
  return queued->load() >= ATotal;
}

void TTesteMainThread::SetUp() { TMainThread::Bind(); }

void TTesteMainThread::TearDown() { TMainThread::Drain(); }

std::string BytesSequenciais(size_t ATamanho) {
  std::string dados(ATamanho, '\0');
  for (size_t i = 0; i < ATamanho; ++i) dados[i] = static_cast<char>(i & 0xFF);
  return dados;
}

}  // namespace spoolhub::teste
