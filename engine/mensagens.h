#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/erro_sistema.h"
#include "engine/spooler.h"
#include "engine/temp_file.h"

/// The engine's log messages and error explanations, the one place their
/// words live: the engine builds its messages from here and its tests compare
/// against the same texts. Fixed messages are constants; composed ones are
/// functions of the values they carry.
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

inline constexpr char PortaInvalida[] = "Porta inválida - use um valor entre 1 e 65535";
inline constexpr char ServidorParado[] = "Servidor parado";
inline constexpr char ConexoesVoltaram[] = "Conexões voltaram a ser aceitas";

inline std::string ErroCriarSocket(const std::string& ACodigo) {
  return "Erro ao criar socket: " + ACodigo;
}
inline std::string ErroBind(const std::string& ACodigo) { return "Erro no bind: " + ACodigo; }
inline std::string ErroListen(const std::string& ACodigo) { return "Erro no listen: " + ACodigo; }
/// An accept failure that ends the listener.
inline std::string ErroAccept(const std::string& ACodigo) { return "Erro no accept: " + ACodigo; }
/// An accept failure for want of resources: the listener waits and goes on.
inline std::string ErroAcceptAguardando(const std::string& ACodigo) {
  return ErroAccept(ACodigo) + "; novas conexões aguardam";
}
inline std::string ServidorIniciado(const std::string& ANomeImpressora) {
  return "Servidor iniciado - Redirecionando para: " + ANomeImpressora;
}
inline std::string ImpressoraNaoEncontrada(const std::string& ANomeImpressora) {
  return "Aviso: a impressora \"" + ANomeImpressora +
         "\" não foi encontrada no spooler - os trabalhos falharão até que ela exista";
}
/// EnderecoEscuta is not an address: the server does not start.
inline std::string EnderecoEscutaInvalido(const std::string& ATexto) {
  return "EnderecoEscuta inválido: \"" + ATexto +
         "\" - informe um endereço IPv4 ou IPv6 deste computador (ex.: 192.168.0.10 ou "
         "fd00::10), ou deixe vazio para escutar em todos; o servidor não foi iniciado";
}
/// A NUL inside the printer's name: every C call would see only the part
/// before it. ANome is shown with "\\0" in the NUL's place.
inline std::string NomeImpressoraInvalido(const std::string& ANome) {
  return "NomeImpressora inválido: \"" + ANome +
         "\" contém um caractere nulo - corrija o nome da impressora; o servidor não foi iniciado";
}
inline std::string EscutandoSomenteEm(const std::string& AEndereco) {
  return "Escutando somente no endereço " + AEndereco;
}
/// PermitirDe could not be read: the server listens and refuses everyone.
inline std::string PermitirDeInvalido(const std::string& AItem) {
  return "PermitirDe inválido: \"" + AItem +
         "\" não é um endereço nem uma rede (ex.: 192.168.0.0/24, 10.0.0.5, fd00::/8) - "
         "nenhuma conexão será aceita até que a lista seja corrigida";
}
inline std::string AceitandoSomenteDe(const std::string& ALista) {
  return "Conexões aceitas somente de: " + ALista;
}
/// A connection closed unread because PermitirDe does not admit its address
/// (AListaInvalida: because the list could not be read). AOmitidas: refusals
/// of that address since the last such line, not told one by one.
inline std::string ConexaoRecusada(const std::string& AEndereco, bool AListaInvalida,
                                   uint64_t AOmitidas) {
  std::string msg = "Conexão recusada de " + AEndereco +
                    (AListaInvalida ? ": PermitirDe inválido" : ": endereço fora de PermitirDe");
  if (AOmitidas > 0)
    msg +=
        " (mais " + std::to_string(AOmitidas) + " recusa(s) deste endereço desde o último aviso)";
  return msg;
}
/// A connection refused because its address holds its share of the
/// connections already (ALimite of them, APercentual of the capacity) and
/// none of them gives way.
inline std::string ConexaoRecusadaLimiteEndereco(const std::string& AEndereco, uint64_t ALimite,
                                                 int APercentual) {
  return "Conexão recusada de " + AEndereco + ": o endereço já tem " + std::to_string(ALimite) +
         " conexões abertas, o limite por endereço (ConexoesPorEndereco=" +
         std::to_string(APercentual) + "% da capacidade) - conexão encerrada com erro";
}
/// Appended to the refusal line that comes after refusals of other addresses
/// were held back by the limit of refusal lines (ALinhas per ATempo).
inline std::string RecusasNaoInformadas(uint64_t AOmitidas, int ALinhas,
                                        std::chrono::milliseconds ATempo) {
  return " - mais " + std::to_string(AOmitidas) +
         " recusa(s) de outros endereços não informada(s) (no máximo " + std::to_string(ALinhas) +
         " avisos de recusa a cada " + DescreverTempo(ATempo) + ")";
}
inline std::string ErroCriarThreadCliente(int ACodigo) {
  return "Erro ao criar thread do cliente: " + std::to_string(ACodigo);
}

