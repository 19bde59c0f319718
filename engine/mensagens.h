#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/erro_sistema.h"
#include "engine/events.h"
#include "engine/spooler.h"
#include "engine/temp_file.h"

/// The engine's log messages and error explanations, the one place their
/// words live. Each message is a function that gives the event (its level,
/// its kind and its text) with the values it carries; explanations and the
/// pieces appended to a message are plain texts.
namespace spoolhub::mensagens {

/// What every engine message is prefixed with: "[Porta N] ".
inline std::string PrefixoPorta(int32_t APorta) {
  return "[Porta " + std::to_string(APorta) + "] ";
}

/// " - " and ADetalhe, or nothing when ADetalhe is empty: how an explanation
/// is appended to a message or to an error code.
inline std::string Detalhe(std::string_view ADetalhe) {
  return ADetalhe.empty() ? std::string() : " - " + std::string(ADetalhe);
}

/// A socket error code followed by its explanation, if it has one.
inline std::string CodigoComExplicacao(int ACodigo, std::string_view AExplicacao) {
  return std::to_string(ACodigo) + Detalhe(AExplicacao);
}

// The listener. ACodigo is a socket error code with its explanation
// (CodigoErroSocket).

inline TEventoLog PortaInvalida() {
  return {TNivel::Erro, TTipoEvento::PortaInvalida,
          "Porta inválida - use um valor entre 1 e 65535"};
}
inline TEventoLog ServidorParado() {
  return {TNivel::Info, TTipoEvento::ServidorParado, "Servidor parado"};
}
inline constexpr char ConexoesVoltaram[] = "Conexões voltaram a ser aceitas";

inline TEventoLog ErroCriarSocket(const std::string& ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroCriarSocket, "Erro ao criar socket: " + ACodigo};
}
inline TEventoLog ErroBind(const std::string& ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroBind, "Erro no bind: " + ACodigo};
}
inline TEventoLog ErroListen(const std::string& ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroListen, "Erro no listen: " + ACodigo};
}
/// An accept failure that ends the listener.
inline TEventoLog ErroAccept(const std::string& ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroAccept, "Erro no accept: " + ACodigo};
}
/// An accept failure for want of resources: the listener waits and goes on.
inline TEventoLog ErroAcceptAguardando(const std::string& ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroAcceptAguardando,
          ErroAccept(ACodigo).Texto + "; novas conexões aguardam"};
}
inline TEventoLog ServidorIniciado(const std::string& ANomeImpressora) {
  return {TNivel::Info, TTipoEvento::ServidorIniciado,
          "Servidor iniciado - Redirecionando para: " + ANomeImpressora};
}
inline TEventoLog ImpressoraNaoEncontrada(const std::string& ANomeImpressora) {
  return {TNivel::Aviso, TTipoEvento::ImpressoraNaoEncontrada,
          "Aviso: a impressora \"" + ANomeImpressora +
              "\" não foi encontrada no spooler - os trabalhos falharão até que ela exista"};
}
/// EnderecoEscuta is not an address: the server does not start.
inline TEventoLog EnderecoEscutaInvalido(const std::string& ATexto) {
  return {TNivel::Erro, TTipoEvento::EnderecoEscutaInvalido,
          "EnderecoEscuta inválido: \"" + ATexto +
              "\" - informe um endereço IPv4 ou IPv6 deste computador (ex.: 192.168.0.10 ou "
              "fd00::10), ou deixe vazio para escutar em todos; o servidor não foi iniciado"};
}
/// A NUL inside the printer's name: every C call would see only the part
/// before it. ANome is shown with "\\0" in the NUL's place.
inline TEventoLog NomeImpressoraInvalido(const std::string& ANome) {
  return {TNivel::Erro, TTipoEvento::NomeImpressoraInvalido,
          "NomeImpressora inválido: \"" + ANome +
              "\" contém um caractere nulo - corrija o nome da impressora; o servidor não foi "
              "iniciado"};
}
inline TEventoLog EscutandoSomenteEm(const std::string& AEndereco) {
  return {TNivel::Info, TTipoEvento::EscutandoSomenteEm,
          "Escutando somente no endereço " + AEndereco};
}
/// PermitirDe could not be read: the server listens and refuses everyone.
inline TEventoLog PermitirDeInvalido(const std::string& AItem) {
  return {TNivel::Erro, TTipoEvento::PermitirDeInvalido,
          "PermitirDe inválido: \"" + AItem +
              "\" não é um endereço nem uma rede (ex.: 192.168.0.0/24, 10.0.0.5, fd00::/8) - "
              "nenhuma conexão será aceita até que a lista seja corrigida"};
}
inline TEventoLog AceitandoSomenteDe(const std::string& ALista) {
  return {TNivel::Info, TTipoEvento::AceitandoSomenteDe, "Conexões aceitas somente de: " + ALista};
}
/// A connection closed unread because PermitirDe does not admit its address
/// (AListaInvalida: because the list could not be read). AOmitidas: refusals
/// of that address since the last such line, not told one by one.
inline TEventoLog ConexaoRecusada(const std::string& AEndereco, bool AListaInvalida,
                                  uint64_t AOmitidas) {
  std::string msg = "Conexão recusada de " + AEndereco +
                    (AListaInvalida ? ": PermitirDe inválido" : ": endereço fora de PermitirDe");
  if (AOmitidas > 0)
    msg +=
        " (mais " + std::to_string(AOmitidas) + " recusa(s) deste endereço desde o último aviso)";
  return {TNivel::Aviso, TTipoEvento::ConexaoRecusada, msg};
}
/// A connection refused because its address holds its share of the
/// connections already (ALimite of them, APercentual of the capacity) and
/// none of them gives way.
inline TEventoLog ConexaoRecusadaLimiteEndereco(const std::string& AEndereco, uint64_t ALimite,
                                                int APercentual) {
  return {TNivel::Aviso, TTipoEvento::ConexaoRecusadaLimiteEndereco,
          "Conexão recusada de " + AEndereco + ": o endereço já tem " + std::to_string(ALimite) +
              " conexões abertas, o limite por endereço (ConexoesPorEndereco=" +
              std::to_string(APercentual) + "% da capacidade) - conexão encerrada com erro"};
}
/// Appended to the refusal line that comes after refusals of other addresses
/// were held back by the limit of refusal lines (ALinhas per ATempo).
inline std::string RecusasNaoInformadas(uint64_t AOmitidas, int ALinhas,
                                        std::chrono::milliseconds ATempo) {
  return " - mais " + std::to_string(AOmitidas) +
         " recusa(s) de outros endereços não informada(s) (no máximo " + std::to_string(ALinhas) +
         " avisos de recusa a cada " + DescreverTempo(ATempo) + ")";
}
inline TEventoLog ErroCriarThreadCliente(int ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroCriarThreadCliente,
          "Erro ao criar thread do cliente: " + std::to_string(ACodigo)};
}

