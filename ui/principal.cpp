#include "ui/principal.h"

#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "base/executable_path.h"
#include "base/inteiro.h"
#include "base/log_file.h"
#include "base/main_thread.h"
#include "base/marca_servico.h"
#include "config/config_manager.h"
#include "config/ini_file.h"
#include "config/pedidos_servidor.h"
#include "engine/mensagens.h"
#include "engine/spooler.h"
#include "engine/spoolhub_manager.h"
#include "engine/vigia_impressoras.h"
#include "shell/autostart.h"
#include "shell/firewall.h"
#include "ui/falha_gravacao.h"
#include "ui/servico_impressao.h"

namespace spoolhub {
namespace {

// A firewall request that did not do what was asked is a warning.
TNivel NivelFirewall(TResultadoFirewall AResultado) {
  return AResultado == TResultadoFirewall::Liberada || AResultado == TResultadoFirewall::Removida
             ? TNivel::Info
             : TNivel::Aviso;
}

// Splits at "\r\n", "\n" and "\r"; the text after the last break is a line of
// its own, even when empty.
std::vector<std::string> DividirLinhas(const std::string& ATexto) {
  std::vector<std::string> linhas(1);
  for (size_t i = 0; i < ATexto.size(); ++i) {
    const char c = ATexto[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < ATexto.size() && ATexto[i + 1] == '\n') ++i;
      linhas.emplace_back();
    } else {
      linhas.back() += c;
    }
  }
  return linhas;
}

}  // namespace

int32_t ConverterInteiro(const std::string& ATexto, int32_t ADefault) {
  return LerInteiro(ATexto, TPrefixoHex::ComXSozinho).value_or(ADefault);
}

TfrmPrincipal::TfrmPrincipal(IPrincipalView& AView, TConfigManager& AConfig,
                             TAmbientePrincipal AAmbiente)
    : FView(AView),
      FAmbiente(std::move(AAmbiente)),
      FConfig(AConfig),
      FSpooler(FAmbiente.Spooler ? FAmbiente.Spooler : SpoolerSistema()),
      FRelogio([] { return std::chrono::system_clock::now(); }),
      FFormatSettings(TFormatSettings::DoLocale()),
      FVivo(std::make_shared<TfrmPrincipal*>(this)) {
  FView.Conectar(this);
}

TfrmPrincipal::~TfrmPrincipal() {
  AguardarListagem();
  // Listeners still running hand their last lines to this form while they end.
  FServerManager.reset();
  FManagerParado.reset();
  DescarregarLog();
  *FVivo = nullptr;
  FView.Conectar(nullptr);
}

void TfrmPrincipal::AdicionarLog(const std::string& AMsg, TNivel ANivel) {
  const std::string linha = LinhaLog(FRelogio(), FFormatSettings, AMsg);
  if (FEspelhoLog) FEspelhoLog(linha);
  // The file holds the lines the window shows, whatever breaks AMsg had.
  for (std::string& l : DividirLinhas(linha)) {
    if (FArquivoLog) FLoteArquivo.append(l).append("\n");
    FLoteJanela.push_back({std::move(l), ANivel});
  }
  // A batch of the engine's lines is written and shown at once, at its end.
  FDescargaLog.Pedir();
}

void TfrmPrincipal::DescarregarLog() {
  if (FLoteJanela.empty()) return;
  std::vector<TLinhaLog> linhas = std::exchange(FLoteJanela, {});
  const std::string texto = std::exchange(FLoteArquivo, {});
  // A flood's batch: what mmoLog would drop at once is never laid out.
  if (linhas.size() > static_cast<size_t>(MaxLinhasLog))
    linhas.erase(linhas.begin(), linhas.end() - MaxLinhasLog);
  std::string aviso;
  if (FArquivoLog && !texto.empty()) {
    FArquivoLog->Escrever(texto);
    aviso = FArquivoLog->TomarAviso();
  }
  MostrarLinhasLog(linhas);
  if (!aviso.empty()) AdicionarLog(aviso, TNivel::Aviso);  // said once: the next write gives none
}

void TfrmPrincipal::MostrarLinhasLog(const std::vector<std::string>& ATextos, TNivel ANivel) {
  std::vector<TLinhaLog> linhas;
  linhas.reserve(ATextos.size());
  for (const std::string& texto : ATextos) linhas.push_back({texto, ANivel});
  MostrarLinhasLog(linhas);
}

