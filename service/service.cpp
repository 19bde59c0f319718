#include "service/service.h"

#include <filesystem>

#include "engine/client_thread.h"
#include "engine/main_thread.h"
#include "ui/format_settings.h"

namespace spoolhub {

TSpoolhubService::TSpoolhubService(TConfigManager& AConfig, std::FILE* ASaida)
    : FConfig(AConfig), FSaida(ASaida) {}

void TSpoolhubService::Log(const std::string& AMsg) {
  static const TFormatSettings formato = TFormatSettings::DoLocale();
  const std::string linha =
      FormatarDataHora(std::chrono::system_clock::now(), formato) + " - " + AMsg + "\n";
  std::fputs(linha.c_str(), FSaida);
  std::fflush(FSaida);
}

void TSpoolhubService::Parar() {
  ++FPedidosParada;
  TMainThread::Notify();
}

int TSpoolhubService::Executar() {
  const std::string& arquivo = FConfig.ArquivoConfig();
  if (!std::filesystem::exists(arquivo)) {
    Log("Arquivo de configuração não encontrado: " + arquivo);
    return kSemConfiguracao;
  }
  FConfig.Carregar();

  TSpoolhubManager servidores;
  servidores.SetOnLog([this](const std::string& AMsg) { Log(AMsg); });
  int ativos = 0;
  for (const auto& impressora : FConfig.ListaImpressoras()) {
    if (!impressora->Ativo() || servidores.ServidorAtivo(impressora->Porta())) continue;
    servidores.IniciarServidor(impressora->Porta(), impressora->NomeImpressora());
    ++ativos;
  }
  if (ativos == 0) {
    Log("Nenhuma impressora ativa em " + arquivo + ": nada a servir");
    return kSemConfiguracao;
  }
  Log("Todos os servidores iniciados");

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