// New connections when descriptors or threads run short, each episode told
// once; and a client thread that could not be made.

/// A client thread could not be started for want of threads: the connection
/// waits for room.
inline TEventoLog ErroCriarThreadClienteAguardando(int ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroCriarThreadClienteAguardando,
          ErroCriarThreadCliente(ACodigo).Texto + "; novas conexões aguardam"};
}
/// The client thread's object could not be made; AMotivo says why. Only that
/// connection is lost.
inline TEventoLog ErroCriarThreadClienteConexaoFechada(const std::string& AMotivo) {
  return {TNivel::Erro, TTipoEvento::ErroCriarThreadClienteConexaoFechada,
          "Erro ao criar thread do cliente: " + AMotivo + " - conexão fechada"};
}
inline constexpr char ErroInesperado[] = "erro inesperado";
/// What ended a client thread unexpectedly, with the exception's words where
/// it had any.
inline TEventoLog ErroInesperadoConexao(const std::string& ADescricao) {
  return {TNivel::Erro, TTipoEvento::ErroInesperadoConexao,
          ADescricao.empty() ? "Erro inesperado na conexão"
                             : "Erro inesperado na conexão: " + ADescricao};
}
/// Appended to ErroInesperadoConexao: the bytes read so far are printed.
inline std::string ImprimindoRecebidos(uint64_t ABytes) {
  return " - os " + std::to_string(ABytes) + " bytes já recebidos serão impressos";
}
/// Appended to ErroInesperadoConexao when the job was being handed to the
/// spooler: it is not handed over again, lest it print twice.
inline constexpr char ImpressaoIncerta[] =
    " durante o envio à impressora - o trabalho pode não ter sido impresso; confira a fila da "
    "impressora";