void TfrmPrincipal::MostrarLinhasLog(const std::vector<TLinhaLog>& ALinhas) {
  FView.AcrescentarLinhasLog(ALinhas);
  FLinhasLog += static_cast<int>(ALinhas.size());
  if (FLinhasLog > MaxLinhasLog) {
    FView.RemoverPrimeirasLinhasLog(FLinhasLog - MaxLinhasLog);
    FLinhasLog = MaxLinhasLog;
  }
}

void TfrmPrincipal::AbrirArquivoLog() {
  const std::string arquivo = FAmbiente.ArquivoLog
                                  ? *FAmbiente.ArquivoLog
                                  : CaminhoAoLado(FConfig.ArquivoConfig(), kArquivoLogJanela);
  if (arquivo.empty()) return;
  // Shown, not logged again: the file has them already.
  std::vector<std::string> anteriores = UltimasLinhasLog(arquivo, kLinhasExecucaoAnterior);
  if (!anteriores.empty()) {
    anteriores.insert(anteriores.begin(), kInicioExecucaoAnterior);
    anteriores.emplace_back(kInicioExecucaoAtual);
    DescarregarLog();
    MostrarLinhasLog(anteriores, TNivel::Info);
  }
  auto log = std::make_unique<TArquivoLogRotativo>(arquivo);
  if (log->Abrir()) {
    FArquivoLog = std::move(log);
  } else {
    AdicionarLog("Não foi possível abrir o arquivo de log " + arquivo + ": " + log->Problema() +
                     " - o registro fica apenas nesta janela",
                 TNivel::Aviso);
  }
}

// --- Form events ------------------------------------------------------------

void TfrmPrincipal::FormCreate() {
  try {
    PassosFormCreate();
  } catch (const std::exception& e) {
    FView.MostrarErro(e.what());
    // Start-up stops at the failed step, but never leaves a program that
    // cannot be reached or ended.
    FView.DefinirDicaBandeja(TituloAplicacao);
    FView.MostrarBandeja(true);
    if (!FView.BandejaDisponivel()) FView.MostrarJanela();
  }
}

void TfrmPrincipal::PassosFormCreate() {
  // The window starts hidden: nothing to hide here.
  AbrirArquivoLog();
  // History shows when the program was not running.
  AdicionarLog(kProgramaIniciado);
  FServerManager = std::make_unique<TSpoolhubManager>(
      ComLimites({.Spooler = FSpooler, .PastaTrabalhos = FAmbiente.PastaTrabalhos},
                 FConfig.Limites()));
  // Through FVivo: a client thread that outlives the manager may still log.
  std::weak_ptr<TfrmPrincipal*> vivo = FVivo;
  FServerManager->SetOnLog([vivo](const TEventoLog& AEvento) {
    if (auto form = vivo.lock(); form && *form) (*form)->AdicionarLog(AEvento);
  });
  FServerManager->SetOnStatus([vivo](int32_t APorta, bool AAtivo) {
    if (auto form = vivo.lock(); form && *form) (*form)->AoAlterarStatus(APorta, AAtivo);
  });
  FVigia = std::make_unique<TVigiaImpressoras>(
      FSpooler, TVigiaImpressoras::TOpcoes{.Intervalo = FAmbiente.IntervaloVigia});
  FVigia->SetOnLog([vivo](const TEventoLog& AEvento) {
    if (auto form = vivo.lock(); form && *form) (*form)->AdicionarLog(AEvento);
  });
  FVigia->SetOnMudanca([vivo](const std::string& ANome, const TEstadoImpressora&) {
    if (auto form = vivo.lock(); form && *form) (*form)->AoMudarImpressora(ANome);
  });
  CarregarConfiguracao();
  FServerManager->SetAnunciarRede(FConfig.AnunciarRede());  // DNS-SD, key AnunciarRede
  // The store refuses to write over a file it could not read; say so now,
  // not only at the first save.
  if (FConfig.EstadoArquivo() == TEstadoArquivo::Ilegivel) {
    AdicionarLog(FConfig.ProblemaArquivo() +
                     " - as alterações não serão salvas até que o arquivo possa ser lido",
                 TNivel::Erro);
  }
  // A packaged install lets only the group's members save: said now, not at
  // the first "Adicionar".
  FSomenteLeitura = SomenteLeitura({});
  // A restaurant PC after a reboot must print even when the configuration
  // cannot be saved: the boxes' saves may fail without stopping start-up.
  FIniciando = true;
  FErroInicio.clear();
  struct TFimInicio {
    bool& Iniciando;
    ~TFimInicio() { Iniciando = false; }
  } fimInicio{FIniciando};
  // A change of state runs the box's handler, as a click would.
  FView.Marcar(TControle::chkIniciarWindows, FConfig.IniciarWindows());
  FView.Marcar(TControle::chkIniciarServicos, FConfig.IniciarServicos());
  AtualizarBotoes();
  FView.DefinirTitulo("Spoolhub");
  FView.DefinirDicaBandeja(TituloAplicacao);
  FView.MostrarBandeja(true);
  // Without a notification area the window is the only way in.
  if (!FView.BandejaDisponivel()) FView.MostrarJanela();
  OrientarPrimeiroUso();
  if (FView.Marcado(TControle::chkIniciarServicos)) cxInicarTodosClick();
  // After the servers: the spooler may take its time to list (a network
  // browse), and nothing here waits for it.
  ListarImpressoras();
  FIniciando = false;
  if (FConfig.EstadoArquivo() == TEstadoArquivo::Ilegivel) {
    FView.MostrarErro(FConfig.ProblemaArquivo());
  } else if (!FErroInicio.empty()) {
    AdicionarLog("Erro na inicialização: " + FErroInicio, TNivel::Erro);
    FView.MostrarErro(FErroInicio);
  }
  if (FSomenteLeitura)
    SomenteLeitura("As impressões cadastradas são somente leitura para o seu usuário.");
}

