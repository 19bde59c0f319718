#include "service/service.h"

#include <algorithm>
#include <utility>

#include "base/format_settings.h"
#include "base/main_thread.h"
#include "config/pedidos_servidor.h"

namespace spoolhub {

namespace {

/// "1 porta iniciada", "2 portas iniciadas".
std::string Contagem(size_t AQuantos, const char* AUm, const char* AVarios) {
  return std::to_string(AQuantos) + " " + (AQuantos == 1 ? AUm : AVarios);
}

const TSpoolhubManager::TPedido* Procurar(const std::vector<TSpoolhubManager::TPedido>& APedidos,
                                          int32_t APorta) {
  for (const auto& pedido : APedidos)
    if (pedido.Porta == APorta) return &pedido;
  return nullptr;
}

}  // namespace

int PrioridadeSyslog(TNivel ANivel) {
  switch (ANivel) {
    case TNivel::Erro:
      return 3;  // LOG_ERR
    case TNivel::Aviso:
      return 4;  // LOG_WARNING
    case TNivel::Info:
      break;
  }
  return 6;  // LOG_INFO
}

TSaidaLog SaidaArquivo(std::FILE* AArquivo) {
  return [AArquivo](const std::string& ALinha) {
    std::fputs(ALinha.c_str(), AArquivo);
    std::fflush(AArquivo);
  };
}

TSpoolhubService::TSpoolhubService(TConfigManager& AConfig, TSaidaLog ASaida)
    : FConfig(AConfig), FSaida(std::move(ASaida)) {}

TSpoolhubService::~TSpoolhubService() { Descarregar(); }

void TSpoolhubService::Descarregar() {
  if (FLote.empty()) return;
  FSaida(std::exchange(FLote, {}));
}

void TSpoolhubService::SetNotificador(TNotificador* ANotificador) {
  FNotificador = ANotificador != nullptr ? ANotificador : &FSemNotificador;
}

void TSpoolhubService::Log(const std::string& AMsg, TNivel ANivel) {
  static const TFormatSettings formato = TFormatSettings::DoLocale();
  std::string linha;
  if (FFormato == TFormatoLog::Journal) {
    // Appended piece by piece: GCC 12 warns falsely about "<" + std::string.
    linha = '<';
    linha += std::to_string(PrioridadeSyslog(ANivel));
    linha += '>';
    linha += AMsg;
  } else {
    linha = LinhaLog(std::chrono::system_clock::now(), formato, AMsg);
  }
  linha += '\n';
  // The lines of one batch of hand-overs go out in one write, at its end.
  FLote += linha;
  FDescarga.Pedir();
}

void TSpoolhubService::Parar() {
  ++FPedidosParada;
  TMainThread::Notify();
}

void TSpoolhubService::Recarregar() {
  ++FPedidosRecarga;
  TMainThread::Notify();
}

std::vector<TSpoolhubManager::TPedido> TSpoolhubService::PedidosDaConfiguracao() {
  // A repeated port is a warning: its event says so.
  return SemPortasRepetidas(PedidosAtivos(FConfig.ListaImpressoras(), FConfig.ResponderStatus()),
                            FServidores->OnLog());
}

std::optional<std::string> TSpoolhubService::CarregarConfiguracao() {
  FConfig.Carregar();
  switch (FConfig.EstadoArquivo()) {
    case TEstadoArquivo::Ausente:
      return "Arquivo de configuração não encontrado: " + FConfig.ArquivoConfig();
    case TEstadoArquivo::Ilegivel:
      return FConfig.ProblemaArquivo();
    case TEstadoArquivo::Lido:
      break;
  }
  for (const std::string& aviso : FConfig.Avisos()) {
    if (std::find(FAvisosDados.begin(), FAvisosDados.end(), aviso) == FAvisosDados.end())
      Log(aviso, TNivel::Aviso);
  }
  FAvisosDados = FConfig.Avisos();
  return std::nullopt;
}

void TSpoolhubService::AguardarInicio() {
  // Each listener either listens or gives up within moments; a stop request
  // ends the wait early.
  TMainThread::RunUntil(
      [this] {
        return FPedidosParada > 0 ||
               std::none_of(FEmServico.begin(), FEmServico.end(), [this](const TPedido& APedido) {
                 return FServidores->EstadoServidor(APedido.Porta) == TEstadoServidor::Iniciando;
               });
      },
      std::chrono::seconds(10));
}

int TSpoolhubService::PortasEscutando() const {
  return static_cast<int>(
      std::count_if(FEmServico.begin(), FEmServico.end(), [this](const TPedido& APedido) {
        return FServidores->EstadoServidor(APedido.Porta) == TEstadoServidor::Escutando;
      }));
}

std::string TSpoolhubService::TextoStatus() const {
  std::string texto = "Escutando em " + std::to_string(PortasEscutando()) + " de " +
                      std::to_string(FEmServico.size()) + " porta(s) ativa(s)";
  // "...; impressora Cozinha parada, sem papel": what `systemctl status` shows.
  const std::string impressoras = FVigia ? FVigia->Resumo() : std::string();
  if (!impressoras.empty()) texto += "; " + impressoras;
  return texto;
}

void TSpoolhubService::VigiarImpressoras() {
  std::vector<std::string> nomes;
  for (const TPedido& pedido : FEmServico) nomes.push_back(pedido.NomeImpressora);
  FVigia->Vigiar(std::move(nomes));
}

void TSpoolhubService::InformarEscuta() {
  const bool todas = PortasEscutando() == static_cast<int>(FEmServico.size());
  Log(TextoStatus(), todas ? TNivel::Info : TNivel::Aviso);
}

int TSpoolhubService::Executar() {
  const std::string& arquivo = FConfig.ArquivoConfig();
  const auto problema = CarregarConfiguracao();
  if (problema && !FAguardarConfiguracao) {
    Log(*problema, TNivel::Erro);
    return kSemConfiguracao;
  }

  FMarca = std::make_unique<TMarcaServico>(arquivo);
  // The system spooler, with the limits the file gives.
  FServidores = std::make_unique<TSpoolhubManager>(ComLimites({}, FConfig.Limites()));
  FServidores->SetOnLog([this](const TEventoLog& AEvento) { Log(AEvento.Texto, AEvento.Nivel); });
  FServidores->SetAnunciarRede(FConfig.AnunciarRede());  // DNS-SD, key AnunciarRede
  // A listener that stops or starts listening on its own changes the count.
  FServidores->SetOnStatus([this](int32_t, bool) {
    if (FPronto) FNotificador->Status(TextoStatus());
  });
  FVigia = std::make_unique<TVigiaImpressoras>(SpoolerSistema());
  FVigia->SetOnLog([this](const TEventoLog& AEvento) { Log(AEvento.Texto, AEvento.Nivel); });
  FVigia->SetOnMudanca([this](const std::string&, const TEstadoImpressora&) {
    if (FPronto) FNotificador->Status(TextoStatus());
  });
  if (problema) {
    Log(*problema + " - aguardando a configuração", TNivel::Aviso);
  } else {
    FEmServico = PedidosDaConfiguracao();
  }
  if (!problema && FEmServico.empty()) {
    const std::string nada = "Nenhuma impressora ativa em " + arquivo + ": nada a servir";
    if (!FAguardarConfiguracao) {
      Log(nada, TNivel::Erro);
      return kSemConfiguracao;
    }
    Log(nada + " - aguardando a configuração", TNivel::Aviso);
  }
  if (!FEmServico.empty()) {
    FServidores->IniciarServidores(FEmServico, FServidores->OnLog());
    Log("Todos os servidores iniciados");
    VigiarImpressoras();
    AguardarInicio();
    InformarEscuta();
    if (PortasEscutando() == 0 && FPedidosParada == 0) {
      FServidores->PararTodos();
      Log("Nenhuma porta pôde ser aberta: serviço encerrado", TNivel::Erro);
      return kNenhumaPorta;
    }
  }
  FPronto = true;
  if (FPedidosParada == 0) FNotificador->Pronto(TextoStatus());

  for (;;) {
    TMainThread::RunUntil(
        [this] { return FPedidosParada > 0 || FPedidosRecarga != FRecargasAtendidas; });
    if (FPedidosParada > 0) break;
    // Requests that arrive while this one runs make one more.
    FRecargasAtendidas = FPedidosRecarga;
    RecarregarConfiguracao();
  }

  FNotificador->Encerrando();
  Log("Encerrando o serviço");
  FServidores->PararTodos();
  FVigia.reset();
  Log("Todos os servidores parados");
  AguardarTrabalhos();
  Log("Serviço encerrado");
  return 0;
}

void TSpoolhubService::RecarregarConfiguracao() {
  FNotificador->Recarregando();
  const std::string& arquivo = FConfig.ArquivoConfig();
  if (const auto problema = CarregarConfiguracao()) {
    // A file being rewritten, or taken away by mistake, must not stop the
    // printers that serve now.
    Log(*problema + " - a configuração em uso foi mantida", TNivel::Erro);
    FNotificador->Pronto(TextoStatus());
    return;
  }

  std::vector<TPedido> novos = PedidosDaConfiguracao();
  size_t paradas = 0;
  size_t mantidas = 0;
  size_t descricoes = 0;
  // Removed and changed mappings stop first; a changed one (its printer, the
  // address it listens on, whom it serves) starts again below.
  for (const TPedido& atual : FEmServico) {
    const TPedido* novo = Procurar(novos, atual.Porta);
    if (novo != nullptr && novo->NomeImpressora == atual.NomeImpressora &&
        novo->Enderecos == atual.Enderecos)
      continue;
    FServidores->PararServidor(atual.Porta);
    Log("Servidor na porta " + std::to_string(atual.Porta) + " parado");
    if (novo == nullptr) ++paradas;
  }
  // Off withdraws what is announced; on announces what listens. The
  // listeners go on either way.
  const bool anunciar = FConfig.AnunciarRede();
  if (anunciar != FServidores->AnunciarRede()) {
    FServidores->SetAnunciarRede(anunciar);
    Log(anunciar ? "Anúncio na rede ligado (AnunciarRede=1)"
                 : "Anúncio na rede desligado (AnunciarRede=0): as portas deixaram de ser "
                   "anunciadas");
  }
  // A listener that gave up (its port was taken) is tried again. A kept one
  // whose description changed is announced anew under it.
  std::vector<int32_t> iniciadas;
  for (const TPedido& novo : novos) {
    if (FServidores->IniciarServidor(novo)) {
      iniciadas.push_back(novo.Porta);
      continue;
    }
    const TPedido* atual = Procurar(FEmServico, novo.Porta);
    if (atual != nullptr && atual->Descricao != novo.Descricao) {
      FServidores->SetDescricao(novo.Porta, novo.Descricao);
      ++descricoes;
    } else {
      ++mantidas;
    }
  }
  FEmServico = std::move(novos);
  VigiarImpressoras();
  AguardarInicio();

  // Started means listening: one whose bind failed again counts as failed.
  const auto falhas =
      static_cast<size_t>(std::count_if(iniciadas.begin(), iniciadas.end(), [this](int32_t APorta) {
        return FServidores->EstadoServidor(APorta) != TEstadoServidor::Escutando;
      }));
  std::string resumo = "Configuração recarregada: " +
                       Contagem(iniciadas.size() - falhas, "porta iniciada", "portas iniciadas");
  if (falhas > 0) resumo += ", " + std::to_string(falhas) + " com falha";
  resumo += ", " + Contagem(paradas, "parada", "paradas");
  if (descricoes > 0)
    resumo += ", " + Contagem(descricoes, "descrição atualizada", "descrições atualizadas");
  resumo += ", " + std::to_string(mantidas) + " sem mudança";
  Log(resumo, falhas > 0 ? TNivel::Aviso : TNivel::Info);
  if (FEmServico.empty())
    Log("Nenhuma impressora ativa em " + arquivo + ": nada a servir", TNivel::Aviso);
  InformarEscuta();
  FNotificador->Pronto(TextoStatus());
}

void TSpoolhubService::AguardarTrabalhos() {
  // A second stop request cuts the jobs off. The engine's log handler gives
  // the cut-off its warning priority.
  const int pedidos = FPedidosParada;
  FServidores->EncerrarClientes(FEsperaClientes, FServidores->OnLog(),
                                [this, pedidos] { return FPedidosParada > pedidos; });
}

}  // namespace spoolhub
