#include <cups/cups.h>

#include "engine/spooler.h"

namespace spoolhub {
namespace {

/// One printer connection on the CUPS scheduler: its own HTTP connection and
/// the destination found by name, with at most one job.
class TImpressoraCups final : public TImpressoraSpooler {
 public:
  TImpressoraCups(http_t* AHttp, cups_dest_t* ADestino) : FHttp(AHttp), FDestino(ADestino) {}
  ~TImpressoraCups() override { Fechar(); }

  bool IniciarDocumento(const std::string& ANomeDocumento, const std::string&) override {
    // The job calls refuse to run without the destination's details.
    if (!FInfo) FInfo = cupsCopyDestInfo(FHttp, FDestino);
    if (!FInfo) return false;
    if (cupsCreateDestJob(FHttp, FDestino, FInfo, &FJob, ANomeDocumento.c_str(), 0, nullptr) >
            IPP_STATUS_OK_EVENTS_COMPLETE ||
        FJob <= 0)
      return false;
    if (cupsStartDestDocument(FHttp, FDestino, FInfo, FJob, ANomeDocumento.c_str(), CUPS_FORMAT_RAW,
                              0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
      // The job exists on the scheduler but can never receive its document.
      cupsCancelDestJob(FHttp, FDestino, FJob);
      FJob = 0;
      return false;
    }
    return true;
  }

  // CUPS has no pages for a raw document.
  bool IniciarPagina() override { return true; }
  void FinalizarPagina() override {}

  bool Escrever(std::span<const unsigned char> ADados, uint64_t& AEscritos) override {
    AEscritos = 0;
    if (cupsWriteRequestData(FHttp, reinterpret_cast<const char*>(ADados.data()), ADados.size()) !=
        HTTP_STATUS_CONTINUE)
      return false;
    AEscritos = ADados.size();
    return true;
  }

  bool FinalizarDocumento() override {
    const ipp_status_t status = cupsFinishDestDocument(FHttp, FDestino, FInfo);
    FJob = 0;
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
  }

  void Fechar() override {
    if (FInfo) cupsFreeDestInfo(FInfo);
    FInfo = nullptr;
    if (FHttp) httpClose(FHttp);
    if (FDestino) cupsFreeDests(1, FDestino);
    FHttp = nullptr;
    FDestino = nullptr;
  }

 private:
  http_t* FHttp;
  cups_dest_t* FDestino;
  cups_dinfo_t* FInfo = nullptr;
  int FJob = 0;
};

/// The CUPS scheduler reached through cupsServer(): CUPS_SERVER or the default.
class TSpoolerCups final : public TSpooler {
 public:
  std::unique_ptr<TImpressoraSpooler> Abrir(const std::string& ANome, int& ACodigoErro) override {
    // A connection of our own per job: libcups's default connection is per
    // thread and would stay open for the life of every client thread.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    if (!http) {
      ACodigoErro = static_cast<int>(cupsLastError());
      return nullptr;
    }
    cups_dest_t* destino = cupsGetNamedDest(http, ANome.c_str(), nullptr);
    if (!destino) {
      ACodigoErro = static_cast<int>(cupsLastError());
      httpClose(http);
      return nullptr;
    }
    return std::make_unique<TImpressoraCups>(http, destino);
  }

  std::vector<std::string> Impressoras() override {
    cups_dest_t* destinos = nullptr;
    const int total = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos);
    std::vector<std::string> nomes;
    for (int i = 0; i < total; ++i) {
      // Instances are option sets of a queue, not printers of their own.
      if (destinos[i].instance == nullptr) nomes.emplace_back(destinos[i].name);
    }
    cupsFreeDests(total, destinos);
    return nomes;
  }
};

}  // namespace

std::shared_ptr<TSpooler> SpoolerSistema() {
  // Never destroyed: client threads may still print while the program ends.
  static auto* spooler = new std::shared_ptr<TSpooler>(std::make_shared<TSpoolerCups>());
  return *spooler;
}

std::vector<std::string> ListarImpressoras() { return SpoolerSistema()->Impressoras(); }

}  // namespace spoolhub
