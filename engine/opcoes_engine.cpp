/*
 * Fills each option left unset with a concrete default and freezes the result as one shared,
 * read-only object, so every listener and client thread sees the same settings.
 */
#include "engine/opcoes_engine.h"

#include "engine/client_thread.h"
#include "engine/cota_avisos.h"
#include "engine/job_buffer.h"
#include "engine/printer_locks.h"
#include "engine/sockets.h"
#include "engine/temp_file.h"

namespace spoolhub {

std::shared_ptr<const TOpcoesEngine> ResolverOpcoes(TOpcoesEngine AOpcoes) {
  PrepararMemoriaTrabalhos();
  if (!AOpcoes.Spooler) AOpcoes.Spooler = SpoolerSistema();
  if (!AOpcoes.OrcamentoMemoria)
    AOpcoes.OrcamentoMemoria = std::make_shared<TOrcamentoMemoria>(ORCAMENTO_MEMORIA_PADRAO);
  // A CotaRecusas the caller supplies is kept as is, so LinhasRecusas and IntervaloRecusas then
  // have no effect here.
  if (!AOpcoes.CotaRecusas)
    AOpcoes.CotaRecusas =
        std::make_shared<TCotaAvisos>(AOpcoes.LinhasRecusas, AOpcoes.IntervaloRecusas);
  if (!AOpcoes.Clientes) AOpcoes.Clientes = std::make_shared<TClientes>();
  if (!AOpcoes.LimiteDescritores)
    AOpcoes.LimiteDescritores = [] { return spoolhub::LimiteDescritores(); };
  if (!AOpcoes.LocksImpressoras) AOpcoes.LocksImpressoras = std::make_shared<TLocksImpressoras>();
  if (AOpcoes.PastaTrabalhos.empty()) AOpcoes.PastaTrabalhos = PastaTrabalhosPadrao();
  // The result is const, so changing a setting later needs a new call.
  return std::make_shared<const TOpcoesEngine>(std::move(AOpcoes));
}

}  // namespace spoolhub
