#pragma once

// libcups alone, as a program that prints RAW jobs would use it: one kept
// connection, the queue's destination and details, and the four calls a job
// needs. Shared by the benchmarks that measure against it; a failed call ends
// the program with the step and libcups' last error.

#include <cups/cups.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace spoolhub::bancada {

[[noreturn]] inline void AbortarCups(const std::string& AEtapa) {
  std::fprintf(stderr, "libcups: %s: %s\n", AEtapa.c_str(), cupsLastErrorString());
  std::exit(1);
}

/// libcups on one connection, destination and details of its own.
struct TCupsDireto {
  http_t* Http = nullptr;
  cups_dest_t* Destino = nullptr;
  cups_dinfo_t* Info = nullptr;

  void Conectar(const std::string& AFila) {
    Http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                        nullptr);
    if (!Http) AbortarCups("no connection to the scheduler");
    Destino = cupsGetNamedDest(Http, AFila.c_str(), nullptr);
    if (!Destino) AbortarCups("no queue " + AFila);
    Info = cupsCopyDestInfo(Http, Destino);
    if (!Info) AbortarCups("no details of " + AFila);
  }
  void Fechar() {
    cupsFreeDestInfo(Info);
    httpClose(Http);
    cupsFreeDests(1, Destino);
    *this = {};
  }
  /// Creates a RAW job and begins its one document.
  void Iniciar() {
    int job = 0;
    if (cupsCreateDestJob(Http, Destino, Info, &job, "RAW Document", 0, nullptr) >
            IPP_STATUS_OK_EVENTS_COMPLETE ||
        job <= 0)
      AbortarCups("create job");
    if (cupsStartDestDocument(Http, Destino, Info, job, "RAW Document", CUPS_FORMAT_RAW, 0, nullptr,
                              1) != HTTP_STATUS_CONTINUE)
      AbortarCups("start document");
  }
  void Escrever(const void* ADados, size_t ATamanho) {
    if (cupsWriteRequestData(Http, static_cast<const char*>(ADados), ATamanho) !=
        HTTP_STATUS_CONTINUE)
      AbortarCups("write");
  }
  void Finalizar() {
    if (cupsFinishDestDocument(Http, Destino, Info) > IPP_STATUS_OK_EVENTS_COMPLETE)
      AbortarCups("finish document");
  }
};

}  // namespace spoolhub::bancada
