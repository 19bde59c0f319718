#include <windows.h>
#include <winspool.h>

#include <optional>
#include <vector>

#include "base/texto_win32.h"
#include "engine/mensagens.h"
#include "engine/spooler.h"

namespace spoolhub {
namespace {

/// What a Windows error code of the spooler means to the shop owner. Codes
/// that say the spooler itself could not be reached, or that it lost the
/// handle (a spooler restarted under an open printer), are temporary: the
/// document was not accepted, and once aborted it may be sent again.
TErroSpooler ErroWinspool(DWORD ACodigo) {
  const int codigo = static_cast<int>(ACodigo);
  switch (ACodigo) {
    // Also what a restarting spooler says until it has its printers back.
    case ERROR_INVALID_PRINTER_NAME:
      return {codigo, false, true, mensagens::ImpressoraNaoEncontradaSpooler};
    case RPC_S_SERVER_UNAVAILABLE:
    case RPC_S_SERVER_TOO_BUSY:
    case RPC_S_CALL_FAILED:
    case RPC_S_CALL_FAILED_DNE:
    case ERROR_SERVICE_NOT_ACTIVE:
    case ERROR_SERVICE_START_HANG:
    case ERROR_INVALID_HANDLE:
      return {codigo, true, false, mensagens::SpoolerInacessivelWindows};
    case ERROR_ACCESS_DENIED:
      return {codigo, false, false, mensagens::SemPermissaoImpressora};
    case ERROR_INVALID_DATATYPE:
      return {codigo, false, false, mensagens::DriverSemRaw};
    case ERROR_PRINTER_DELETED:
      return {codigo, false, false, mensagens::ImpressoraRemovida};
    case ERROR_PRINT_CANCELLED:
      return {codigo, false, false, mensagens::TrabalhoCancelado};
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return {codigo, false, false, mensagens::MemoriaInsuficiente};
    default: {
      // The system's own words, in the system's language.
      const std::string descricao = DescricaoErroWindows(ACodigo);
      return {codigo, false, false,
              descricao.empty() ? std::string() : mensagens::SpoolerRecusou(descricao)};
    }
  }
}

/// One printer of the Windows spooler, with at most one RAW job.
class TImpressoraWinspool final : public TImpressoraSpooler {
 public:
  explicit TImpressoraWinspool(HANDLE AHandle) : FHandle(AHandle) {}
  ~TImpressoraWinspool() override { Fechar(); }

  bool IniciarDocumento(const std::string& ANomeDocumento, const std::string& ATipoDados) override {
    std::wstring nome = Utf16(ANomeDocumento);
    std::wstring tipo = Utf16(ATipoDados);
    DOC_INFO_1W info{};
    info.pDocName = nome.data();
    info.pOutputFile = nullptr;
    info.pDatatype = tipo.data();
    // Its answer is the spooler's number of the job.
    const DWORD id = ::StartDocPrinterW(FHandle, 1, reinterpret_cast<BYTE*>(&info));
    if (id == 0) return Falha();
    FId = static_cast<int>(id);
    FDocumento = true;
    return true;
  }

  bool IniciarPagina() override { return ::StartPagePrinter(FHandle) || Falha(); }

  bool Escrever(std::span<const unsigned char> ADados, uint64_t& AEscritos) override {
    // The spooler may take less than it was given: what remains is offered
    // again until all is taken.
    AEscritos = 0;
    while (AEscritos < ADados.size()) {
      const uint64_t resta = ADados.size() - AEscritos;
      const DWORD pedaco = resta > 0x40000000 ? 0x40000000 : static_cast<DWORD>(resta);
      DWORD escritos = 0;
      if (!::WritePrinter(FHandle, const_cast<unsigned char*>(ADados.data() + AEscritos), pedaco,
                          &escritos))
        return Falha();
      if (escritos == 0) {
        FErro = {0, false, false, mensagens::SpoolerSemMaisDados};
        return false;
      }
      AEscritos += escritos;
    }
    return true;
  }

  void FinalizarPagina() override { (void)::EndPagePrinter(FHandle); }

  bool FinalizarDocumento() override {
    if (::EndDocPrinter(FHandle)) {
      FDocumento = false;
      FAceito = FId;
      return true;
    }
    return Falha();
  }

  // The spool file of the document is deleted: nothing of it prints.
  void Abortar() override {
    if (!FDocumento) return;
    FDocumento = false;
    (void)::AbortPrinter(FHandle);
  }

  void Fechar() override {
    if (!FHandle) return;
    (void)::ClosePrinter(FHandle);
    FHandle = nullptr;
  }

  TErroSpooler UltimoErro() const override { return FErro; }
  int IdTrabalho() const override { return FAceito; }

 private:
  // Records the failure of the spooler call just made. Always false.
  bool Falha() {
    FErro = ErroWinspool(::GetLastError());
    return false;
  }

