#include "service/service.h"

#include <algorithm>
#include <vector>

#include "base/main_thread.h"
#include "engine/client_thread.h"
#include "base/format_settings.h"

namespace spoolhub {

TSpoolhubService::TSpoolhubService(TConfigManager& AConfig, std::FILE* ASaida)
    : FConfig(AConfig), FSaida(ASaida) {}

void TSpoolhubService::Log(const std::string& AMsg) {
  static const TFormatSettings formato = TFormatSettings::DoLocale();
  const std::string linha = LinhaLog(std::chrono::system_clock::now(), formato, AMsg) + "\n";
  std::fputs(linha.c_str(), FSaida);
  std::fflush(FSaida);
}

void TSpoolhubService::Parar() {
  ++FPedidosParada;
  TMainThread::Notify();
}

int TSpoolhubService::Executar() {
  const std::string& arquivo = FConfig.ArquivoConfig();
  FConfig.Carregar();
  switch (FConfig.EstadoArquivo()) {
    case TEstadoArquivo::Ausente:
      Log("Arquivo de configuração não encontrado: " + arquivo);
      return kSemConfiguracao;
    case TEstadoArquivo::Ilegivel:
      Log(FConfig.ProblemaArquivo());
      return kSemConfiguracao;
    case TEstadoArquivo::Lido:
      break;
  }

  TSpoolhubManager servidores;
  servidores.SetOnLog([this](const std::string& AMsg) { Log(AMsg); });
  servidores.SetAnunciarRede(FConfig.AnunciarRede());  // DNS-SD, key AnunciarRede
  const std::vector<int32_t> portas = servidores.IniciarServidores(
      PedidosAtivos<TSpoolhubManager::TPedido>(FConfig.ListaImpressoras()),
      [this](const std::string& AMsg) { Log(AMsg); });
  if (portas.empty()) {
    Log("Nenhuma impressora ativa em " + arquivo + ": nada a servir");
    return kSemConfiguracao;
  }
  Log("Todos os servidores iniciados");

  // Each listener either listens or gives up within moments; a stop request
  // ends the wait early.
  auto escutando = [&] {
    return std::count_if(portas.begin(), portas.end(), [&](int32_t APorta) {
      return servidores.EstadoServidor(APorta) == TEstadoServidor::Escutando;
    });
  };
  TMainThread::RunUntil(
      [&] {
        return FPedidosParada > 0 ||
               std::none_of(portas.begin(), portas.end(), [&](int32_t APorta) {
                 return servidores.EstadoServidor(APorta) == TEstadoServidor::Iniciando;
               });
      },
      std::chrono::seconds(10));
  const auto total = escutando();
  Log("Escutando em " + std::to_string(total) + " de " + std::to_string(portas.size()) +
      " porta(s) ativa(s)");
  if (total == 0 && FPedidosParada == 0) {
    servidores.PararTodos();
    Log("Nenhuma porta pôde ser aberta: serviço encerrado");
    return kNenhumaPorta;
  }

  TMainThread::RunUntil([this] { return FPedidosParada > 0; });
  Log("Encerrando o serviço");
  servidores.PararTodos();
  Log("Todos os servidores parados");
  AguardarTrabalhos();
  Log("Serviço encerrado");
  return 0;
}

void TSpoolhubService::AguardarTrabalhos() {
  // A connection that has sent nothing has nothing to lose: it is closed at
  // once instead of holding the stop up. Only jobs are waited for.
  FecharClientesOciosos();
  if (ClientesEmExecucao() == 0) return;
  const int comTrabalho = ClientesComTrabalho();
  if (comTrabalho > 0)
    Log("Aguardando " + std::to_string(comTrabalho) + " conexão(ões) em andamento...");
  const int pedidos = FPedidosParada;
  const auto limite = std::chrono::steady_clock::now() + FEsperaClientes;
  // Short slices, so that a second stop request is noticed at once, and a
  // connection whose job has just been handed over is closed without waiting
  // for the client's silence.
  while (!AguardarClientes(std::chrono::milliseconds(100))) {
    FecharClientesOciosos();
    if (FPedidosParada > pedidos || std::chrono::steady_clock::now() >= limite) break;
  }
  const int restantes = ClientesComTrabalho();
  if (restantes > 0) {
    Log(std::to_string(restantes) +
        " conexão(ões) interrompida(s): trabalhos ainda não entregues à impressora foram "
        "descartados");
  }
}

}  // namespace spoolhub