/// What ended a listener unexpectedly.
inline TEventoLog ErroInesperadoServidor(const std::string& ADescricao) {
  return {TNivel::Erro, TTipoEvento::ErroInesperadoServidor,
          (ADescricao.empty() ? std::string("Erro inesperado no servidor")
                              : "Erro inesperado no servidor: " + ADescricao) +
              " - Servidor parado"};
}
inline TEventoLog FechandoOciosasParaNovas() {
  return {
      TNivel::Aviso, TTipoEvento::FechandoOciosasParaNovas,
      "Faltam recursos para novas conexões: as conexões mais antigas que nada enviaram estão sendo "
      "fechadas para dar lugar às novas"};
}
/// The end of a shortage: AEsperaram when new connections had to wait,
/// AFechadas the idle connections closed meanwhile.
inline TEventoLog FimFaltaRecursos(bool AEsperaram, int AFechadas) {
  const std::string fechadas = std::to_string(AFechadas) +
                               " conexão(ões) ociosa(s) fechada(s) para dar lugar a novas conexões";
  if (!AEsperaram) return {TNivel::Info, TTipoEvento::FimFaltaRecursos, fechadas};
  return {TNivel::Info, TTipoEvento::FimFaltaRecursos,
          AFechadas > 0 ? std::string(ConexoesVoltaram) + " - " + fechadas : ConexoesVoltaram};
}

// The client thread's reception.

/// AEndereco as TextoEndereco writes it; empty where it is not known.
inline TEventoLog ClienteConectado(const std::string& AEndereco) {
  return {TNivel::Info, TTipoEvento::ClienteConectado,
          AEndereco.empty() ? "Cliente conectado" : "Cliente conectado (" + AEndereco + ")"};
}
inline TEventoLog ClienteDesconectado() {
  return {TNivel::Info, TTipoEvento::ClienteDesconectado, "Cliente desconectado"};
}
inline TEventoLog ConexaoFechadaCliente() {
  return {TNivel::Info, TTipoEvento::ConexaoFechadaCliente, "Conexão fechada pelo cliente"};
}
inline TEventoLog ConexaoOciosaFechada() {
  return {TNivel::Info, TTipoEvento::ConexaoOciosaFechada, "Conexão ociosa fechada pelo servidor"};
}
inline TEventoLog SemMemoriaTrabalho() {
  return {TNivel::Erro, TTipoEvento::SemMemoriaTrabalho,
          "Erro: memória insuficiente para receber o trabalho"};
}
inline TEventoLog SemDiscoTrabalho(const std::string& APasta) {
  return {TNivel::Erro, TTipoEvento::SemDiscoTrabalho,
          "Erro: sem espaço em disco em " + APasta +
              " para receber o trabalho - libere espaço nesse disco"};
}
/// A job that needed a file found no descriptor free: the process's
/// shortage, not the folder's.
inline TEventoLog SemDescritoresTrabalho() {
  return {
      TNivel::Erro, TTipoEvento::SemDescritoresTrabalho,
      "Erro: faltam descritores de arquivo (conexões demais abertas) para guardar o trabalho em "
      "disco"};
}
inline TEventoLog TrabalhoGrandeDemais(uint64_t AMaximo) {
  return {TNivel::Erro, TTipoEvento::TrabalhoGrandeDemais,
          "Erro: o trabalho passou do tamanho máximo de " +
              std::to_string(AMaximo / (1024 * 1024)) +
              " MB (TamanhoMaximoTrabalhoMB no spoolhub.ini)"};
}
/// Its file would leave less than AReserva bytes free on the disk of APasta.
inline TEventoLog AbaixoReservaDisco(const std::string& APasta, uint64_t AReserva) {
  return {TNivel::Erro, TTipoEvento::AbaixoReservaDisco,
          "Erro: pouco espaço livre no disco de " + APasta + " - o trabalho deixaria menos de " +
              std::to_string(AReserva / (1024 * 1024)) +
              " MB livres (ReservaDiscoMB no spoolhub.ini); libere espaço nesse disco"};
}
/// A connection whose job arrived far slower than any printer prints was
/// closed while descriptors, threads or memory ran short.
inline TEventoLog ConexaoLentaFechada(const std::string& AEndereco) {
  return {
      TNivel::Aviso, TTipoEvento::ConexaoLentaFechada,
      "Conexão lenta de " + AEndereco +
          " fechada pelo servidor: faltam recursos (descritores, threads ou memória) para novas "
          "conexões, e o endereço é o que mais conexões tem abertas"};
}
/// Appended to a message about a job dropped on a connection still open: the
/// client is told by a reset.
inline constexpr char ConexaoEncerradaComErro[] = " - conexão encerrada com erro";

