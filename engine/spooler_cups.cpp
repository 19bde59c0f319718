#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/mensagens.h"
#include "engine/spooler.h"

namespace spoolhub {
namespace {

/// What a printer's jobs share from one to the next: the connection to the
/// scheduler, the destination found by name and the destination's details.
/// Looking them up costs more than a small job itself, so they are kept.
struct TConexaoCups {
  http_t* Http = nullptr;
  cups_dest_t* Destino = nullptr;
  cups_dinfo_t* Info = nullptr;

  TConexaoCups() = default;
  TConexaoCups(const TConexaoCups&) = delete;
  TConexaoCups& operator=(const TConexaoCups&) = delete;
  ~TConexaoCups() {
    if (Info) cupsFreeDestInfo(Info);
    if (Http) httpClose(Http);
    if (Destino) cupsFreeDests(1, Destino);
  }
};

std::string Motivo(const char* ARazao) { return mensagens::MotivoSpooler(ARazao ? ARazao : ""); }

TErroSpooler Inacessivel(int ACodigo, const std::string& AMotivo) {
  return {ACodigo, true, false, mensagens::SpoolerInacessivelCups(AMotivo)};
}

/// The failure of the libcups call this thread made last.
TErroSpooler ErroCups() {
  const ipp_status_t status = cupsLastError();
  const int codigo = static_cast<int>(status);
  const std::string motivo = Motivo(cupsLastErrorString());
  switch (status) {
    // Also what a scheduler says for a while as it reloads its queues.
    case IPP_STATUS_ERROR_NOT_FOUND:
      return {codigo, false, true, mensagens::ImpressoraNaoEncontradaSpooler};
    // libcups reports a connection it could not make or lost as one of the
    // first two; before a job exists, asking again is always safe.
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TEMPORARY:
      return Inacessivel(codigo, motivo);
    default:
      break;
  }
  // A queue stopped from taking jobs (cupsreject) is often a moment's
  // maintenance: waited out like a missing one.
  if (status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
    return {codigo, false, false, mensagens::FilaRecusou(motivo), true};
  if (status >= IPP_STATUS_ERROR_BAD_REQUEST)
    return {codigo, false, false, mensagens::FilaRecusou(motivo)};
  return {codigo, false, false, mensagens::SpoolerRespostaInesperada(motivo)};
}

/// A new connection to the scheduler and the destination named exactly ANome.
std::unique_ptr<TConexaoCups> Conectar(const std::string& ANome, TErroSpooler& AErro) {
  auto conexao = std::make_unique<TConexaoCups>();
  // Our own connection: libcups's default one is per thread and would stay
  // open for the life of every client thread.
  conexao->Http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                               30000, nullptr);
  if (!conexao->Http) {
    // libcups leaves its last error (and errno) as they were: name the
    // scheduler that did not answer instead.
    AErro =
        Inacessivel(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, mensagens::SemConexaoCom(cupsServer()));
    return nullptr;
  }
  conexao->Destino = cupsGetNamedDest(conexao->Http, ANome.c_str(), nullptr);
  if (!conexao->Destino) {
    AErro = ErroCups();
    return nullptr;
  }
  return conexao;
}

/// How long a job whose hand-over lost the scheduler's answer waits for the
/// scheduler to say what it holds of it.
constexpr auto TEMPO_CONFIRMACAO = std::chrono::seconds(30);

/// What the scheduler holds of a job whose answer was lost.
enum class TPosse { Inteiro, Incompleto, Desconhecida };

/// Asks the scheduler, on a connection of its own, what it holds of job AJob:
/// Inteiro when the job has (had) its document, whatever its state;
/// Incompleto when it is gone or never got it; Desconhecida when the
/// scheduler did not answer.
TPosse ConsultarTrabalho(int AJob) {
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
  if (!http) return TPosse::Desconhecida;
  ipp_t* pedido = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d",
                   AJob);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  static const char* const atributos[] = {"job-state", "number-of-documents", "job-k-octets"};
  ippAddStrings(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                atributos);
  ipp_t* resposta = cupsDoRequest(http, pedido, "/");
  const ipp_status_t status = cupsLastError();
  TPosse posse = TPosse::Desconhecida;
  if (status == IPP_STATUS_ERROR_NOT_FOUND) {
    posse = TPosse::Incompleto;
  } else if (resposta && status <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    const auto inteiro = [&](const char* ANome) {
      ipp_attribute_t* atributo = ippFindAttribute(resposta, ANome, IPP_TAG_INTEGER);
      if (!atributo) atributo = ippFindAttribute(resposta, ANome, IPP_TAG_ENUM);
      return atributo ? ippGetInteger(atributo, 0) : -1;
    };
    // Only a job with its document goes past pending; once done, the
    // scheduler may have dropped the document's file (and its count), but
    // not its size.
    switch (static_cast<ipp_jstate_t>(inteiro("job-state"))) {
      case IPP_JSTATE_PENDING:
      case IPP_JSTATE_HELD:
        posse = inteiro("number-of-documents") > 0 ? TPosse::Inteiro : TPosse::Incompleto;
        break;
      case IPP_JSTATE_PROCESSING:
      case IPP_JSTATE_STOPPED:
      case IPP_JSTATE_COMPLETED:
        posse = TPosse::Inteiro;
        break;
      case IPP_JSTATE_CANCELED:
      case IPP_JSTATE_ABORTED:
        posse = inteiro("job-k-octets") > 0 ? TPosse::Inteiro : TPosse::Incompleto;
        break;
      default:
        break;
    }
  }
  ippDelete(resposta);
  httpClose(http);
  return posse;
}

class TSpoolerCups;

/// The state of a queue from its Get-Printer-Attributes answer.
TEstadoImpressora EstadoDeAtributos(ipp_t* AResposta) {
  if (ippGetStatusCode(AResposta) > IPP_STATUS_OK_EVENTS_COMPLETE) return {};
  TEstadoImpressora estado;
  estado.Conhecido = true;
  if (ipp_attribute_t* a = ippFindAttribute(AResposta, "printer-state", IPP_TAG_ENUM))
    estado.Parada = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
  if (ipp_attribute_t* a =
          ippFindAttribute(AResposta, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    estado.Parada = estado.Parada || !ippGetBoolean(a, 0);
  if (ipp_attribute_t* a = ippFindAttribute(AResposta, "queued-job-count", IPP_TAG_INTEGER))
    estado.TrabalhosEsperando = ippGetInteger(a, 0);
  if (ipp_attribute_t* a = ippFindAttribute(AResposta, "printer-state-message", IPP_TAG_TEXT)) {
    const char* texto = ippGetString(a, 0, nullptr);
    if (texto) estado.Mensagem = texto;
  }
  ipp_attribute_t* razoes = ippFindAttribute(AResposta, "printer-state-reasons", IPP_TAG_KEYWORD);
  for (int i = 0; razoes && i < ippGetCount(razoes); ++i) {
    const std::string_view razao = ippGetString(razoes, i, nullptr);
    // "-report" is news only; "-warning" does not stop printing.
    if (razao.ends_with("-report") && !razao.starts_with("offline")) continue;
    const bool aviso = razao.ends_with("-warning");
    if (razao.starts_with("media-empty") || razao.starts_with("media-needed")) {
      estado.SemPapel = true;
    } else if (razao.starts_with("media-low")) {
      estado.PoucoPapel = true;
    } else if (razao.starts_with("door-open") || razao.starts_with("cover-open") ||
               razao.starts_with("interlock-open")) {
      estado.TampaAberta = true;
    } else if (razao.starts_with("paused") || razao.starts_with("offline") ||
               razao.starts_with("stopped") || razao.starts_with("shutdown")) {
      estado.Parada = true;
    } else if (!aviso && razao != "none" && razao.ends_with("-error")) {
      estado.Erro = true;
    }
  }
  return estado;
}

/// One printer on the CUPS scheduler, with at most one job, made through a
/// connection that it has to itself until it is closed.
class TImpressoraCups final : public TImpressoraSpooler {
 public:
  TImpressoraCups(std::shared_ptr<TSpoolerCups> ASpooler, std::string ANome,
                  std::unique_ptr<TConexaoCups> AConexao, bool AGuardada)
      : FSpooler(std::move(ASpooler)),
        FNome(std::move(ANome)),
        FConexao(std::move(AConexao)),
        FGuardada(AGuardada) {}
  ~TImpressoraCups() override { Fechar(); }

  bool IniciarDocumento(const std::string& ANomeDocumento, const std::string&) override {
    if (CriarTrabalho(ANomeDocumento)) return true;
    if (!FGuardada) return false;
    // A kept connection may have outlived the scheduler (a restart) or the
    // queue's details: once more on a new one.
    FGuardada = false;
    FConexao = Conectar(FNome, FErro);
    return FConexao && CriarTrabalho(ANomeDocumento);
  }

  // CUPS has no pages for a raw document.
  bool IniciarPagina() override { return true; }
  void FinalizarPagina() override {}

  bool Escrever(std::span<const unsigned char> ADados, uint64_t& AEscritos) override {
    AEscritos = 0;
    // The document's request is not complete until FinalizarDocumento: a
    // scheduler lost now never takes the job, which may be sent again.
    if (cupsWriteRequestData(FConexao->Http, reinterpret_cast<const char*>(ADados.data()),
                             ADados.size()) != HTTP_STATUS_CONTINUE)
      return Falha(true);
    AEscritos = ADados.size();
    return true;
  }

  bool FinalizarDocumento() override {
    const int job = std::exchange(FJob, 0);
    const ipp_status_t status =
        cupsFinishDestDocument(FConexao->Http, FConexao->Destino, FConexao->Info);
    // An answer that never came is no answer: libcups returns the earlier
    // success when the connection broke while it waited.
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE && httpError(FConexao->Http) == 0 &&
        httpGetStatus(FConexao->Http) == HTTP_STATUS_OK) {
      FAceito = job;
      return true;
    }
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE && !ConexaoPerdida(status)) return Falha(false);
    FFalhou = true;
    if (!ConfirmarTrabalho(job)) return false;
    FAceito = job;
    return true;
  }

  void Abortar() override {
    if (!FConexao || FJob == 0) return;
    FFalhou = true;  // in the middle of a request: never kept
    CancelarTrabalho(FJob);
    FJob = 0;
  }

  void Fechar() override;

  TErroSpooler UltimoErro() const override { return FErro; }

  int IdTrabalho() const override { return FAceito; }

 private:
  // Creates the job and opens its one document.
  bool CriarTrabalho(const std::string& ANomeDocumento) {
    // The job calls refuse to run without the destination's details.
    if (!FConexao->Info) FConexao->Info = cupsCopyDestInfo(FConexao->Http, FConexao->Destino);
    if (!FConexao->Info) return Falha(true);
    if (cupsCreateDestJob(FConexao->Http, FConexao->Destino, FConexao->Info, &FJob,
                          ANomeDocumento.c_str(), 0, nullptr) > IPP_STATUS_OK_EVENTS_COMPLETE ||
        FJob <= 0) {
      FJob = 0;
      return Falha(true);
    }
    if (cupsStartDestDocument(FConexao->Http, FConexao->Destino, FConexao->Info, FJob,
                              ANomeDocumento.c_str(), CUPS_FORMAT_RAW, 0, nullptr,
                              1) != HTTP_STATUS_CONTINUE) {
      // The job exists on the scheduler but can never receive its document:
      // once cancelled nothing of it is left to print.
      Falha(true);
      CancelarTrabalho(FJob);
      FJob = 0;
      return false;
    }
    return true;
  }

  // Cancels job AJob through a connection of its own: the job's connection
  // may be broken or in the middle of the document's request. Best effort: a
  // scheduler that cannot be reached aborts a job without its document itself.
  void CancelarTrabalho(int AJob) {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                5000, nullptr);
    if (!http) return;
    cupsCancelDestJob(http, FConexao->Destino, AJob);
    httpClose(http);
  }

