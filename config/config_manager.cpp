#include "config/config_manager.h"

#include <cctype>
#include <cstdint>
#include <string_view>

#include "base/executable_path.h"
#include "base/inteiro.h"
#include "config/ini_file.h"
#include "config/read_file.h"
#include "config/text_encoding.h"

namespace spoolhub {

namespace {

constexpr const char* kSecaoGeral = "Geral";
constexpr const char* kPrefixoImpressora = "Impressora_";

#ifdef _WIN32
constexpr const char* kSeparadorPastas = "\\";
#else
constexpr const char* kSeparadorPastas = "/";
#endif

bool ComecaComPrefixo(std::string_view ANome) {
  const std::string_view prefixo(kPrefixoImpressora);
  if (ANome.size() < prefixo.size()) return false;
  for (std::size_t i = 0; i < prefixo.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(ANome[i])) !=
        std::tolower(static_cast<unsigned char>(prefixo[i])))
      return false;
  }
  return true;
}

std::string Booleano(bool AValor) { return AValor ? "1" : "0"; }

// Keys written into a new section only when set: most mappings serve
// everyone on every address, and their sections stay as they always were.
bool Opcional(std::string_view AChave) {
  return AChave == "EnderecoEscuta" || AChave == "PermitirDe" || AChave == "ResponderStatus";
}

// The keys of a mapping's section in the order they are written, each with
// the text written for it.
std::vector<std::pair<std::string, std::string>> ValoresImpressora(const TPrinterConfig& AConfig) {
  return {
      {"Porta", std::to_string(AConfig.Porta())},
      {"NomeImpressora", AConfig.NomeImpressora()},
      {"Descricao", AConfig.Descricao()},
      {"Ativo", Booleano(AConfig.Ativo())},
      {"EnderecoEscuta", AConfig.EnderecoEscuta()},
      {"PermitirDe", AConfig.PermitirDe()},
      {"ResponderStatus", AConfig.ResponderStatus() ? Booleano(*AConfig.ResponderStatus()) : ""},
  };
}

const std::string* Valor(const std::vector<std::pair<std::string, std::string>>& AValores,
                         std::string_view AChave) {
  for (const auto& [chave, texto] : AValores)
    if (chave == AChave) return &texto;
  return nullptr;
}