/// A connection that sent nothing for ATempo, closed as a print server
/// closes it.
inline TEventoLog ConexaoInativaFechada(std::chrono::milliseconds ATempo) {
  return {TNivel::Info, TTipoEvento::ConexaoInativaFechada,
          "Conexão fechada pelo servidor após " + DescreverTempo(ATempo) + " sem dados"};
}
/// Status requests of AEndereco answered with the printer's state ADescricao
/// (DescreverEstado); told only when the answer changes.
inline TEventoLog StatusRespondido(const std::string& AEndereco, const std::string& ADescricao) {
  return {TNivel::Info, TTipoEvento::StatusRespondido,
          "Consulta de status de " + AEndereco + " respondida: " + ADescricao};
}
/// A printer's state in a few words: "pronta", "parada", "sem papel", ...
/// with the printer's own message where it gave one.
inline std::string DescreverEstado(const TEstadoImpressora& AEstado) {
  std::string texto;
  const auto mais = [&](const char* AParte) {
    texto += texto.empty() ? "" : ", ";
    texto += AParte;
  };
  if (AEstado.Parada) mais("parada");
  if (AEstado.SemPapel) mais("sem papel");
  if (AEstado.PoucoPapel && !AEstado.SemPapel) mais("pouco papel");
  if (AEstado.TampaAberta) mais("tampa aberta");
  if (AEstado.Erro) mais("com erro");
  if (texto.empty())
    texto = AEstado.Conhecido ? "pronta" : "estado desconhecido (respondido como pronta)";
  if (!AEstado.Mensagem.empty() && !AEstado.Pronta()) texto += " - " + AEstado.Mensagem;
  return texto;
}
inline TEventoLog TotalRecebido(uint64_t ABytes) {
  return {TNivel::Info, TTipoEvento::TotalRecebido,
          "Total recebido: " + std::to_string(ABytes) + " bytes - Enviando para impressora..."};
}
inline TEventoLog TimeoutProcessando(uint64_t ABytes) {
  return {TNivel::Info, TTipoEvento::TimeoutProcessando,
          "Timeout - processando " + std::to_string(ABytes) + " bytes recebidos"};
}
/// Appended to a message about a job that was dropped.
inline std::string BytesDescartados(uint64_t ABytes) {
  return " - " + std::to_string(ABytes) + " bytes descartados";
}
inline TEventoLog ErroSelect(int ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroSelect, "Erro no select: " + std::to_string(ACodigo)};
}
inline TEventoLog ErroReceber(int ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroReceber,
          "Erro ao receber dados: " + std::to_string(ACodigo)};
}
/// With ARecusa, what is wrong with the folder and what to do, when that is
/// known (TCriacaoArquivo::Recusa).
inline TEventoLog ErroGravarTrabalho(const std::string& APasta, int ACodigo,
                                     std::string_view ARecusa = {}) {
  return {TNivel::Erro, TTipoEvento::ErroGravarTrabalho,
          "Erro ao gravar o trabalho em " + APasta + ": " + DescreverErroSistema(ACodigo) +
              Detalhe(ARecusa)};
}