bool TfrmPrincipal::SomenteLeitura(const std::string& APrefixo) {
  const TSituacaoGravacao situacao = SituacaoGravacao(FConfig.ArquivoConfig(), FAmbiente.Pacote);
  if (situacao.PastaGravavel) return false;
  const std::string explicacao = ExplicarFalhaGravacao(situacao);
  if (APrefixo.empty()) {
    AdicionarLog(
        "As impressões cadastradas são somente leitura para o seu usuário: as alterações "
        "não poderão ser salvas. " +
            explicacao,
        TNivel::Aviso);
    return true;
  }
  const bool oferecer =
      situacao.Empacotado && situacao.GrupoExiste && !situacao.MembroNoSistema && !FPedidoGrupo;
  if (!oferecer) {
    FView.MostrarMensagem(APrefixo + "\n\n" + explicacao);
    return true;
  }
  const std::string grupo = "\"" + situacao.Grupo + "\"";
  if (!FView.Perguntar(
          APrefixo + "\n\nSomente os membros do grupo " + grupo +
              " podem alterar as impressões cadastradas. Deseja incluir o seu usuário (" +
              situacao.Usuario + ") nesse grupo agora? Será pedida a senha de um administrador.",
          "Configuração somente leitura")) {
    return true;
  }
  FPedidoGrupo = true;
  AdicionarLog("Pedindo a inclusão do usuário " + situacao.Usuario + " no grupo " + grupo + "...");
  std::weak_ptr<TfrmPrincipal*> vivo = FVivo;
  PedirInclusaoNoGrupo(situacao.Usuario, situacao.Grupo,
                       FAmbiente.PastasGrupo ? *FAmbiente.PastasGrupo : kPastasSistema,
                       [vivo](bool AIncluido, const std::string& AMsg) {
                         if (auto form = vivo.lock(); form && *form)
                           (*form)->AoIncluirNoGrupo(AIncluido, AMsg);
                       });
  return true;
}

void TfrmPrincipal::AoIncluirNoGrupo(bool AIncluido, const std::string& AMsg) {
  FPedidoGrupo = false;
  AdicionarLog(AMsg, AIncluido ? TNivel::Info : TNivel::Aviso);
  if (AIncluido) FView.MostrarMensagem(AMsg);
}

void TfrmPrincipal::PassoInicio(const std::function<void()>& APasso) {
  if (!FIniciando) {
    APasso();
    return;
  }
  try {
    APasso();
  } catch (const std::exception& e) {
    if (FErroInicio.empty()) FErroInicio = e.what();
  }
}

