#include "engine/print_job.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/ao_sair.h"
#include "engine/mensagens.h"
#include "engine/printer_locks.h"
#include "engine/vigia_impressoras.h"

namespace spoolhub {
namespace {

using TRelogio = std::chrono::steady_clock;

/// How one attempt at handing the job over ended.
struct TTentativa {
  /// Aceito and Definitivo are final (their messages are logged already);
  /// Repetir means the job may be handed over again.
  enum class TFim { Aceito, Definitivo, Repetir } Fim = TFim::Definitivo;
  TErroSpooler Erro;
  TEventoLog Falha;       // for Repetir: the failure's message, without explanation
  bool Iniciado = false;  // for Repetir: a document was begun, and aborted
};

/// One attempt: opens the printer, hands over the whole document and closes
/// it. A failure that may be tried again aborts the document; any other
/// failure ends it as the spooler's steps demand and is logged here.
/// AAguardou: earlier attempts of this job failed and were waited out.
TTentativa Tentar(TSpooler& ASpooler, const std::string& ANome, const TBufferTrabalho& ATrabalho,
                  const std::function<void(TEventoLog)>& ALog, bool AAguardou) {
  TTentativa tentativa;
  // Temporary, or a printer the spooler knew a moment ago: nothing of the
  // job exists on it, so it may be asked again.
  const auto repetivel = [&](const TErroSpooler& AErro) {
    return AErro.Temporario || AErro.FilaNaoAceita ||
           (AErro.ImpressoraAusente && ASpooler.Conhecida(ANome));
  };
  const auto falhou = [&](TEventoLog AFalha, const TErroSpooler& AErro) {
    tentativa.Erro = AErro;
    if (repetivel(AErro)) {
      tentativa.Fim = TTentativa::TFim::Repetir;
      tentativa.Falha = std::move(AFalha);
    } else {
      tentativa.Fim = TTentativa::TFim::Definitivo;
      ALog(AFalha + mensagens::Detalhe(AErro.Explicacao));
    }
  };

  std::unique_ptr<TImpressoraSpooler> impressora = ASpooler.Abrir(ANome, tentativa.Erro);
  if (!impressora) {
    falhou(mensagens::ErroAbrirImpressora(ANome, tentativa.Erro.Codigo), tentativa.Erro);
    return tentativa;
  }
  ASpooler.Conhecer(ANome);
  TAoSair fechamento([&] { impressora->Fechar(); });

  if (!impressora->IniciarDocumento("RAW Document", "RAW")) {
    falhou(mensagens::ErroIniciarDocumento(), impressora->UltimoErro());
    return tentativa;
  }
  // From here on a failure to be tried again gives the document up, so that
  // no part of it prints; any other ends it in order, as it always did.
  const auto desistir = [&](TEventoLog AFalha, const TErroSpooler& AErro, bool APagina) {
    falhou(std::move(AFalha), AErro);
    if (tentativa.Fim == TTentativa::TFim::Repetir) {
      tentativa.Iniciado = true;
      impressora->Abortar();
      return;
    }
    if (APagina) impressora->FinalizarPagina();
    if (!impressora->FinalizarDocumento())
      ALog(mensagens::ErroFinalizarDocumento() +
           mensagens::Detalhe(impressora->UltimoErro().Explicacao));
  };

  if (!impressora->IniciarPagina()) {
    desistir(mensagens::ErroIniciarPagina(), impressora->UltimoErro(), false);
    return tentativa;
  }
  // Pieces of a job kept on disk are written one after another; the
  // spooler's counts are added up.
  uint64_t escritos = 0;
  const TBufferTrabalho::TPercurso percurso =
      ATrabalho.Percorrer([&](std::span<const unsigned char> APedaco) {
        uint64_t n = 0;
        if (!impressora->Escrever(APedaco, n)) return false;
        escritos += n;
        return true;
      });
  if (percurso == TBufferTrabalho::TPercurso::ErroLeitura) {
    // Our own file failed: what reached the spooler is a part of the job,
    // which must not print as if it were the whole.
    ALog(mensagens::ErroLerTrabalho(ATrabalho.Pasta(), ATrabalho.Erro()));
    impressora->Abortar();
    return tentativa;
  }
  if (percurso == TBufferTrabalho::TPercurso::Recusado) {
    desistir(mensagens::ErroEscrever(), impressora->UltimoErro(), true);
    return tentativa;
  }
  impressora->FinalizarPagina();
  if (!impressora->FinalizarDocumento()) {
    const TErroSpooler erro = impressora->UltimoErro();
    if (repetivel(erro)) {
      // The spooler says it did not take the job: give up what it may hold.
      tentativa.Fim = TTentativa::TFim::Repetir;
      tentativa.Erro = erro;
      tentativa.Falha = mensagens::ErroFinalizarDocumento();
      tentativa.Iniciado = true;
      impressora->Abortar();
      return tentativa;
    }
    ALog(mensagens::Enviado(escritos, ANome));
    ALog(mensagens::ErroFinalizarDocumento() + mensagens::Detalhe(erro.Explicacao));
    return tentativa;
  }
  if (AAguardou) ALog(mensagens::SpoolerDisponivel());
  const int id = impressora->IdTrabalho();
  ALog(mensagens::Enviado(escritos, ANome, id));
  if (id > 0) AcompanharTrabalho(ANome, id);
  tentativa.Fim = TTentativa::TFim::Aceito;
  return tentativa;
}

}  // namespace

bool ImprimirTrabalho(TSpooler& ASpooler, TLocksImpressoras& ALocks,
                      const std::string& ANomeImpressora, const TBufferTrabalho& ATrabalho,
                      const TEsperaSpooler& AEspera, const std::function<void(TEventoLog)>& ALog,
                      std::chrono::steady_clock::time_point AChegada, const std::string& AOrigem) {
  if (AChegada == TRelogio::time_point{}) AChegada = TRelogio::now();
  ALog(mensagens::AguardandoFila());
  // No line is handed over while the printer is held: the lines of the
  // conversation wait here and follow the unlock, in their order.
  std::vector<TEventoLog> adiadas;
  const auto logAdiado = [&adiadas](TEventoLog AEvento) { adiadas.push_back(std::move(AEvento)); };
  const auto entregar = [&] {
    for (TEventoLog& evento : adiadas) ALog(std::move(evento));
    adiadas.clear();
  };
  TCriticalSection& lock = ALocks.Obter(ANomeImpressora);
  lock.lock(AOrigem);
  TAoSair liberacao([&] {
    lock.unlock();
    entregar();
    ALog(mensagens::ImpressaoFinalizada());
  });

  // A spooler that cannot be reached for a moment (a restart) must not cost
  // the ticket: while it has accepted nothing of the job, the job waits for
  // it and is handed over again whole, keeping the printer's lock so that the
  // tickets behind it keep their order.
  const auto desistencia = AChegada + AEspera.Limite;
  // Set when a known printer first goes missing: a reload of the queues is
  // over in seconds, a printer really removed should not hold the line long.
  std::optional<TRelogio::time_point> desistenciaAusencia;
  std::chrono::milliseconds esperaAusencia = AEspera.Limite;
  auto intervalo = AEspera.Primeira;
  bool aguardou = false, avisouIndisponivel = false, avisouAusencia = false,
       avisouInterrupcao = false;
  for (;;) {
    const TTentativa tentativa = Tentar(ASpooler, ANomeImpressora, ATrabalho, logAdiado, aguardou);
    if (tentativa.Fim != TTentativa::TFim::Repetir)
      return tentativa.Fim == TTentativa::TFim::Aceito;

    const auto agora = TRelogio::now();
    const bool ausente = !tentativa.Erro.Temporario;
    const bool naoAceita = tentativa.Erro.FilaNaoAceita;
    if (ausente && !desistenciaAusencia) {
      desistenciaAusencia = std::min(desistencia, agora + AEspera.LimiteAusencia);
      if (*desistenciaAusencia < desistencia) esperaAusencia = AEspera.LimiteAusencia;
    }
    const auto limite = ausente ? *desistenciaAusencia : desistencia;
    if (agora >= limite) {
      logAdiado(tentativa.Falha + mensagens::Detalhe(tentativa.Erro.Explicacao) +
                mensagens::DescartadoAposEspera(ausente ? esperaAusencia : AEspera.Limite));
      return false;
    }
    if (tentativa.Iniciado && !avisouInterrupcao) {
      logAdiado(mensagens::EnvioInterrompido());
      avisouInterrupcao = true;
    }
    if (ausente && !avisouAusencia) {
      logAdiado(naoAceita
                    ? mensagens::FilaNaoAceitaAguardando(ANomeImpressora, esperaAusencia)
                    : mensagens::ImpressoraAusenteAguardando(ANomeImpressora, esperaAusencia));
      avisouAusencia = true;
    } else if (!ausente && !avisouIndisponivel) {
      logAdiado(mensagens::SpoolerIndisponivel(AEspera.Limite));
      avisouIndisponivel = true;
    }
    // The wait for the spooler lasts minutes, the printer held to keep the
    // tickets' order: what it says must be seen now. Handing a line over
    // never waits for the main thread, unless that one has stalled for
    // thousands of lines.
    entregar();
    aguardou = true;
    std::this_thread::sleep_for(
        std::min(intervalo, std::chrono::ceil<std::chrono::milliseconds>(limite - agora)));
    intervalo = std::min(intervalo * 2, AEspera.Maxima);
  }
}

}  // namespace spoolhub