// Whether AAgora differs from the text loaded (none: the key is new).
bool Mudou(const std::string* AAntes, const std::string& AAgora) {
  return AAntes == nullptr || *AAntes != AAgora;
}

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
  FLimites = {};
  FResponderStatus = true;
  FProblemaArquivo.clear();
  FAvisos.clear();
  FTextoArquivo.clear();
  FGeralLido.clear();
  FSecoesImpressora.clear();
  FOrigens.clear();

  const TArquivoLido leitura = LerArquivoInteiro(FArquivoConfig);
  std::string problema = leitura.Motivo;
  if (leitura.Estado == TArquivoLido::TEstado::Ausente) {
    FEstadoArquivo = TEstadoArquivo::Ausente;
    return;
  }
  if (leitura.Estado == TArquivoLido::TEstado::Lido) {
    FTextoArquivo = DecodeIniBytes(leitura.Bytes);
    problema = ProblemaTexto(FTextoArquivo);
  }
  if (!problema.empty()) {
    FTextoArquivo.clear();
    FEstadoArquivo = TEstadoArquivo::Ilegivel;
    FProblemaArquivo =
        "Não foi possível ler o arquivo de configuração " + FArquivoConfig + ": " + problema;
    return;
  }
  FEstadoArquivo = TEstadoArquivo::Lido;

  // From the bytes, as the file's text was made: a writer of that text
  // numbers the sections as this reader does.
  const TIniReader ini(leitura.Bytes);
  FIniciarWindows = ini.ReadBool(kSecaoGeral, "IniciarWindows", false);
  FIniciarServicos = ini.ReadBool(kSecaoGeral, "IniciarServicos", false);
  FAnunciarRede = ini.ReadBool(kSecaoGeral, "AnunciarRede", true);
  // Absent: the engine's default; not a decimal number in its range: the
  // default too, and said so.
  const auto limite = [&](const char* AChave, const TIniReader::TValor& AValor, int32_t AMinimo,
                          int32_t AMaximo) -> std::optional<int32_t> {
    if (AValor.Estado == TIniReader::TValor::TEstado::Ausente) return std::nullopt;
    const std::string_view texto = AValor.Texto;
    const std::optional<int32_t> valor =
        !texto.empty() && texto.find_first_not_of("0123456789") == std::string_view::npos
            ? LerInteiro(texto, TPrefixoHex::SemXSozinho)
            : std::nullopt;
    if (valor && *valor >= AMinimo && *valor <= AMaximo) return valor;
    FAvisos.push_back("Configuração, seção [" + std::string(kSecaoGeral) + "]: " + AChave + "=" +
                      AValor.Texto + " não é um número de " + std::to_string(AMinimo) + " a " +
                      std::to_string(AMaximo) + " - usado o valor padrão do programa");
    return std::nullopt;
  };
  FLimites.TamanhoMaximoTrabalhoMB = limite(
      "TamanhoMaximoTrabalhoMB", ini.Read(kSecaoGeral, "TamanhoMaximoTrabalhoMB"), 1, 1024 * 1024);
  FLimites.ReservaDiscoMB =
      limite("ReservaDiscoMB", ini.Read(kSecaoGeral, "ReservaDiscoMB"), 0, 1024 * 1024);
  FLimites.ConexoesPorEndereco =
      limite("ConexoesPorEndereco", ini.Read(kSecaoGeral, "ConexoesPorEndereco"), 1, 100);
  FLimites.EsperaSpoolerMinutos =
      limite("EsperaSpoolerMinutos", ini.Read(kSecaoGeral, "EsperaSpoolerMinutos"), 1, 24 * 60);
  FResponderStatus = ini.ReadBool(kSecaoGeral, "ResponderStatus", true);

  // The prefix is found without regard to case, as the profile functions find
  // names; what follows it is never read, and the file's section order is the
  // list order. Each section is read by its place, not its name: of two
  // sections with one name (a copied block), each mapping gets its own
  // values, so that a repeated port is reported with the mapping that is
  // really left out.
  const std::vector<std::string> secoes = ini.ReadSections();
  for (std::size_t i = 0; i < secoes.size(); ++i) {
    if (!ComecaComPrefixo(secoes[i])) continue;
    auto impressora = std::make_unique<TPrinterConfig>();
    const TIniReader::TValor porta = ini.Read(i, "Porta");
    if (porta.Estado == TIniReader::TValor::TEstado::Ausente) {
      // Usually a section copied by hand without its port: port 9100 may
      // belong to another mapping.
      FAvisos.push_back("Configuração, seção [" + secoes[i] +
                        "]: Porta ausente - usada a porta padrão 9100");
    }
    impressora->SetPorta(ini.ReadInteger(i, "Porta", 9100));
    impressora->SetNomeImpressora(ini.ReadString(i, "NomeImpressora", ""));
    impressora->SetDescricao(ini.ReadString(i, "Descricao", ""));
    impressora->SetAtivo(ini.ReadBool(i, "Ativo", true));
    impressora->SetEnderecoEscuta(ini.ReadString(i, "EnderecoEscuta", ""));
    const TIniReader::TValor permitir = ini.Read(i, "PermitirDe");
    if (permitir.Estado == TIniReader::TValor::TEstado::Longo) {
      // The empty default would open the printer to everyone.
      impressora->SetPermitirDe(kPermitirDeIlegivel);
      FAvisos.push_back("Configuração, seção [" + secoes[i] + "]: PermitirDe tem mais de " +
                        std::to_string(TIniReader::kMaxValueUnits) +
                        " caracteres e não pôde ser lido - nenhuma conexão será aceita nesta "
                        "porta até que a lista seja encurtada (use redes como 10.0.0.0/8 em "
                        "vez de endereços um a um)");
    } else {
      impressora->SetPermitirDe(permitir.Texto);
    }
    // Absent: as "Geral" says.
    if (!ini.ReadString(i, "ResponderStatus", "").empty())
      impressora->SetResponderStatus(ini.ReadBool(i, "ResponderStatus", true));
    FSecoesImpressora.push_back(i);
    FOrigens.emplace(impressora.get(), TOrigem{i, ValoresImpressora(*impressora)});
    FListaImpressoras.push_back(std::move(impressora));
  }
  FGeralLido = ValoresGerais();
  // The reader's notices first: they are about the values just set.
  FAvisos.insert(FAvisos.begin(), ini.Avisos().begin(), ini.Avisos().end());
}