void TfrmPrincipal::OrientarPrimeiroUso() {
  if (FConfig.ListaImpressoras().empty()) {
    AdicionarLog(
        "Nenhuma impressora configurada ainda. Para começar, abra a aba \"Configurações\", "
        "escolha a impressora, informe a porta (ex.: 9100) e clique em \"Adicionar\".");
  }
}

void TfrmPrincipal::FormClose(TCloseAction& AAction) {
  AAction = TCloseAction::caNone;
  if (FView.BandejaDisponivel()) {
    FView.EsconderJanela();
  } else {
    FView.MinimizarJanela();
  }
}

void TfrmPrincipal::FormDestroy() {
  AguardarListagem();
  std::exception_ptr erro;
  try {
    // Where this user cannot write and nothing waits to be saved, the end
    // has nothing to say.
    if (FGravacaoPendente ||
        SituacaoGravacao(FConfig.ArquivoConfig(), FAmbiente.Pacote).PastaGravavel)
      SalvarConfiguracao();
  } catch (...) {
    erro = std::current_exception();
  }
  // The servers stop here; the stopped manager stays for AguardarTrabalhos.
  if (FServerManager) {
    FServerManager->PararTodos();
    FServerManager->SetAnuncioRede(nullptr);
  }
  FVigia.reset();
  FManagerParado = std::move(FServerManager);
  if (erro) std::rethrow_exception(erro);
}

bool TfrmPrincipal::AguardarTrabalhos(std::chrono::milliseconds AEspera,
                                      const std::function<void(const std::string&)>& AAviso) {
  // After FormDestroy the stopped manager still sees the clients its
  // listeners left running.
  TSpoolhubManager* gerente = FServerManager ? FServerManager.get() : FManagerParado.get();
  bool terminados = true;  // never started: no client of ours
  if (gerente != nullptr && AAviso) {
    terminados = gerente->EncerrarClientes(
        AEspera, [&AAviso](const TEventoLog& AEvento) { AAviso(AEvento.Texto); });
  } else if (gerente != nullptr) {
    terminados = gerente->EncerrarClientes(
        AEspera, [this](const TEventoLog& AEvento) { AdicionarLog(AEvento); });
  }
  // The file only: the window may be gone by now. Lines still on their way
  // come before it.
  TMainThread::Drain();
  DescarregarLog();
  if (!FEncerramentoRegistrado) {
    FEncerramentoRegistrado = true;
    const std::string linha = LinhaLog(FRelogio(), FFormatSettings, kProgramaEncerrado);
    if (FEspelhoLog) FEspelhoLog(linha);
    if (FArquivoLog) FArquivoLog->Escrever(linha + "\n");
  }
  return terminados;
}

void TfrmPrincipal::TrayIcon1DblClick() {
  // The service may have started or ended since the list was drawn.
  const bool antes = FServicoPresente;
  VerificarServico();
  if (FServicoPresente != antes)
    for (int32_t porta : FPortasLinhas) AtualizarStatus(porta);
  FView.MostrarJanela();
}

void TfrmPrincipal::Action1Execute() {
  if (!FView.Perguntar("Deseja fechar o servidor?", "Confirmação")) return;
  if (FServerManager) FServerManager->PararTodos();
  FView.EncerrarAplicacao();
}

// --- Handlers of the controls -------------------------------------------------

void TfrmPrincipal::btnAdicionarImpClick() { CadastrarImpressora(); }
void TfrmPrincipal::cxInicarTodosClick() { IniciarTodos(); }
void TfrmPrincipal::cxPararTodosClick() { PararTodosServidores(); }
void TfrmPrincipal::cxIniciarClick() { IniciarSelecionado(); }
void TfrmPrincipal::cxPararClick() { PararSelecionado(); }
void TfrmPrincipal::cxRemoverClick() { RemoverSelecionado(); }

void TfrmPrincipal::lvImpressorasSelectItem(int AItem, bool ASelected) {
  (void)AItem;
  (void)ASelected;
  AtualizarBotoes();
}

void TfrmPrincipal::cmbImpressoraDropDown() {
  FImpressorasEscolhidas = true;  // a start-up listing that comes later is older
  const std::vector<std::string> impressoras = FSpooler->Impressoras();
  // A spooler that does not answer lists nothing: the last list stays.
  if (impressoras.empty() && !FSpooler->Acessivel()) return;
  const std::string escolhida = FView.TextoImpressora();
  int selecionada = impressoras.empty() ? -1 : 0;
  for (size_t i = 0; i < impressoras.size(); ++i) {
    if (impressoras[i] == escolhida) selecionada = static_cast<int>(i);
  }
  FView.DefinirImpressoras(impressoras, selecionada);
}

