#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace spoolhub {

/// One printer mapping: a TCP port and the installed printer it prints to.
/// Values are not checked here; the window refuses bad ports before adding.
class TPrinterConfig {
 public:
  TPrinterConfig() = default;
  TPrinterConfig(int32_t APorta, std::string ANomeImpressora, std::string ADescricao, bool AAtivo);

  int32_t Porta() const { return FPorta; }
  void SetPorta(int32_t AValor) { FPorta = AValor; }
  const std::string& NomeImpressora() const { return FNomeImpressora; }
  void SetNomeImpressora(std::string AValor) { FNomeImpressora = std::move(AValor); }
  const std::string& Descricao() const { return FDescricao; }
  void SetDescricao(std::string AValor) { FDescricao = std::move(AValor); }
  /// Only decides whether "start all" includes this mapping.
  bool Ativo() const { return FAtivo; }
  void SetAtivo(bool AValor) { FAtivo = AValor; }
  /// The one local address the server listens on, as written in the file;
  /// empty: every address. Checked by the server when it starts.
  const std::string& EnderecoEscuta() const { return FEnderecoEscuta; }
  void SetEnderecoEscuta(std::string AValor) { FEnderecoEscuta = std::move(AValor); }
  /// The addresses and networks the server serves, as written in the file;
  /// empty: everyone. Checked by the server when it starts. A list too long to
  /// be read is kPermitirDeIlegivel, which no server takes as a list.
  const std::string& PermitirDe() const { return FPermitirDe; }
  void SetPermitirDe(std::string AValor) { FPermitirDe = std::move(AValor); }
  /// Whether the server answers its clients' status requests, as written in
  /// the file; unset: as "Geral" says (TConfigManager::ResponderStatus).
  std::optional<bool> ResponderStatus() const { return FResponderStatus; }
  void SetResponderStatus(std::optional<bool> AValor) { FResponderStatus = AValor; }

 private:
  int32_t FPorta = 9100;
  std::string FNomeImpressora;
  std::string FDescricao;
  bool FAtivo = true;
  std::string FEnderecoEscuta;
  std::string FPermitirDe;
  std::optional<bool> FResponderStatus;
};

/// PermitirDe of a mapping whose list in the file could not be read whole:
/// not an address, so the server refuses everyone rather than serve a part.
inline constexpr const char* kPermitirDeIlegivel = "<PermitirDe-ilegível>";

/// The owning, ordered list of mappings; list order is the window's row order.
using TListaImpressoras = std::vector<std::unique_ptr<TPrinterConfig>>;

/// What the last Carregar found at the configuration file's path.
enum class TEstadoArquivo {
  Ausente,   ///< no file there (nor a link's target): an empty store, nothing lost
  Lido,      ///< the file was read; the store holds its contents
  Ilegivel,  ///< something is there but could not be read; Salvar refuses to replace it
};

/// The configuration store: the mappings and the two start-up flags, kept in
/// memory and loaded from / saved to spoolhub.ini. Main thread only. Nothing is
/// read until Carregar and nothing is written until Salvar.
class TConfigManager final {
 public:
  /// Name of the file kept in the executable's folder.
  static constexpr const char* kNomeArquivo = "spoolhub.ini";

  /// The store of spoolhub.ini beside the running executable, whatever the
  /// working folder.
  TConfigManager();
  /// A store of the file at AArquivoConfig (tests, tools).
  explicit TConfigManager(std::string AArquivoConfig);
  TConfigManager(const TConfigManager&) = delete;
  TConfigManager& operator=(const TConfigManager&) = delete;

  /// Replaces the list and both flags with the file's contents and records in
  /// EstadoArquivo what it found. A missing or unreadable file gives an empty
  /// list and both flags false. Unreadable: the file system refuses it, it is
  /// larger than kTamanhoMaximoConfiguracao, or it is not text (ProblemaTexto).
  /// Sections whose name begins with "Impressora_" in any letter case are
  /// mappings. Missing values take their defaults; a value that is there but
  /// cannot be read, and a mapping without a port, take theirs too and say so
  /// in Avisos. Creates no file and raises nothing.
  void Carregar();

