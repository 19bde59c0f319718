#include "base/log_file.h"

#include <utility>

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

// "1 MiB", "64 KiB", "110 bytes".
std::string TextoTamanho(uint64_t ABytes) {
  if (ABytes >= 1024 * 1024 && ABytes % (1024 * 1024) == 0)
    return std::to_string(ABytes / (1024 * 1024)) + " MiB";
  if (ABytes >= 1024 && ABytes % 1024 == 0) return std::to_string(ABytes / 1024) + " KiB";
  return std::to_string(ABytes) + " bytes";
}

}  // namespace

std::string TArquivoLogRotativo::TomarAviso() { return std::exchange(FAviso, {}); }

void TArquivoLogRotativo::RotacaoImpedida(const std::string& AMotivo, bool AInterrompido) {
  if (FRotacaoImpedida) return;
  FRotacaoImpedida = true;
  FAviso = "O arquivo de log " + FArquivo + " não pôde ser rodado: " + AMotivo +
           (AInterrompido ? " - o registro no arquivo foi interrompido"
                          : " - ele continuará crescendo além do limite de " +
                                TextoTamanho(FLimite) + " até que isso seja corrigido");
}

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
