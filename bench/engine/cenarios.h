#pragma once

// The engine's benchmark scenarios, one per measure of
// spoolhub_engine_bench; each prints rows of the table and asserts nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/spooler.h"

namespace spoolhub {

/// Jobs per second of 2 KiB tickets with 1, 16 and 256 concurrent clients,
/// through ADescarte and, when AFila is given, through CUPS on that queue
/// (counted at the private scheduler's sink).
void TaxasDeTrabalhos(const std::shared_ptr<TSpooler>& ADescarte, const std::string& AFila,
                      long ATotal);
/// AClientes clients released together on a barrier, each sending one small
/// tagged job; the tags are checked at the spooler.
void ClientesSimultaneos(int AClientes);
/// One job of ABytes through a counting fake spooler, with the memory it took.
void GrandeTrabalho(uint64_t ABytes);
/// Resident memory per idle open connection.
void ConexoesOciosas(int ATotal);
/// One job for printer B while AOciosas connections to printer A end at once.
void FechamentosSimultaneos(int AOciosas);
/// ARajadas bursts of AClientes clients each sending a job of ATamanho bytes,
/// checked at the spooler, with the server's memory growth.
void MemoriaMuitosClientes(int AClientes, uint64_t ATamanho, int ARajadas = 1);
/// AOciosas idle connections against a server held to ADescritores
/// descriptors, then AJobs tickets: how long until they are printed.
void OciosasSemDescritores(int ADescritores, int AOciosas, int AJobs);
/// A slow-sender attack against a server held to ADescritores descriptors,
/// and AHonestos tickets from other addresses meanwhile.
void AtaqueLento(int ADescritores, int AEnderecos, int APorEndereco, int AHonestos);

}  // namespace spoolhub
