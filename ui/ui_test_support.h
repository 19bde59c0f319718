#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/config_manager.h"
#include "engine/client_thread.h"
#include "engine/fake_spooler.h"
#include "tests/support/engine_test_support.h"
#include "ui/principal.h"
#include "ui/principal_view.h"

namespace spoolhub::teste {

/// What a test of the main window holds besides the view: a private folder
/// with the configuration file, the fake spooler, the main thread bound and
/// the form on the test's view. A fixture derives from it and from
/// ::testing::Test; its view outlives the form only if the fixture's
/// destructor calls FecharForm first.
class TFormTeste {
 public:
  /// The executable the start-at-login entry names.
  static const std::string kExecutavel;

  /// A configuration mapping, as the section [Impressora_<ANumero>] with the
  /// description "D<ANumero>".
  static std::string Mapa(int ANumero, int32_t APorta, const std::string& AImpressora,
                          bool AAtivo = true);

 protected:
  /// The fake spooler offers AImpressoras; where the platform keeps the
  /// start-at-login entry in a folder of the user's (XDG), that is the test's.
  explicit TFormTeste(std::vector<std::string> AImpressoras = {"Cozinha", "Bar"});
  ~TFormTeste();
  TFormTeste(const TFormTeste&) = delete;
  TFormTeste& operator=(const TFormTeste&) = delete;

  /// Writes AIni to the configuration file, creates the form on AView and
  /// runs its start-up. No firewall is found, and no printing service.
  void CriarForm(IPrincipalView& AView, const std::string& AIni);
  /// Destroys the form (its servers stop) and waits for the client threads.
  void FecharForm();
  /// The configuration file's path.
  std::string Ini() const { return FPasta.Caminho("spoolhub.ini"); }

  /// How often the form's printers' watch asks the fake spooler.
  std::chrono::milliseconds FIntervaloVigia = std::chrono::seconds(10);
  TPastaTemporaria FPasta;
  TVinculo FVinculo;
  std::shared_ptr<TFakeSpooler> FSpooler = std::make_shared<TFakeSpooler>();
  std::unique_ptr<TConfigManager> FConfig;
  std::unique_ptr<TfrmPrincipal> FForm;
  /// The form's engine's client threads, waited for once the form is gone.
  std::shared_ptr<TClientes> FClientes;
};

}  // namespace spoolhub::teste
