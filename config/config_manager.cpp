#include "config/config_manager.h"

#include "base/executable_path.h"
#include "config/ini_file.h"
#include "config/read_file.h"

namespace spoolhub {

namespace {

constexpr const char* kSecaoGeral = "Geral";
constexpr const char* kPrefixoImpressora = "Impressora_";

#ifdef _WIN32
constexpr const char* kSeparadorPastas = "\\";
#else
constexpr const char* kSeparadorPastas = "/";
#endif

}  // namespace

TPrinterConfig::TPrinterConfig(int32_t APorta, std::string ANomeImpressora, std::string ADescricao,
                               bool AAtivo)
    : FPorta(APorta),
      FNomeImpressora(std::move(ANomeImpressora)),
      FDescricao(std::move(ADescricao)),
      FAtivo(AAtivo) {}

TConfigManager::TConfigManager()
    : TConfigManager(PastaExecutavel() + kSeparadorPastas + kNomeArquivo) {}

TConfigManager::TConfigManager(std::string AArquivoConfig)
    : FArquivoConfig(std::move(AArquivoConfig)) {}

void TConfigManager::Carregar() {
  FListaImpressoras.clear();
  FIniciarWindows = false;
  FIniciarServicos = false;
  FAnunciarRede = true;
  FResponderStatus = true;
  FProblemaArquivo.clear();

  const TArquivoLido leitura = LerArquivoInteiro(FArquivoConfig);
  switch (leitura.Estado) {
    case TArquivoLido::TEstado::Ausente:
      FEstadoArquivo = TEstadoArquivo::Ausente;
      return;
    case TArquivoLido::TEstado::Ilegivel:
      FEstadoArquivo = TEstadoArquivo::Ilegivel;
      FProblemaArquivo = "Não foi possível ler o arquivo de configuração " + FArquivoConfig + ": " +
                         leitura.Motivo;
      return;
    case TArquivoLido::TEstado::Lido:
      FEstadoArquivo = TEstadoArquivo::Lido;
      break;
  }

  const TIniReader ini(leitura.Bytes);
  FIniciarWindows = ini.ReadBool(kSecaoGeral, "IniciarWindows", false);
  FIniciarServicos = ini.ReadBool(kSecaoGeral, "IniciarServicos", false);
  FAnunciarRede = ini.ReadBool(kSecaoGeral, "AnunciarRede", true);
  FResponderStatus = ini.ReadBool(kSecaoGeral, "ResponderStatus", true);

  // The prefix test is case-sensitive on purpose; what follows it is never
  // read, and the file's section order is the list order. Each section is
  // read by its place, not its name: of two sections with one name (a copied
  // block), each mapping gets its own values, so that a repeated port is
  // reported with the mapping that is really left out.
  const std::vector<std::string> secoes = ini.ReadSections();
  for (std::size_t i = 0; i < secoes.size(); ++i) {
    if (!secoes[i].starts_with(kPrefixoImpressora)) continue;
    auto impressora = std::make_unique<TPrinterConfig>();
    impressora->SetPorta(ini.ReadInteger(i, "Porta", 9100));
    impressora->SetNomeImpressora(ini.ReadString(i, "NomeImpressora", ""));
    impressora->SetDescricao(ini.ReadString(i, "Descricao", ""));
    impressora->SetAtivo(ini.ReadBool(i, "Ativo", true));
    impressora->SetEnderecoEscuta(ini.ReadString(i, "EnderecoEscuta", ""));
    impressora->SetPermitirDe(ini.ReadString(i, "PermitirDe", ""));
    // Absent: as "Geral" says.
    if (!ini.ReadString(i, "ResponderStatus", "").empty())
      impressora->SetResponderStatus(ini.ReadBool(i, "ResponderStatus", true));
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
  ini.WriteBool(kSecaoGeral, "AnunciarRede", FAnunciarRede);
  // Written when off only, as the mappings' own keys are written when set.
  if (!FResponderStatus) ini.WriteBool(kSecaoGeral, "ResponderStatus", false);
  for (std::size_t i = 0; i < FListaImpressoras.size(); ++i) {
    const TPrinterConfig& impressora = *FListaImpressoras[i];
    const std::string secao = kPrefixoImpressora + std::to_string(i);
    ini.WriteInteger(secao, "Porta", impressora.Porta());
    ini.WriteString(secao, "NomeImpressora", impressora.NomeImpressora());
    ini.WriteString(secao, "Descricao", impressora.Descricao());
    ini.WriteBool(secao, "Ativo", impressora.Ativo());
    // Written only when set: most mappings serve everyone on every address,
    // and their sections stay as they always were.
    if (!impressora.EnderecoEscuta().empty())
      ini.WriteString(secao, "EnderecoEscuta", impressora.EnderecoEscuta());
    if (!impressora.PermitirDe().empty())
      ini.WriteString(secao, "PermitirDe", impressora.PermitirDe());
    if (impressora.ResponderStatus())
      ini.WriteBool(secao, "ResponderStatus", *impressora.ResponderStatus());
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