  // A failure that says only that the scheduler's answer was lost.
  bool ConexaoPerdida(ipp_status_t AStatus) const {
    return httpError(FConexao->Http) != 0 || AStatus == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
           AStatus == IPP_STATUS_ERROR_INTERNAL;
  }

  // The scheduler's answer to the end of job AJob's document was lost: asks
  // it, on new connections and for a while (it may be restarting), whether it
  // holds the document. Whole: accepted. Not at all, or a job without it:
  // cancelled, and the job may be handed over again (temporary). Never
  // answered: given up without a second hand-over, which could print twice.
  bool ConfirmarTrabalho(int AJob) {
    using namespace std::chrono;
    const auto limite = steady_clock::now() + TEMPO_CONFIRMACAO;
    for (auto pausa = milliseconds(200);; pausa = std::min(pausa * 2, milliseconds(2000))) {
      switch (ConsultarTrabalho(AJob)) {
        case TPosse::Inteiro:
          return true;
        case TPosse::Incompleto:
          CancelarTrabalho(AJob);
          FErro = Inacessivel(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE,
                              mensagens::SemConexaoCom(cupsServer()));
          return false;
        case TPosse::Desconhecida:
          break;
      }
      if (steady_clock::now() + pausa >= limite) break;
      std::this_thread::sleep_for(pausa);
    }
    FErro = {static_cast<int>(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE), false, false,
             mensagens::TrabalhoIncerto(AJob)};
    return false;
  }

