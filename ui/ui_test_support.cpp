#include "ui/ui_test_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "engine/client_thread.h"
#include "engine/spoolhub_manager.h"

namespace spoolhub::teste {

#ifdef _WIN32
const std::string TFormTeste::kExecutavel = "C:\\Spoolhub\\spoolhub.exe";
#else
const std::string TFormTeste::kExecutavel = "/opt/spoolhub/spoolhub";
#endif

std::string TFormTeste::Mapa(int ANumero, int32_t APorta, const std::string& AImpressora,
                             bool AAtivo) {
  return "[Impressora_" + std::to_string(ANumero) + "]\nPorta=" + std::to_string(APorta) +
         "\nNomeImpressora=" + AImpressora + "\nDescricao=D" + std::to_string(ANumero) +
         "\nAtivo=" + (AAtivo ? "1" : "0") + "\n";
}

TFormTeste::TFormTeste(std::vector<std::string> AImpressoras) {
  FSpooler->ListaImpressoras = std::move(AImpressoras);
  const std::string vazia = FPasta.Caminho("vazia");
  std::filesystem::create_directory(std::u8string(vazia.begin(), vazia.end()));
#ifndef _WIN32
  ::setenv("XDG_CONFIG_HOME", FPasta.Caminho("xdg").c_str(), 1);
#endif
}

TFormTeste::~TFormTeste() {
  FecharForm();
#ifndef _WIN32
  ::unsetenv("XDG_CONFIG_HOME");
#endif
}

void TFormTeste::CriarForm(IPrincipalView& AView, const std::string& AIni) {
  GravarArquivo(Ini(), AIni);
  FConfig = std::make_unique<TConfigManager>(Ini());
  TAmbientePrincipal ambiente;
  ambiente.Spooler = FSpooler;
  ambiente.PastasFirewall = FPasta.Caminho("vazia");  // no firewall installed
  ambiente.Executavel = kExecutavel;
  ambiente.IntervaloVigia = FIntervaloVigia;
  FForm = std::make_unique<TfrmPrincipal>(AView, *FConfig, ambiente);
  FForm->FormCreate();
  FForm->AguardarListagem();  // the printers to choose from, as a user finds them
  if (FForm->ServerManager()) FClientes = FForm->ServerManager()->Clientes();
}

void TFormTeste::FecharForm() {
  FForm.reset();
  if (FClientes) FClientes->Aguardar(std::chrono::seconds(5));
  FClientes.reset();
}

}  // namespace spoolhub::teste
