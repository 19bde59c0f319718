#include "config/config_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "config/executable_path.h"
#include "config/ini_file.h"

namespace spoolhub {

namespace {

constexpr const char* kSecaoGeral = "Geral";
constexpr const char* kPrefixoImpressora = "Impressora_";

// The system's reason for a failed read, in the user's language whatever
// locales the machine has installed for the C library's own texts.
std::string DescreverErro(int AErro) {
  switch (AErro) {
    case EACCES:
      return "Permissão negada";
    case EPERM:
      return "Operação não permitida";
    case EIO:
      return "Erro de entrada/saída";
    case EISDIR:
      return "É uma pasta, não um arquivo";
    case ELOOP:
      return "Links simbólicos demais no caminho (um ciclo de links?)";
    case ENAMETOOLONG:
      return "Nome de arquivo longo demais";
    case EMFILE:
    case ENFILE:
      return "Arquivos abertos demais";
    case ENOMEM:
      return "Memória insuficiente";
    case EFBIG:
    case EOVERFLOW:
      return "Arquivo grande demais";
    case ENXIO:
    case ENODEV:
      return "Dispositivo inexistente";
    case ESTALE:
      return "Arquivo de rede não está mais disponível";
    default:
      return "Erro do sistema " + std::to_string(AErro) + " (" + std::strerror(AErro) + ")";
  }
}

struct TLeitura {
  TEstadoArquivo FEstado;
  std::string FBytes;   // when Lido
  std::string FMotivo;  // when Ilegivel
};

// Reads the whole file, following symbolic links. Only "nothing there" counts
// as Ausente; every other failure means a file may exist that we did not see.
TLeitura LerArquivo(const std::string& ACaminho) {
  // O_NONBLOCK: a pipe or device put in the file's place must not hang the
  // start-up; it is refused below.
  const int fd = ::open(ACaminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int erro = errno;
    if (erro == ENOENT || erro == ENOTDIR) return {TEstadoArquivo::Ausente, {}, {}};
    return {TEstadoArquivo::Ilegivel, {}, DescreverErro(erro)};
  }
  TLeitura leitura{TEstadoArquivo::Lido, {}, {}};
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    leitura = {TEstadoArquivo::Ilegivel, {}, DescreverErro(errno)};
  } else if (S_ISDIR(info.st_mode)) {
    leitura = {TEstadoArquivo::Ilegivel, {}, DescreverErro(EISDIR)};
  } else if (!S_ISREG(info.st_mode)) {
    leitura = {TEstadoArquivo::Ilegivel, {}, "Não é um arquivo comum"};
  } else {
    char bloco[65536];
    for (;;) {
      const ssize_t lidos = ::read(fd, bloco, sizeof bloco);
      if (lidos > 0) {
        leitura.FBytes.append(bloco, static_cast<std::size_t>(lidos));
      } else if (lidos == 0) {
        break;
      } else if (errno != EINTR) {
        leitura = {TEstadoArquivo::Ilegivel, {}, DescreverErro(errno)};
        break;
      }
    }
  }
  ::close(fd);
  return leitura;
}

}  // namespace

TPrinterConfig::TPrinterConfig(int32_t APorta, std::string ANomeImpressora, std::string ADescricao,
                               bool AAtivo)
    : FPorta(APorta),
      FNomeImpressora(std::move(ANomeImpressora)),
      FDescricao(std::move(ADescricao)),
      FAtivo(AAtivo) {}

TConfigManager::TConfigManager()
    : TConfigManager((std::filesystem::path(PastaExecutavel()) / kNomeArquivo).string()) {}

TConfigManager::TConfigManager(std::string AArquivoConfig)
    : FArquivoConfig(std::move(AArquivoConfig)) {}

void TConfigManager::Carregar() {
  FListaImpressoras.clear();
  FIniciarWindows = false;
  FIniciarServicos = false;
  FProblemaArquivo.clear();

  TLeitura leitura = LerArquivo(FArquivoConfig);
  FEstadoArquivo = leitura.FEstado;
  if (FEstadoArquivo == TEstadoArquivo::Ilegivel) {
    FProblemaArquivo =
        "Não foi possível ler o arquivo de configuração " + FArquivoConfig + ": " + leitura.FMotivo;
    return;
  }
  if (FEstadoArquivo == TEstadoArquivo::Ausente) return;

  const TIniReader ini(leitura.FBytes);
  FIniciarWindows = ini.ReadBool(kSecaoGeral, "IniciarWindows", false);
  FIniciarServicos = ini.ReadBool(kSecaoGeral, "IniciarServicos", false);

  // The prefix test is case-sensitive on purpose; what follows it is never
  // read, and the file's section order is the list order.
  for (const std::string& secao : ini.ReadSections()) {
    if (!secao.starts_with(kPrefixoImpressora)) continue;
    auto impressora = std::make_unique<TPrinterConfig>();
    impressora->SetPorta(ini.ReadInteger(secao, "Porta", 9100));
    impressora->SetNomeImpressora(ini.ReadString(secao, "NomeImpressora", ""));
    impressora->SetDescricao(ini.ReadString(secao, "Descricao", ""));
    impressora->SetAtivo(ini.ReadBool(secao, "Ativo", true));
    FListaImpressoras.push_back(std::move(impressora));
  }
}

void TConfigManager::Salvar() const {
  if (FEstadoArquivo == TEstadoArquivo::Ilegivel) {
    throw EIniFileException(FArquivoConfig,
                            "o arquivo existente não pôde ser lido e foi preservado");
  }
  TIniWriter ini;
  ini.WriteBool(kSecaoGeral, "IniciarWindows", FIniciarWindows);
  ini.WriteBool(kSecaoGeral, "IniciarServicos", FIniciarServicos);
  for (std::size_t i = 0; i < FListaImpressoras.size(); ++i) {
    const TPrinterConfig& impressora = *FListaImpressoras[i];
    const std::string secao = kPrefixoImpressora + std::to_string(i);
    ini.WriteInteger(secao, "Porta", impressora.Porta());
    ini.WriteString(secao, "NomeImpressora", impressora.NomeImpressora());
    ini.WriteString(secao, "Descricao", impressora.Descricao());
    ini.WriteBool(secao, "Ativo", impressora.Ativo());
  }
  ini.SaveToFile(FArquivoConfig);
}

void TConfigManager::AdicionarImpressora(std::unique_ptr<TPrinterConfig> AConfig) {
  if (AConfig == nullptr) return;  // an empty slot would crash every later reader
  FListaImpressoras.push_back(std::move(AConfig));
}

void TConfigManager::RemoverImpressora(int32_t AIndex) {
  if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= FListaImpressoras.size()) return;
  FListaImpressoras.erase(FListaImpressoras.begin() + AIndex);
}

TPrinterConfig* TConfigManager::BuscarPorPorta(int32_t APorta) const {
  for (const auto& impressora : FListaImpressoras) {
    if (impressora->Porta() == APorta) return impressora.get();
  }
  return nullptr;
}

}  // namespace spoolhub