// The print job. Detalhe appends the spooler's explanation to the errors.

inline TEventoLog AguardandoFila() {
  return {TNivel::Info, TTipoEvento::AguardandoFila, "Aguardando fila de impressão..."};
}
inline TEventoLog ImpressaoFinalizada() {
  return {TNivel::Info, TTipoEvento::ImpressaoFinalizada, "Impressão finalizada - liberando fila"};
}
inline TEventoLog SpoolerDisponivel() {
  return {TNivel::Info, TTipoEvento::SpoolerDisponivel,
          "Spooler disponível novamente - imprimindo"};
}
inline TEventoLog ErroIniciarDocumento() {
  return {TNivel::Erro, TTipoEvento::ErroIniciarDocumento,
          "Erro ao iniciar documento na impressora"};
}
inline TEventoLog ErroIniciarPagina() {
  return {TNivel::Erro, TTipoEvento::ErroIniciarPagina, "Erro ao iniciar página na impressora"};
}
inline TEventoLog ErroEscrever() {
  return {TNivel::Erro, TTipoEvento::ErroEscrever, "Erro ao escrever na impressora"};
}
inline TEventoLog ErroFinalizarDocumento() {
  return {TNivel::Erro, TTipoEvento::ErroFinalizarDocumento,
          "Erro ao finalizar documento na impressora - o trabalho não foi aceito pelo spooler"};
}

inline TEventoLog ErroAbrirImpressora(const std::string& ANomeImpressora, int ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroAbrirImpressora,
          "Erro ao abrir impressora: " + ANomeImpressora + " - Erro: " + std::to_string(ACodigo)};
}
/// Appended to the error of a job given up on after waiting ALimite.
inline std::string DescartadoAposEspera(std::chrono::milliseconds ALimite) {
  return " - trabalho descartado após " + DescreverTempo(ALimite) + " aguardando o spooler";
}
inline TEventoLog SpoolerIndisponivel(std::chrono::milliseconds ALimite) {
  return {TNivel::Aviso, TTipoEvento::SpoolerIndisponivel,
          "Spooler indisponível - aguardando para imprimir (novas tentativas por até " +
              DescreverTempo(ALimite) + ")"};
}
inline TEventoLog ErroLerTrabalho(const std::string& APasta, int ACodigo) {
  return {TNivel::Erro, TTipoEvento::ErroLerTrabalho,
          "Erro ao ler o trabalho de " + APasta + ": " + DescreverErroSistema(ACodigo)};
}
/// AIdTrabalho: the spooler's number of the job, where it gave one.
inline TEventoLog Enviado(uint64_t ABytes, const std::string& ANomeImpressora,
                          int AIdTrabalho = 0) {
  std::string msg =
      "Enviado " + std::to_string(ABytes) + " bytes para impressora " + ANomeImpressora;
  if (AIdTrabalho > 0)
    msg += " - Trabalho " + std::to_string(AIdTrabalho) + " na fila " + ANomeImpressora;
  return {TNivel::Info, TTipoEvento::Enviado, msg};
}

// The printers' watch.