TConfigManager::TValores TConfigManager::ValoresGerais() const {
  return {{"IniciarWindows", Booleano(FIniciarWindows)},
          {"IniciarServicos", Booleano(FIniciarServicos)},
          {"AnunciarRede", Booleano(FAnunciarRede)},
          {"ResponderStatus", Booleano(FResponderStatus)}};
}

void TConfigManager::Salvar() const {
  if (FEstadoArquivo == TEstadoArquivo::Ilegivel) {
    throw EIniFileException(FArquivoConfig,
                            "o arquivo existente não pôde ser lido e foi preservado");
  }
  // Only what changed since Carregar is written: what the program could not
  // read (a word, a list too long) must not be replaced by the default it
  // took in its place.
  TIniWriter ini(FTextoArquivo);
  const bool lido = FEstadoArquivo == TEstadoArquivo::Lido;
  for (const auto& [chave, texto] : ValoresGerais()) {
    // A new file gets ResponderStatus only when it is off, as mappings get
    // their optional keys only when set.
    const bool escrever = lido ? Mudou(Valor(FGeralLido, chave), texto)
                               : !(chave == "ResponderStatus" && FResponderStatus);
    if (escrever) ini.WriteString(kSecaoGeral, chave, texto);
  }

  std::vector<bool> mantida(ini.SectionCount(), false);
  std::size_t proxima = 0;  // sections keep their order: a mapping moved is written anew
  for (std::size_t i = 0; i < FListaImpressoras.size(); ++i) {
    const TPrinterConfig& impressora = *FListaImpressoras[i];
    const std::string secao = kPrefixoImpressora + std::to_string(i);
    const TValores valores = ValoresImpressora(impressora);
    const auto origem = FOrigens.find(&impressora);
    if (origem != FOrigens.end() && origem->second.FSecao >= proxima &&
        origem->second.FSecao < mantida.size()) {
      const std::size_t indice = origem->second.FSecao;
      mantida[indice] = true;
      proxima = indice + 1;
      ini.RenameSection(indice, secao);
      for (const auto& [chave, texto] : valores) {
        if (Mudou(Valor(origem->second.FValores, chave), texto))
          ini.WriteString(indice, chave, texto);
      }
      continue;
    }
    const std::size_t indice = ini.AddSection(secao);
    for (const auto& [chave, texto] : valores) {
      if (texto.empty() && Opcional(chave)) continue;
      ini.WriteString(indice, chave, texto);
    }
  }
  for (const std::size_t secao : FSecoesImpressora) {
    if (secao < mantida.size() && !mantida[secao]) ini.RemoveSection(secao);
  }
  ini.SaveToFile(FArquivoConfig);
}

void TConfigManager::AdicionarImpressora(std::unique_ptr<TPrinterConfig> AConfig) {
  if (AConfig == nullptr) return;  // an empty slot would crash every later reader
  FListaImpressoras.push_back(std::move(AConfig));
}

void TConfigManager::RemoverImpressora(int32_t AIndex) {
  if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= FListaImpressoras.size()) return;
  // Its section goes at the next save; a new mapping may get its address.
  FOrigens.erase(FListaImpressoras[static_cast<std::size_t>(AIndex)].get());
  FListaImpressoras.erase(FListaImpressoras.begin() + AIndex);
}

TPrinterConfig* TConfigManager::BuscarPorPorta(int32_t APorta) const {
  for (const auto& impressora : FListaImpressoras) {
    if (impressora->Porta() == APorta) return impressora.get();
  }
  return nullptr;
}

}  // namespace spoolhub