  // Records the failure of the libcups call just made; AAntesDoTrabalho when
  // the scheduler has not accepted the job (and Abortar drops what exists of
  // it). Always false.
  bool Falha(bool AAntesDoTrabalho) {
    FErro = ErroCups();
    FErro.Temporario = FErro.Temporario && AAntesDoTrabalho;
    FErro.ImpressoraAusente = FErro.ImpressoraAusente && AAntesDoTrabalho;
    FErro.FilaNaoAceita = FErro.FilaNaoAceita && AAntesDoTrabalho;
    FFalhou = true;
    return false;
  }

  std::shared_ptr<TSpoolerCups> FSpooler;
  std::string FNome;
  std::unique_ptr<TConexaoCups> FConexao;
  bool FGuardada;        // the connection served an earlier job
  bool FFalhou = false;  // its state is unknown: never kept
  int FJob = 0;
  int FAceito = 0;  // the job of the last document accepted
  TErroSpooler FErro;
};

/// The CUPS scheduler reached through cupsServer(): CUPS_SERVER or the default.
/// Keeps one idle connection per printer name for the next job.
class TSpoolerCups final : public TSpooler, public std::enable_shared_from_this<TSpoolerCups> {
 public:
  std::unique_ptr<TImpressoraSpooler> Abrir(const std::string& ANome,
                                            TErroSpooler& AErro) override {
    std::unique_ptr<TConexaoCups> conexao = Retirar(ANome);
    const bool guardada = conexao != nullptr;
    if (!conexao) conexao = Conectar(ANome, AErro);
    if (!conexao) return nullptr;
    return std::make_unique<TImpressoraCups>(shared_from_this(), ANome, std::move(conexao),
                                             guardada);
  }