  HANDLE FHandle;
  bool FDocumento = false;  // a document was begun and not yet ended
  int FId = 0;              // the job of the document begun last
  int FAceito = 0;          // the job of the document accepted last
  TErroSpooler FErro;
};

/// A printer's state from its status and attributes (PRINTER_INFO_2).
TEstadoImpressora EstadoDeStatus(DWORD AStatus, DWORD AAtributos, DWORD ATrabalhos) {
  TEstadoImpressora estado;
  estado.Conhecido = true;
  estado.TrabalhosEsperando = static_cast<int>(ATrabalhos);
  // "Use printer offline" is an attribute, not a status.
  estado.Parada =
      (AStatus & (PRINTER_STATUS_PAUSED | PRINTER_STATUS_OFFLINE | PRINTER_STATUS_NOT_AVAILABLE |
                  PRINTER_STATUS_PENDING_DELETION)) != 0 ||
      (AAtributos & PRINTER_ATTRIBUTE_WORK_OFFLINE) != 0;
  estado.SemPapel = (AStatus & (PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_PAPER_PROBLEM)) != 0;
  estado.TampaAberta = (AStatus & PRINTER_STATUS_DOOR_OPEN) != 0;
  estado.Erro = (AStatus & (PRINTER_STATUS_ERROR | PRINTER_STATUS_PAPER_JAM |
                            PRINTER_STATUS_USER_INTERVENTION | PRINTER_STATUS_NO_TONER |
                            PRINTER_STATUS_OUTPUT_BIN_FULL | PRINTER_STATUS_PAGE_PUNT)) != 0;
  return estado;
}

/// The Windows print spooler of this computer.
class TSpoolerWinspool final : public TSpooler {
 public:
  std::unique_ptr<TImpressoraSpooler> Abrir(const std::string& ANome,
                                            TErroSpooler& AErro) override {
    std::wstring nome = Utf16(ANome);
    HANDLE handle = nullptr;
    if (!::OpenPrinterW(nome.data(), &handle, nullptr)) {
      AErro = ErroWinspool(::GetLastError());
      return nullptr;
    }
    return std::make_unique<TImpressoraWinspool>(handle);
  }

  TEstadoImpressora Estado(const std::string& ANome) override {
    std::wstring nome = Utf16(ANome);
    HANDLE handle = nullptr;
    if (!::OpenPrinterW(nome.data(), &handle, nullptr)) return {};
    DWORD necessario = 0;
    (void)::GetPrinterW(handle, 2, nullptr, 0, &necessario);
    std::vector<BYTE> buffer(necessario);
    const bool lido =
        necessario > 0 && ::GetPrinterW(handle, 2, buffer.data(), necessario, &necessario);
    ::ClosePrinter(handle);
    if (!lido) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    return EstadoDeStatus(info->Status, info->Attributes, info->cJobs);
  }

  std::optional<bool> TrabalhoConcluido(const std::string& ANome, int AId) override {
    std::wstring nome = Utf16(ANome);
    HANDLE handle = nullptr;
    if (!::OpenPrinterW(nome.data(), &handle, nullptr)) return std::nullopt;
    DWORD necessario = 0;
    // Wine's winspool fails for a job it does not hold without saying why.
    ::SetLastError(ERROR_SUCCESS);
    (void)::GetJobW(handle, static_cast<DWORD>(AId), 1, nullptr, 0, &necessario);
    const DWORD erro = ::GetLastError();
    std::vector<BYTE> buffer(necessario);
    const bool lido = necessario > 0 && ::GetJobW(handle, static_cast<DWORD>(AId), 1, buffer.data(),
                                                  necessario, &necessario);
    ::ClosePrinter(handle);
    if (!lido) {
      // A job the queue no longer holds is finished (printed and removed, or
      // cancelled).
      if (necessario == 0 && (erro == ERROR_INVALID_PARAMETER || erro == ERROR_SUCCESS))
        return true;
      return std::nullopt;
    }
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    return (info->Status & (JOB_STATUS_PRINTED | JOB_STATUS_DELETED | JOB_STATUS_DELETING)) != 0;
  }

  std::vector<std::string> Impressoras() override {
    // Local printers and connections to shared ones, as level 4 lists them.
    constexpr DWORD origem = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    std::vector<BYTE> buffer;
    DWORD necessario = 0, total = 0;
    // The list may grow between the two calls: ask again with the new size.
    for (int tentativa = 0; tentativa < 5; ++tentativa) {
      if (::EnumPrintersW(origem, nullptr, 4, buffer.data(), static_cast<DWORD>(buffer.size()),
                          &necessario, &total))
        break;
      if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
      buffer.resize(necessario);
      total = 0;
    }
    std::vector<std::string> nomes;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < total; ++i)
      if (info[i].pPrinterName) nomes.push_back(Utf8(info[i].pPrinterName));
    for (const auto& nome : nomes) Conhecer(nome);
    return nomes;
  }

  bool Existe(const std::string& ANome) override {
    // Opened as a job opens it; no list of all printers.
    std::wstring nome = Utf16(ANome);
    HANDLE handle = nullptr;
    if (!::OpenPrinterW(nome.data(), &handle, nullptr)) return false;
    ::ClosePrinter(handle);
    Conhecer(ANome);
    return true;
  }

  bool Acessivel() override {
    DWORD necessario = 0, total = 0;
    if (::EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &necessario, &total))
      return true;
    return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;
  }
};

}  // namespace

std::shared_ptr<TSpooler> SpoolerSistema() {
  // Never destroyed: client threads may still print while the program ends.
  static auto* spooler = new std::shared_ptr<TSpooler>(std::make_shared<TSpoolerWinspool>());
  return *spooler;
}

}  // namespace spoolhub