// New connections when descriptors or threads run short, each episode told
// once; and a client thread that could not be made.

/// A client thread could not be started for want of threads: the connection
/// waits for room.
inline std::string ErroCriarThreadClienteAguardando(int ACodigo) {
  return ErroCriarThreadCliente(ACodigo) + "; novas conexões aguardam";
}
/// The client thread's object could not be made; AMotivo says why. Only that
/// connection is lost.
inline std::string ErroCriarThreadClienteConexaoFechada(const std::string& AMotivo) {
  return "Erro ao criar thread do cliente: " + AMotivo + " - conexão fechada";
}
inline constexpr char ErroInesperado[] = "erro inesperado";
/// What ended a client thread unexpectedly, with the exception's words where
/// it had any.
inline std::string ErroInesperadoConexao(const std::string& ADescricao) {
  return ADescricao.empty() ? "Erro inesperado na conexão"
                            : "Erro inesperado na conexão: " + ADescricao;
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
inline std::string ErroInesperadoServidor(const std::string& ADescricao) {
  return (ADescricao.empty() ? std::string("Erro inesperado no servidor")
                             : "Erro inesperado no servidor: " + ADescricao) +
         " - Servidor parado";
}
inline constexpr char FechandoOciosasParaNovas[] =
    "Faltam recursos para novas conexões: as conexões mais antigas que nada enviaram estão sendo "
    "fechadas para dar lugar às novas";
/// The end of a shortage: AEsperaram when new connections had to wait,
/// AFechadas the idle connections closed meanwhile.
inline std::string FimFaltaRecursos(bool AEsperaram, int AFechadas) {
  const std::string fechadas = std::to_string(AFechadas) +
                               " conexão(ões) ociosa(s) fechada(s) para dar lugar a novas conexões";
  if (!AEsperaram) return fechadas;
  return AFechadas > 0 ? std::string(ConexoesVoltaram) + " - " + fechadas : ConexoesVoltaram;
}

// The client thread's reception.

/// AEndereco as TextoEndereco writes it; empty where it is not known.
inline std::string ClienteConectado(const std::string& AEndereco) {
  return AEndereco.empty() ? "Cliente conectado" : "Cliente conectado (" + AEndereco + ")";
}
inline constexpr char ClienteDesconectado[] = "Cliente desconectado";
inline constexpr char ConexaoFechadaCliente[] = "Conexão fechada pelo cliente";
inline constexpr char ConexaoOciosaFechada[] = "Conexão ociosa fechada pelo servidor";
inline constexpr char SemMemoriaTrabalho[] = "Erro: memória insuficiente para receber o trabalho";
inline std::string SemDiscoTrabalho(const std::string& APasta) {
  return "Erro: sem espaço em disco em " + APasta +
         " para receber o trabalho - libere espaço nesse disco";
}
/// A job that needed a file found no descriptor free: the process's
/// shortage, not the folder's.
inline constexpr char SemDescritoresTrabalho[] =
    "Erro: faltam descritores de arquivo (conexões demais abertas) para guardar o trabalho em "
    "disco";
inline std::string TrabalhoGrandeDemais(uint64_t AMaximo) {
  return "Erro: o trabalho passou do tamanho máximo de " + std::to_string(AMaximo / (1024 * 1024)) +
         " MB (TamanhoMaximoTrabalhoMB no spoolhub.ini)";
}
/// Its file would leave less than AReserva bytes free on the disk of APasta.
inline std::string AbaixoReservaDisco(const std::string& APasta, uint64_t AReserva) {
  return "Erro: pouco espaço livre no disco de " + APasta + " - o trabalho deixaria menos de " +
         std::to_string(AReserva / (1024 * 1024)) +
         " MB livres (ReservaDiscoMB no spoolhub.ini); libere espaço nesse disco";
}
/// A connection whose job arrived far slower than any printer prints was
/// closed while descriptors, threads or memory ran short.
inline std::string ConexaoLentaFechada(const std::string& AEndereco) {
  return "Conexão lenta de " + AEndereco +
         " fechada pelo servidor: faltam recursos (descritores, threads ou memória) para novas "
         "conexões, e o endereço é o que mais conexões tem abertas";
}
/// Appended to a message about a job dropped on a connection still open: the
/// client is told by a reset.
inline constexpr char ConexaoEncerradaComErro[] = " - conexão encerrada com erro";

/// A connection that sent nothing for ATempo, closed as a print server
/// closes it.
inline std::string ConexaoInativaFechada(std::chrono::milliseconds ATempo) {
  return "Conexão fechada pelo servidor após " + DescreverTempo(ATempo) + " sem dados";
}
/// Status requests of AEndereco answered with the printer's state ADescricao
/// (DescreverEstado); told only when the answer changes.
inline std::string StatusRespondido(const std::string& AEndereco, const std::string& ADescricao) {
  return "Consulta de status de " + AEndereco + " respondida: " + ADescricao;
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
inline std::string TotalRecebido(uint64_t ABytes) {
  return "Total recebido: " + std::to_string(ABytes) + " bytes - Enviando para impressora...";
}
inline std::string TimeoutProcessando(uint64_t ABytes) {
  return "Timeout - processando " + std::to_string(ABytes) + " bytes recebidos";
}
/// Appended to a message about a job that was dropped.
inline std::string BytesDescartados(uint64_t ABytes) {
  return " - " + std::to_string(ABytes) + " bytes descartados";
}
inline std::string ErroSelect(int ACodigo) { return "Erro no select: " + std::to_string(ACodigo); }
inline std::string ErroReceber(int ACodigo) {
  return "Erro ao receber dados: " + std::to_string(ACodigo);
}
/// With ARecusa, what is wrong with the folder and what to do, when that is
/// known (TCriacaoArquivo::Recusa).
inline std::string ErroGravarTrabalho(const std::string& APasta, int ACodigo,
                                      std::string_view ARecusa = {}) {
  return "Erro ao gravar o trabalho em " + APasta + ": " + DescreverErroSistema(ACodigo) +
         Detalhe(ARecusa);
}

// The print job. Detalhe appends the spooler's explanation to the errors.

inline constexpr char AguardandoFila[] = "Aguardando fila de impressão...";
inline constexpr char ImpressaoFinalizada[] = "Impressão finalizada - liberando fila";
inline constexpr char SpoolerDisponivel[] = "Spooler disponível novamente - imprimindo";
inline constexpr char ErroIniciarDocumento[] = "Erro ao iniciar documento na impressora";
inline constexpr char ErroIniciarPagina[] = "Erro ao iniciar página na impressora";
inline constexpr char ErroEscrever[] = "Erro ao escrever na impressora";
inline constexpr char ErroFinalizarDocumento[] =
    "Erro ao finalizar documento na impressora - o trabalho não foi aceito pelo spooler";

inline std::string ErroAbrirImpressora(const std::string& ANomeImpressora, int ACodigo) {
  return "Erro ao abrir impressora: " + ANomeImpressora + " - Erro: " + std::to_string(ACodigo);
}
/// Appended to the error of a job given up on after waiting ALimite.
inline std::string DescartadoAposEspera(std::chrono::milliseconds ALimite) {
  return " - trabalho descartado após " + DescreverTempo(ALimite) + " aguardando o spooler";
}
inline std::string SpoolerIndisponivel(std::chrono::milliseconds ALimite) {
  return "Spooler indisponível - aguardando para imprimir (novas tentativas por até " +
         DescreverTempo(ALimite) + ")";
}
inline std::string ErroLerTrabalho(const std::string& APasta, int ACodigo) {
  return "Erro ao ler o trabalho de " + APasta + ": " + DescreverErroSistema(ACodigo);
}
/// AIdTrabalho: the spooler's number of the job, where it gave one.
inline std::string Enviado(uint64_t ABytes, const std::string& ANomeImpressora,
                           int AIdTrabalho = 0) {
  std::string msg =
      "Enviado " + std::to_string(ABytes) + " bytes para impressora " + ANomeImpressora;
  if (AIdTrabalho > 0)
    msg += " - Trabalho " + std::to_string(AIdTrabalho) + " na fila " + ANomeImpressora;
  return msg;
}

// The printers' watch.

/// A printer that does not print, for a status line.
inline std::string ImpressoraNaoImprime(const std::string& ANome, const std::string& AEstado) {
  return "impressora " + ANome + " " + AEstado;
}
inline std::string AvisoImpressoraParada(const std::string& ANome, const std::string& AEstado) {
  return "Aviso: a impressora " + ANome + " não está imprimindo: " + AEstado +
         " - os trabalhos aguardam na fila";
}
inline std::string ImpressoraVoltou(const std::string& ANome) {
  return "A impressora " + ANome + " voltou a imprimir";
}
inline std::string AvisoTrabalhoEsperando(int AId, const std::string& ANome,
                                          std::chrono::milliseconds ATempo,
                                          const std::string& AEstado) {
  return "Aviso: o trabalho " + std::to_string(AId) + " na fila " + ANome + " espera há mais de " +
         DescreverTempo(ATempo) + " - impressora " + AEstado;
}
/// A job followed past the limit, for a list of what is wrong.
inline std::string TrabalhoEsperando(int AId, std::chrono::milliseconds ATempo) {
  return "trabalho " + std::to_string(AId) + " esperando há mais de " + DescreverTempo(ATempo);
}
inline std::string TrabalhoImpresso(int AId, const std::string& ANome) {
  return "O trabalho " + std::to_string(AId) + " na fila " + ANome + " foi impresso";
}

// Handing a job over again, and a printer missing for a moment.

/// A document given up half-way because the spooler failed: it is sent again.
inline constexpr char EnvioInterrompido[] =
    "Envio interrompido pelo spooler - o trabalho não foi aceito e será enviado de novo, desde o "
    "início";
inline std::string FilaNaoAceitaAguardando(const std::string& ANomeImpressora,
                                           std::chrono::milliseconds ALimite) {
  return "A fila " + ANomeImpressora +
         " não está aceitando trabalhos (pode estar em manutenção) - aguardando que volte a "
         "aceitar (novas tentativas por até " +
         DescreverTempo(ALimite) + ")";
}
inline std::string ImpressoraAusenteAguardando(const std::string& ANomeImpressora,
                                               std::chrono::milliseconds ALimite) {
  return "A impressora " + ANomeImpressora +
         " sumiu do spooler (ele pode estar reiniciando) - aguardando que ela volte (novas "
         "tentativas por até " +
         DescreverTempo(ALimite) + ")";
}

// The manager, told to the window's log when all mappings start.

inline std::string PortaRepetida(int32_t APorta, const std::string& ANomeImpressora) {
  return "Porta " + std::to_string(APorta) + " configurada mais de uma vez: o mapeamento para " +
         ANomeImpressora + " foi ignorado";
}

// The program's end, told to the window's log or the service's: the jobs
// still in flight that it waits for, and those it cut off.

inline std::string AguardandoConexoes(int AQuantas) {
  return "Aguardando " + std::to_string(AQuantas) + " conexão(ões) em andamento...";
}
inline std::string ConexoesInterrompidas(int AQuantas) {
  return std::to_string(AQuantas) +
         " conexão(ões) interrompida(s): trabalhos ainda não entregues à impressora foram "
         "descartados";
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