  std::vector<std::string> Impressoras() override {
    // One listing at a time: libcups may ask D-Bus and DNS-SD for network
    // queues here, and those libraries are not made for calls from several
    // threads at once.
    std::lock_guard guarda(FMutexLista);
    cups_dest_t* destinos = nullptr;
    const int total = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos);
    std::vector<std::string> nomes;
    for (int i = 0; i < total; ++i) {
      // Instances are option sets of a queue, not printers of their own.
      if (destinos[i].instance == nullptr) nomes.emplace_back(destinos[i].name);
    }
    cupsFreeDests(total, destinos);
    for (const auto& nome : nomes) Conhecer(nome);
    return nomes;
  }

  bool Existe(const std::string& ANome) override {
    // The scheduler's own queues and classes first: one request, no DNS-SD
    // browse, so that lookups of several printers run side by side.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                5000, nullptr);
    if (!http) return false;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", ANome.c_str());
    ipp_t* pedido = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ippDelete(cupsDoRequest(http, pedido, "/"));
    const ipp_status_t status = cupsLastError();
    bool existe = status <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
      // Not a queue here: libcups may still find the name on the network, as
      // a job's lookup does (Conectar). That may browse DNS-SD, one at a time
      // as a listing.
      std::lock_guard guarda(FMutexLista);
      cups_dest_t* destino = cupsGetNamedDest(http, ANome.c_str(), nullptr);
      existe = destino != nullptr;
      if (destino) cupsFreeDests(1, destino);
    }
    httpClose(http);
    if (existe) Conhecer(ANome);
    return existe;
  }

  bool Acessivel() override {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                5000, nullptr);
    if (!http) return false;
    httpClose(http);
    return true;
  }

  TEstadoImpressora Estado(const std::string& ANome) override {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                5000, nullptr);
    if (!http) return {};
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", ANome.c_str());
    ipp_t* pedido = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const atributos[] = {"printer-state", "printer-state-reasons",
                                            "printer-state-message", "printer-is-accepting-jobs",
                                            "queued-job-count"};
    ippAddStrings(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(atributos)), nullptr, atributos);
    ipp_t* resposta = cupsDoRequest(http, pedido, "/");
    httpClose(http);
    if (!resposta) return {};
    TEstadoImpressora estado = EstadoDeAtributos(resposta);
    ippDelete(resposta);
    return estado;
  }

  std::optional<bool> TrabalhoConcluido(const std::string& ANome, int AId) override {
    (void)ANome;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                5000, nullptr);
    if (!http) return std::nullopt;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/jobs/%d", AId);
    ipp_t* pedido = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-state");
    ipp_t* resposta = cupsDoRequest(http, pedido, "/");
    httpClose(http);
    if (!resposta) return std::nullopt;
    std::optional<bool> concluido;
    if (ippGetStatusCode(resposta) == IPP_STATUS_ERROR_NOT_FOUND) {
      concluido = true;  // purged: long finished
    } else if (ipp_attribute_t* a = ippFindAttribute(resposta, "job-state", IPP_TAG_ENUM)) {
      concluido = ippGetInteger(a, 0) >= IPP_JSTATE_CANCELED;
    }
    ippDelete(resposta);
    return concluido;
  }

  /// Keeps AConexao, whose last job ended cleanly, for the next job of ANome;
  /// closes it if another one is kept already.
  void Guardar(const std::string& ANome, std::unique_ptr<TConexaoCups> AConexao) {
    {
      std::lock_guard guarda(FMutex);
      auto& livre = FLivres[ANome];
      if (!livre) livre = std::move(AConexao);
    }
    // Closed, when not kept, outside the lock.
  }

 private:
  // Takes the kept connection of ANome out, so that no other job can use it.
  std::unique_ptr<TConexaoCups> Retirar(const std::string& ANome) {
    std::lock_guard guarda(FMutex);
    auto it = FLivres.find(ANome);
    return it == FLivres.end() ? nullptr : std::move(it->second);
  }

  std::mutex FMutexLista;                                        // one listing or network lookup
  std::mutex FMutex;                                             // guards FLivres
  std::map<std::string, std::unique_ptr<TConexaoCups>> FLivres;  // by exact name
};

void TImpressoraCups::Fechar() {
  if (!FConexao) return;
  if (!FFalhou && FJob == 0) FSpooler->Guardar(FNome, std::move(FConexao));
  FConexao.reset();
}

}  // namespace

std::shared_ptr<TSpooler> SpoolerSistema() {
  // Never destroyed: client threads may still print while the program ends.
  static auto* spooler = new std::shared_ptr<TSpooler>(std::make_shared<TSpoolerCups>());
  return *spooler;
}

}  // namespace spoolhub