  /// Writes the flags and every mapping (sections renumbered from Impressora_0
  /// in list order) to a new file that replaces the old one in one step. The
  /// file that Carregar read is edited, not rewritten: comments, blank lines,
  /// other sections and keys stay where they stand, a value the program did
  /// not change keeps its spelling (even one it could not read), a removed
  /// mapping's section goes and a new one is added at the end.
  /// Through a symbolic link the link's target is replaced and the link kept.
  /// Throws EIniFileException ("Unable to write to <path>") on failure, leaving
  /// the old file and the store unchanged. While EstadoArquivo is Ilegivel it
  /// writes nothing and throws ("Unable to write to <path>: o arquivo existente
  /// não pôde ser lido e foi preservado"): the empty store must not replace a
  /// configuration it never saw. Does not change EstadoArquivo.
  void Salvar() const;

  /// Appends AConfig and takes ownership. No checks of its values, not even a
  /// repeated port; a null pointer is ignored.
  void AdicionarImpressora(std::unique_ptr<TPrinterConfig> AConfig);
  /// Removes and frees the mapping at AIndex; an index out of range does nothing.
  void RemoverImpressora(int32_t AIndex);
  /// The first mapping with port APorta, or nullptr. The pointer is lent: it
  /// dies with RemoverImpressora or Carregar.
  TPrinterConfig* BuscarPorPorta(int32_t APorta) const;

  /// The mappings, lent; the same lifetime rule as BuscarPorPorta.
  const TListaImpressoras& ListaImpressoras() const { return FListaImpressoras; }
  /// Full path of the INI file, fixed at construction.
  const std::string& ArquivoConfig() const { return FArquivoConfig; }
  /// What the last Carregar noticed in the values it read, one line each in
  /// Portuguese, ready to be logged: a value that gave its default although
  /// the file holds something, a mapping without a port.
  const std::vector<std::string>& Avisos() const { return FAvisos; }
  /// What the last Carregar found; Ausente before the first.
  TEstadoArquivo EstadoArquivo() const { return FEstadoArquivo; }
  /// Why the file could not be read, in Portuguese and ready to be shown (e.g.
  /// "Não foi possível ler o arquivo de configuração /x/spoolhub.ini: Permissão
  /// negada"); empty unless EstadoArquivo is Ilegivel.
  const std::string& ProblemaArquivo() const { return FProblemaArquivo; }
  bool IniciarWindows() const { return FIniciarWindows; }
  void SetIniciarWindows(bool AValor) { FIniciarWindows = AValor; }
  bool IniciarServicos() const { return FIniciarServicos; }
  void SetIniciarServicos(bool AValor) { FIniciarServicos = AValor; }
  /// Running mappings are announced on the local network (DNS-SD); key
  /// AnunciarRede of "Geral", on unless the file says 0.
  bool AnunciarRede() const { return FAnunciarRede; }
  void SetAnunciarRede(bool AValor) { FAnunciarRede = AValor; }
  /// ResponderStatus of "Geral": every mapping's answers to status requests
  /// unless its own section says otherwise; on unless the file says 0.
  bool ResponderStatus() const { return FResponderStatus; }
  void SetResponderStatus(bool AValor) { FResponderStatus = AValor; }

  /// Limits of the jobs and connections, keys of "Geral"; empty where the file
  /// does not give them (the engine's defaults then hold), and written back
  /// only when given.
  struct TLimites {
    std::optional<int32_t> TamanhoMaximoTrabalhoMB;  // the largest job
    std::optional<int32_t> ReservaDiscoMB;           // free space left on the jobs' disk
    std::optional<int32_t> ConexoesPorEndereco;      // percent of the capacity
    std::optional<int32_t> EsperaSpoolerMinutos;     // wait for the spooler, from arrival
    bool operator==(const TLimites&) const = default;
  };
  const TLimites& Limites() const { return FLimites; }

 private:
  TListaImpressoras FListaImpressoras;
  std::string FArquivoConfig;
  bool FIniciarWindows = false;
  bool FIniciarServicos = false;
  bool FAnunciarRede = true;
  TLimites FLimites;
  bool FResponderStatus = true;
  TEstadoArquivo FEstadoArquivo = TEstadoArquivo::Ausente;
  std::string FProblemaArquivo;
  std::vector<std::string> FAvisos;

  // What Salvar edits: the text Carregar read, and where each value came from.
  using TValores = std::vector<std::pair<std::string, std::string>>;  // key, text written
  struct TOrigem {
    std::size_t FSecao;  // the mapping's section, as TIniReader numbers them
    TValores FValores;   // its values as loaded
  };
  TValores ValoresGerais() const;
  std::string FTextoArquivo;
  TValores FGeralLido;
  std::vector<std::size_t> FSecoesImpressora;  // every mapping section read
  std::unordered_map<const TPrinterConfig*, TOrigem> FOrigens;
};

}  // namespace spoolhub
