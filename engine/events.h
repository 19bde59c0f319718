#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace spoolhub {

/// How much a log line weighs: what the journal filters on and what the
/// window makes stand out.
enum class TNivel { Erro, Aviso, Info };

/// What an engine message tells, one kind per message of mensagens.h (named
/// as the function or constant that makes it).
enum class TTipoEvento {
  // The listener.
  PortaInvalida,
  NomeImpressoraInvalido,
  EnderecoEscutaInvalido,
  ErroCriarSocket,
  ErroBind,
  ErroListen,
  ServidorIniciado,
  ServidorParado,
  ImpressoraNaoEncontrada,
  EscutandoSomenteEm,
  PermitirDeInvalido,
  AceitandoSomenteDe,
  ConexaoRecusada,
  ConexaoRecusadaLimiteEndereco,
  ErroAccept,
  ErroAcceptAguardando,
  ErroCriarThreadCliente,
  ErroCriarThreadClienteAguardando,
  ErroCriarThreadClienteConexaoFechada,
  FechandoOciosasParaNovas,
  FimFaltaRecursos,
  ErroInesperadoServidor,
  // A connection and the job it receives.
  ClienteConectado,
  ClienteDesconectado,
  ConexaoFechadaCliente,
  ConexaoOciosaFechada,
  ConexaoInativaFechada,
  ConexaoLentaFechada,
  StatusRespondido,
  TotalRecebido,
  TimeoutProcessando,
  SemMemoriaTrabalho,
  SemDiscoTrabalho,
  SemDescritoresTrabalho,
  TrabalhoGrandeDemais,
  AbaixoReservaDisco,
  ErroSelect,
  ErroReceber,
  ErroGravarTrabalho,
  ErroInesperadoConexao,
  // The job handed to the spooler.
  AguardandoFila,
  ImpressaoFinalizada,
  SpoolerDisponivel,
  ErroAbrirImpressora,
  ErroIniciarDocumento,
  ErroIniciarPagina,
  ErroEscrever,
  ErroFinalizarDocumento,
  ErroLerTrabalho,
  Enviado,
  SpoolerIndisponivel,
  EnvioInterrompido,
  FilaNaoAceitaAguardando,
  ImpressoraAusenteAguardando,
  // The printers' watch.
  AvisoImpressoraParada,
  ImpressoraVoltou,
  AvisoTrabalhoEsperando,
  TrabalhoImpresso,
  // The manager.
  PortaRepetida,
  AguardandoConexoes,
  ConexoesInterrompidas,
  // Announcing on the network.
  AnuncioIndisponivel,
  AnuncioRetomado,
  AnunciadoNaRede,
  NomeEmUsoNaRede,
  ErroAnuncio,
  ErroInesperadoAnuncio,
};

/// One engine message: what happened, how much it weighs, and its line.
struct TEventoLog {
  TNivel Nivel = TNivel::Info;
  TTipoEvento Tipo = TTipoEvento::ServidorIniciado;
  std::string Texto;

  /// Appends to the line (an explanation, what was dropped); the kind and
  /// level stay.
  TEventoLog& operator+=(std::string_view ACauda) {
    Texto += ACauda;
    return *this;
  }
  friend TEventoLog operator+(TEventoLog AEvento, std::string_view ACauda) {
    AEvento += ACauda;
    return AEvento;
  }
  bool operator==(const TEventoLog&) const = default;
};

/// AEvento with its line prefixed "[Porta APorta] ".
TEventoLog NaPorta(int32_t APorta, TEventoLog AEvento);

/// Receives one message of the engine. Always called on the main thread.
using TLogEvent = std::function<void(const TEventoLog& AEvento)>;

/// Queues AOnLog with AEvento prefixed "[Porta APorta] " for the main thread
/// and returns without waiting for it (TMainThread::Queue): the events of all
/// threads run in the order they were reported. After the hand-over has closed
/// at program end the event is dropped. AOnLog is copied, so the caller keeps
/// nothing.
void ReportarLog(const TLogEvent& AOnLog, int32_t APorta, TEventoLog AEvento);

/// Receives a listener's change of listening state. Always called on the main
/// thread.
using TStatusEvent = std::function<void(int32_t APorta, bool AAtivo)>;

}  // namespace spoolhub