void TfrmPrincipal::chkIniciarServicosClick() {
  FConfig.SetIniciarServicos(FView.Marcado(TControle::chkIniciarServicos));
  // Start-up sets the boxes from the file: nothing new to save where it cannot.
  if (FIniciando && FSomenteLeitura) return;
  PassoInicio([this] { SalvarConfiguracao(); });
}

void TfrmPrincipal::chkIniciarWindowsClick() {
  const bool marcado = FView.Marcado(TControle::chkIniciarWindows);
  PassoInicio([&] {
    if (marcado) {
      CriarAtalhoInicializacao(kNomeAtalhoInicializacao, FAmbiente.Executavel.empty()
                                                             ? CaminhoExecutavel()
                                                             : FAmbiente.Executavel);
    } else {
      RemoverAtalhoInicializacao(kNomeAtalhoInicializacao);
    }
    FConfig.SetIniciarWindows(marcado);
    if (!(FIniciando && FSomenteLeitura)) SalvarConfiguracao();
  });
}

void TfrmPrincipal::AoAlterarStatus(int32_t APorta, bool AAtivo) {
  (void)AAtivo;
  AtualizarStatus(APorta);
  AtualizarBotoes();
}

// --- Routines -------------------------------------------------------------------

void TfrmPrincipal::ListarImpressoras() {
  const auto listar = [spooler = FSpooler] {
    TListagemImpressoras listagem;
    try {
      listagem.Impressoras = spooler->Impressoras();
      // Only an empty list needs telling apart from a spooler that is down.
      if (listagem.Impressoras.empty()) listagem.Acessivel = spooler->Acessivel();
    } catch (const std::exception& e) {
      listagem.Erro = e.what();
    } catch (...) {
      listagem.Erro = "Erro inesperado ao listar as impressoras";
    }
    return listagem;
  };
  FListagemConcluida = false;
  std::weak_ptr<TfrmPrincipal*> vivo = FVivo;
  try {
    FListagem = std::thread([this, vivo, listar] {
      const TListagemImpressoras listagem = listar();
      TMainThread::Synchronize([&] {
        if (auto form = vivo.lock(); form && *form) (*form)->CarregarImpressorasSistema(listagem);
      });
      FListagemConcluida = true;
      TMainThread::Notify();
    });
  } catch (const std::system_error&) {
    CarregarImpressorasSistema(listar());  // no thread to spare: listed here
  }
}

void TfrmPrincipal::AguardarListagem() {
  if (!FListagem.joinable()) return;
  // Its hand-over runs here meanwhile.
  if (TMainThread::IsCurrent()) TMainThread::RunUntil([this] { return FListagemConcluida.load(); });
  FListagem.join();
}

void TfrmPrincipal::CarregarImpressorasSistema(const TListagemImpressoras& AListagem) {
  if (!AListagem.Erro.empty()) {
    FView.MostrarErro(AListagem.Erro);
    return;
  }
  const auto& impressoras = AListagem.Impressoras;
  if (!FImpressorasEscolhidas) FView.DefinirImpressoras(impressoras, impressoras.empty() ? -1 : 0);
  if (!impressoras.empty()) return;
  if (AListagem.Acessivel) {
    AdicionarLog(
        "Nenhuma impressora instalada foi encontrada no sistema de impressão. Instale a "
        "impressora no sistema e reinicie o Spoolhub.",
        TNivel::Aviso);
  } else {
    AdicionarLog(std::string("O serviço de impressão (") + NomeServicoImpressao +
                     ") não respondeu, por isso nenhuma impressora pôde ser listada. Verifique "
                     "se ele está em execução e reinicie o Spoolhub.",
                 TNivel::Erro);
  }
}

void TfrmPrincipal::CarregarConfiguracao() {
  FConfig.Carregar();
  for (const std::string& aviso : FConfig.Avisos()) AdicionarLog(aviso, TNivel::Aviso);
  AtualizarLista();
}