/// A printer that does not print, for a status line.
inline std::string ImpressoraNaoImprime(const std::string& ANome, const std::string& AEstado) {
  return "impressora " + ANome + " " + AEstado;
}
inline TEventoLog AvisoImpressoraParada(const std::string& ANome, const std::string& AEstado) {
  return {TNivel::Aviso, TTipoEvento::AvisoImpressoraParada,
          "Aviso: a impressora " + ANome + " não está imprimindo: " + AEstado +
              " - os trabalhos aguardam na fila"};
}
inline TEventoLog ImpressoraVoltou(const std::string& ANome) {
  return {TNivel::Info, TTipoEvento::ImpressoraVoltou,
          "A impressora " + ANome + " voltou a imprimir"};
}
inline TEventoLog AvisoTrabalhoEsperando(int AId, const std::string& ANome,
                                         std::chrono::milliseconds ATempo,
                                         const std::string& AEstado) {
  return {TNivel::Aviso, TTipoEvento::AvisoTrabalhoEsperando,
          "Aviso: o trabalho " + std::to_string(AId) + " na fila " + ANome + " espera há mais de " +
              DescreverTempo(ATempo) + " - impressora " + AEstado};
}
/// A job followed past the limit, for a list of what is wrong.
inline std::string TrabalhoEsperando(int AId, std::chrono::milliseconds ATempo) {
  return "trabalho " + std::to_string(AId) + " esperando há mais de " + DescreverTempo(ATempo);
}
inline TEventoLog TrabalhoImpresso(int AId, const std::string& ANome) {
  return {TNivel::Info, TTipoEvento::TrabalhoImpresso,
          "O trabalho " + std::to_string(AId) + " na fila " + ANome + " foi impresso"};
}

// Handing a job over again, and a printer missing for a moment.

/// A document given up half-way because the spooler failed: it is sent again.
inline TEventoLog EnvioInterrompido() {
  return {
      TNivel::Aviso, TTipoEvento::EnvioInterrompido,
      "Envio interrompido pelo spooler - o trabalho não foi aceito e será enviado de novo, desde o "
      "início"};
}
inline TEventoLog FilaNaoAceitaAguardando(const std::string& ANomeImpressora,
                                          std::chrono::milliseconds ALimite) {
  return {TNivel::Aviso, TTipoEvento::FilaNaoAceitaAguardando,
          "A fila " + ANomeImpressora +
              " não está aceitando trabalhos (pode estar em manutenção) - aguardando que volte a "
              "aceitar (novas tentativas por até " +
              DescreverTempo(ALimite) + ")"};
}
inline TEventoLog ImpressoraAusenteAguardando(const std::string& ANomeImpressora,
                                              std::chrono::milliseconds ALimite) {
  return {TNivel::Aviso, TTipoEvento::ImpressoraAusenteAguardando,
          "A impressora " + ANomeImpressora +
              " sumiu do spooler (ele pode estar reiniciando) - aguardando que ela volte (novas "
              "tentativas por até " +
              DescreverTempo(ALimite) + ")"};
}

// The manager, told to the window's log when all mappings start.

inline TEventoLog PortaRepetida(int32_t APorta, const std::string& ANomeImpressora) {
  return {TNivel::Aviso, TTipoEvento::PortaRepetida,
          "Porta " + std::to_string(APorta) + " configurada mais de uma vez: o mapeamento para " +
              ANomeImpressora + " foi ignorado"};
}

// The program's end, told to the window's log or the service's: the jobs
// still in flight that it waits for, and those it cut off.

inline TEventoLog AguardandoConexoes(int AQuantas) {
  return {TNivel::Info, TTipoEvento::AguardandoConexoes,
          "Aguardando " + std::to_string(AQuantas) + " conexão(ões) em andamento..."};
}
inline TEventoLog ConexoesInterrompidas(int AQuantas) {
  return {TNivel::Aviso, TTipoEvento::ConexoesInterrompidas,
          std::to_string(AQuantas) +
              " conexão(ões) interrompida(s): trabalhos ainda não entregues à impressora foram "
              "descartados"};
}

