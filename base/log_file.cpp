#include "base/log_file.h"

namespace spoolhub {

namespace {

constexpr size_t kLeituraMaxima = 64 * 1024;

// The last AQuantidade whole lines of one file.
std::vector<std::string> LinhasDoFinal(const std::string& AArquivo, size_t AQuantidade) {
  std::vector<std::string> linhas;
  if (AQuantidade == 0) return linhas;
  bool inicio = false;
  const std::string bytes = LerFinalLog(AArquivo, kLeituraMaxima, inicio);
  size_t pos = 0;
  // Read from the middle of the file: the first line is cut.
  if (!inicio) {
    pos = bytes.find('\n');
    pos = pos == std::string::npos ? bytes.size() : pos + 1;
  }
  while (pos < bytes.size()) {
    size_t fim = bytes.find('\n', pos);
    if (fim == std::string::npos) fim = bytes.size();
    std::string linha = bytes.substr(pos, fim - pos);
    pos = fim + 1;
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    // The view gets text, not terminal or control codes.
    for (char& c : linha)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '?';
    linhas.push_back(std::move(linha));
  }
  if (linhas.size() > AQuantidade)
    linhas.erase(linhas.begin(), linhas.end() - static_cast<std::ptrdiff_t>(AQuantidade));
  return linhas;
}

}  // namespace

std::vector<std::string> UltimasLinhasLog(const std::string& AArquivo, size_t AQuantidade) {
  std::vector<std::string> linhas = LinhasDoFinal(AArquivo, AQuantidade);
  if (linhas.size() < AQuantidade) {
    std::vector<std::string> anteriores =
        LinhasDoFinal(AArquivo + ".1", AQuantidade - linhas.size());
    linhas.insert(linhas.begin(), anteriores.begin(), anteriores.end());
  }
  return linhas;
}

}  // namespace spoolhub