void TfrmPrincipal::SalvarConfiguracao() {
  try {
    FGravacaoPendente = true;
    FConfig.Salvar();
    FGravacaoPendente = false;
  } catch (const EIniFileException& e) {
    // The store's own text stays first; a user without the right to write
    // also learns why and what to do.
    const std::string explicacao =
        ExplicarFalhaGravacao(SituacaoGravacao(FConfig.ArquivoConfig(), FAmbiente.Pacote));
    if (explicacao.empty()) throw;
    throw std::runtime_error(std::string(e.what()) + "\n\n" + explicacao);
  }
}

TEstadoServidor TfrmPrincipal::Estado(int32_t APorta) const {
  return FServerManager ? FServerManager->EstadoServidor(APorta) : TEstadoServidor::Parado;
}

void TfrmPrincipal::VerificarServico() {
  FServicoPresente = TMarcaServico::Presente(FConfig.ArquivoConfig());
}

bool TfrmPrincipal::NoServico(int32_t APorta) const {
  if (!FServicoPresente) return false;
  const TEstadoServidor estado = Estado(APorta);
  if (estado != TEstadoServidor::Parado && estado != TEstadoServidor::Encerrado) return false;
  const TPrinterConfig* config = FConfig.BuscarPorPorta(APorta);
  return config != nullptr && config->Ativo();
}

std::string TfrmPrincipal::TextoStatus(int32_t APorta) const {
  // The service serves the file's active mappings; the window cannot listen there.
  if (NoServico(APorta)) return "◆ No serviço";
  switch (Estado(APorta)) {
    case TEstadoServidor::Parado:
      return "○ Parado";
    case TEstadoServidor::Encerrado:
      return "✖ Erro";  // its listener gave up: the log says why
    case TEstadoServidor::Iniciando:
    case TEstadoServidor::Escutando:
      break;
  }
  if (FVigia) {
    std::string nome;
    for (const auto& config : FConfig.ListaImpressoras())
      if (config->Porta() == APorta) nome = config->NomeImpressora();
    const TEstadoImpressora estado = FVigia->Estado(nome);
    if (!estado.Pronta()) return "● Ativo - " + mensagens::DescreverEstado(estado);
    if (estado.TrabalhosEsperando > 0)
      return "● Ativo - " + std::to_string(estado.TrabalhosEsperando) + " trabalho(s) esperando";
  }
  return "● Ativo";
}

void TfrmPrincipal::AtualizarVigia() {
  if (!FVigia) return;
  std::vector<std::string> nomes;
  for (const auto& config : FConfig.ListaImpressoras())
    if (Estado(config->Porta()) != TEstadoServidor::Parado)
      nomes.push_back(config->NomeImpressora());
  FAvisoBandeja.Manter(nomes);
  FVigia->Vigiar(std::move(nomes));
}

void TfrmPrincipal::AoMudarImpressora(const std::string& ANome) {
  for (const auto& config : FConfig.ListaImpressoras())
    if (config->NomeImpressora() == ANome) AtualizarStatus(config->Porta());
  // The tray's tip says which printers do not print.
  const std::string resumo = FVigia ? FVigia->Resumo() : std::string();
  FView.DefinirDicaBandeja(resumo.empty() ? std::string(TituloAplicacao)
                                          : std::string(TituloAplicacao) + " - " + resumo);
  if (FVigia) FAvisoBandeja.Atualizar(FVigia->Problemas());
}

int32_t TfrmPrincipal::PortaDaLinha(int AIndice) const {
  if (AIndice < 0 || AIndice >= static_cast<int>(FPortasLinhas.size())) return 0;
  return FPortasLinhas[static_cast<size_t>(AIndice)];
}

void TfrmPrincipal::AtualizarLista() {
  VerificarServico();
  const auto& lista = FConfig.ListaImpressoras();
  std::vector<TLinhaLista> linhas;
  linhas.reserve(lista.size());
  FPortasLinhas.clear();
  for (const auto& config : lista) {
    const int32_t porta = config->Porta();
    FPortasLinhas.push_back(porta);
    linhas.push_back(
        {std::to_string(porta), config->NomeImpressora(), config->Descricao(), TextoStatus(porta)});
  }
  // The view replaces the rows in one go, drawn once, with no row selected.
  FView.DefinirLinhas(linhas);
  AtualizarVigia();
}

void TfrmPrincipal::AtualizarStatus(int32_t APorta) {
  // Only the rows of this port change; the selection stays where it is.
  const std::string status = TextoStatus(APorta);
  for (size_t linha = 0; linha < FPortasLinhas.size(); ++linha)
    if (FPortasLinhas[linha] == APorta) FView.DefinirStatusLinha(static_cast<int>(linha), status);
  AtualizarVigia();
}