// Explanations of socket error codes.

inline constexpr char PortaEmUso[] = "a porta já está em uso por outro programa";
inline constexpr char PortaSemPermissaoPosix[] =
    "sem permissão - portas abaixo de 1024 exigem privilégios de administrador";
inline constexpr char PortaSemPermissaoWindows[] =
    "sem permissão - a porta está reservada pelo Windows ou em uso exclusivo por outro programa";
inline constexpr char EnderecoIndisponivel[] = "endereço indisponível neste computador";
inline constexpr char LimiteConexoes[] = "limite de conexões abertas atingido";
inline constexpr char LimiteArquivosSistema[] = "limite de arquivos abertos do sistema atingido";
inline constexpr char MemoriaInsuficiente[] = "memória insuficiente no sistema";
inline constexpr char SemFamiliaRede[] = "o sistema não oferece este tipo de rede (IPv4 ou IPv6)";
inline constexpr char ConexaoInterrompida[] = "a conexão foi interrompida pelo cliente";
inline constexpr char TempoConexaoEsgotado[] = "tempo de conexão esgotado";
inline constexpr char RedeParada[] = "a rede deste computador não está funcionando";
inline constexpr char WinsockNaoIniciado[] = "a rede do Windows (Winsock) não pôde ser iniciada";

// Explanations of spooler errors. AMotivo is the scheduler's own reason, as
// " (reason)", or empty.

inline constexpr char ImpressoraNaoEncontradaSpooler[] =
    "impressora não encontrada no spooler - confira o nome em Configurações";
inline constexpr char SpoolerInacessivelWindows[] =
    "spooler inacessível ou indisponível - confira se o serviço Spooler de Impressão está ativo";
inline constexpr char SemPermissaoImpressora[] = "sem permissão para imprimir nesta impressora";
inline constexpr char DriverSemRaw[] =
    "o driver da impressora não aceita trabalhos RAW - use um driver que os aceite (por exemplo "
    "\"Generic / Text Only\")";
inline constexpr char ImpressoraRemovida[] = "a impressora foi removida do spooler";
inline constexpr char TrabalhoCancelado[] = "o trabalho foi cancelado no spooler";
inline constexpr char SpoolerSemMaisDados[] = "o spooler não aceitou mais dados";

inline std::string MotivoSpooler(std::string_view ARazao) {
  return ARazao.empty() ? std::string() : " (" + std::string(ARazao) + ")";
}
inline std::string SpoolerInacessivelCups(const std::string& AMotivo) {
  return "spooler inacessível ou indisponível" + AMotivo +
         " - confira se o serviço de impressão (CUPS) está ativo";
}
inline std::string FilaRecusou(const std::string& AMotivo) {
  return "a fila recusou o trabalho" + AMotivo +
         " - confira se a impressora está ativa e aceitando trabalhos no spooler";
}
/// The scheduler's answer to a job's end was lost, and it could not be asked
/// afterwards whether it holds the job.
inline std::string TrabalhoIncerto(int AJob) {
  return "a conexão com o spooler caiu ao finalizar o trabalho " + std::to_string(AJob) +
         " e não foi possível confirmar se ele foi recebido inteiro - confira a fila de impressão "
         "(lpstat -o) e reimprima se preciso";
}
inline std::string SpoolerRespostaInesperada(const std::string& AMotivo) {
  return "o spooler não respondeu como esperado" + AMotivo;
}
/// Windows' own description of an error the spooler gave.
inline std::string SpoolerRecusou(const std::string& ADescricao) {
  return "o spooler recusou o trabalho (" + ADescricao + ")";
}
/// Said when the scheduler's address could not be reached.
inline std::string SemConexaoCom(const std::string& AServidor) {
  return " (sem conexão com " + AServidor + ")";
}

}  // namespace spoolhub::mensagens