void TfrmPrincipal::AtualizarBotoes() {
  const int selecionada = FView.LinhaSelecionada();
  FView.Habilitar(TControle::cxRemover, selecionada >= 0);
  if (selecionada >= 0) {
    // "Iniciar" also retries a server whose listener gave up.
    const TEstadoServidor estado = Estado(PortaDaLinha(selecionada));
    FView.Habilitar(TControle::cxIniciar,
                    estado == TEstadoServidor::Parado || estado == TEstadoServidor::Encerrado);
    FView.Habilitar(TControle::cxParar, estado != TEstadoServidor::Parado);
  } else {
    FView.Habilitar(TControle::cxIniciar, false);
    FView.Habilitar(TControle::cxParar, false);
  }
}

void TfrmPrincipal::CadastrarImpressora() {
  const int32_t porta = ConverterInteiro(FView.Texto(TControle::edtPorta), 0);
  if (porta < 1 || porta > 65535) {
    FView.MostrarMensagem("Porta inválida! Informe um valor entre 1 e 65535.");
    FView.Focar(TControle::edtPorta);
    return;
  }
  if (FView.ImpressoraSelecionada() < 0) {
    FView.MostrarMensagem("Selecione uma impressora!");
    FView.Focar(TControle::cmbImpressora);
    return;
  }
  if (FConfig.BuscarPorPorta(porta) != nullptr) {
    FView.MostrarMensagem("Já existe uma configuração para esta porta!");
    FView.Focar(TControle::edtPorta);
    return;
  }
  // Nothing is added that cannot be kept; the fields keep what was typed.
  if (SomenteLeitura("A impressão da porta " + std::to_string(porta) + " não foi adicionada."))
    return;
  const std::string impressora = FView.TextoImpressora();
  FConfig.AdicionarImpressora(std::make_unique<TPrinterConfig>(
      porta, impressora, FView.Texto(TControle::edtDescricao), true));
  try {
    SalvarConfiguracao();
  } catch (...) {
    // Not kept: the store goes back to what the file holds, the fields keep
    // what was typed, and the error says so.
    FConfig.RemoverImpressora(static_cast<int32_t>(FConfig.ListaImpressoras().size()) - 1);
    FGravacaoPendente = false;
    throw;
  }
  AtualizarLista();
  // The outcome arrives later on the main thread, as one line of its own.
  std::weak_ptr<TfrmPrincipal*> vivo = FVivo;
  auto aoConcluir = [vivo](TResultadoFirewall AResultado, const std::string& AMsg) {
    if (auto form = vivo.lock(); form && *form)
      (*form)->AdicionarLog(AMsg, NivelFirewall(AResultado));
  };
  // The rule admits only the mapping's clients when it names them.
  const TPrinterConfig* mapeamento = FConfig.BuscarPorPorta(porta);
  LiberarPortaFirewall(NomeRegraFirewall(porta), porta, aoConcluir, PastasFirewall(),
                       mapeamento != nullptr ? mapeamento->PermitirDe() : std::string());
  FView.DefinirTexto(TControle::edtPorta, std::to_string(static_cast<int64_t>(porta) + 1));
  FView.DefinirTexto(TControle::edtDescricao, "");
  AdicionarLog("Impressora adicionada: Porta " + std::to_string(porta) + " -> " + impressora);
}

void TfrmPrincipal::RemoverSelecionado() {
  const int selecionada = FView.LinhaSelecionada();
  if (selecionada < 0) return;
  const int32_t porta = PortaDaLinha(selecionada);
  if (SomenteLeitura("A configuração da porta " + std::to_string(porta) + " não foi removida.")) {
    return;
  }
  if (!FView.Perguntar("Deseja remover a configuração da porta " + std::to_string(porta) + "?",
                       "Confirmação")) {
    return;
  }
  FServerManager->PararServidor(porta);
  // The question and the stop both serve hand-overs. Should the selection
  // have moved meanwhile, the mapping of the port read above goes, and
  // nothing else.
  int indice = FView.LinhaSelecionada();
  if (indice < 0 || PortaDaLinha(indice) != porta) {
    indice = -1;
    const auto& lista = FConfig.ListaImpressoras();
    for (int i = 0; i < static_cast<int>(lista.size()); ++i) {
      if (lista[i]->Porta() == porta) {
        indice = i;
        break;
      }
    }
  }
  if (indice >= 0) FConfig.RemoverImpressora(indice);
  SalvarConfiguracao();
  AtualizarLista();
  AtualizarBotoes();
  AdicionarLog("Impressora removida: Porta " + std::to_string(porta));
  // The port's firewall rule goes with it; with none there is no line.
  std::weak_ptr<TfrmPrincipal*> vivo = FVivo;
  RemoverRegraFirewall(
      NomeRegraFirewall(porta), porta,
      [vivo](TResultadoFirewall AResultado, const std::string& AMsg) {
        if (auto form = vivo.lock(); form && *form && !AMsg.empty())
          (*form)->AdicionarLog(AMsg, NivelFirewall(AResultado));
      },
      PastasFirewall());
}

std::string TfrmPrincipal::NomeRegraFirewall(int32_t APorta) {
  return "Spoolhub_" + std::to_string(APorta);
}

std::string TfrmPrincipal::PastasFirewall() const {
  return FAmbiente.PastasFirewall ? *FAmbiente.PastasFirewall : PastasBuscaFirewall();
}

void TfrmPrincipal::IniciarSelecionado() {
  const int selecionada = FView.LinhaSelecionada();
  if (selecionada < 0) return;
  const TPrinterConfig* config = FConfig.BuscarPorPorta(PortaDaLinha(selecionada));
  if (config == nullptr) return;
  const int32_t porta = config->Porta();
  VerificarServico();
  if (NoServico(porta)) {
    AtualizarStatus(porta);
    const std::string msg = "A porta " + std::to_string(porta) +
                            " já é atendida pelo serviço do Spoolhub (spoolhub-service), que usa "
                            "esta mesma configuração. Para iniciá-la nesta janela, pare o serviço.";
    AdicionarLog(msg);
    FView.MostrarMensagem(msg);
    return;
  }
  // The list follows when the listener reports that it listens.
  const bool substitui = Estado(porta) == TEstadoServidor::Encerrado;
  if (FServerManager->IniciarServidor(PedidoDe(*config, FConfig.ResponderStatus()))) {
    // A new listener's row follows its report; one that replaces a listener
    // that gave up leaves "✖ Erro" at once.
    if (substitui) {
      AtualizarStatus(porta);
      AtualizarBotoes();
    }
    AdicionarLog("Iniciando servidor na porta " + std::to_string(porta) + "...");
  } else {
    AdicionarLog("Servidor na porta " + std::to_string(porta) + " já está ativo");
  }
}

void TfrmPrincipal::PararSelecionado() {
  const int selecionada = FView.LinhaSelecionada();
  if (selecionada < 0) return;
  const int32_t porta = PortaDaLinha(selecionada);
  FServerManager->PararServidor(porta);
  // A stop through the manager is silent: the window refreshes itself.
  AtualizarLista();
  AtualizarBotoes();
  AdicionarLog("Servidor na porta " + std::to_string(porta) + " parado");
}

void TfrmPrincipal::IniciarTodos() {
  VerificarServico();
  if (FServicoPresente) {
    // Its active mappings are the service's; the window leaves them to it.
    for (int32_t porta : FPortasLinhas) AtualizarStatus(porta);
    AdicionarLog(
        "As impressões ativas desta configuração já são atendidas pelo serviço do Spoolhub "
        "(spoolhub-service): nenhum servidor foi iniciado nesta janela");
    return;
  }
  std::vector<int32_t> substituidas;
  for (int32_t porta : FPortasLinhas)
    if (Estado(porta) == TEstadoServidor::Encerrado) substituidas.push_back(porta);
  FServerManager->IniciarServidores(
      PedidosAtivos(FConfig.ListaImpressoras(), FConfig.ResponderStatus()),
      [this](const TEventoLog& AEvento) { AdicionarLog(AEvento); });
  for (int32_t porta : substituidas) AtualizarStatus(porta);
  AdicionarLog("Todos os servidores iniciados");
}

void TfrmPrincipal::PararTodosServidores() {
  FServerManager->PararTodos();
  // The buttons keep their state until the next selection or status change.
  AtualizarLista();
  AdicionarLog("Todos os servidores parados");
}

}  // namespace spoolhub
