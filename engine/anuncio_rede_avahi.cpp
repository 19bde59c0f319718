// The announcer of Linux: a client of the system's avahi-daemon over D-Bus,
// with Avahi's own event loop on a thread of its own so that neither the main
// thread nor the listeners ever wait for the network.

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <map>
#include <memory>

#include "engine/anuncio_rede.h"
#include "engine/anuncio_rede_mensageiro.h"
#include "engine/mensagens.h"

namespace spoolhub {

namespace {

class TAnuncioRedeAvahi;

// One announced mapping. Lives in the announcer's map while its entry group
// exists, since the group's callback points at it.
struct TServicoAvahi {
  TAnuncioRedeAvahi* Dono = nullptr;
  int32_t Porta = 0;
  std::string Nome;
  std::vector<TItemTxt> Txt;
  TAlcanceAnuncio Alcance;
  AvahiEntryGroup* Grupo = nullptr;
};

// Holds the event loop's lock for a scope (main thread only: the loop's own
// callbacks already hold it).
class TTravaAvahi {
 public:
  explicit TTravaAvahi(AvahiThreadedPoll* APoll) : FPoll(APoll) { avahi_threaded_poll_lock(FPoll); }
  ~TTravaAvahi() { avahi_threaded_poll_unlock(FPoll); }
  TTravaAvahi(const TTravaAvahi&) = delete;
  TTravaAvahi& operator=(const TTravaAvahi&) = delete;

 private:
  AvahiThreadedPoll* FPoll;
};

class TAnuncioRedeAvahi final : public TAnuncioRede {
 public:
  explicit TAnuncioRedeAvahi(TLogEvent AOnLog)
      : FOnLog(AOnLog), FMensageiro(std::make_unique<TMensageiroAnuncio>(std::move(AOnLog))) {}

  ~TAnuncioRedeAvahi() override {
    if (FPoll != nullptr) {
      // The loop ends first, so no callback runs while the client goes; the
      // client's end withdraws whatever is still announced.
      avahi_threaded_poll_stop(FPoll);
      if (FCliente != nullptr) avahi_client_free(FCliente);
      avahi_threaded_poll_free(FPoll);
    }
    FMensageiro.reset();  // delivers the last messages
  }

  void Anunciar(int32_t APorta, const std::string& ANomeImpressora, const std::string& ADescricao,
                const TAlcanceAnuncio& AAlcance) override {
    if (!Conectar()) return;
    TTravaAvahi trava(FPoll);
    auto& servico = FServicos[APorta];
    if (servico) {
      LiberarGrupo(*servico);
    } else {
      servico = std::make_unique<TServicoAvahi>();
    }
    servico->Dono = this;
    servico->Porta = APorta;
    servico->Nome = NomeInstanciaAnuncio(APorta, ANomeImpressora, ADescricao);
    servico->Txt = RegistroTxtAnuncio(ANomeImpressora, ADescricao);
    servico->Alcance = AAlcance;
    // Otherwise it goes out when the daemon runs (AoMudarCliente).
    if (FCliente != nullptr && avahi_client_get_state(FCliente) == AVAHI_CLIENT_S_RUNNING)
      Registrar(*servico);
  }

  void Retirar(int32_t APorta) override {
    if (FPoll == nullptr) return;
    TTravaAvahi trava(FPoll);
    auto it = FServicos.find(APorta);
    if (it == FServicos.end()) return;
    LiberarGrupo(*it->second);  // the daemon sends the goodbye at once
    FServicos.erase(it);
  }

 private:
  // Makes the client at the first announcement. False, having said why once,
  // when there is none.
  bool Conectar() {
    if (FPoll != nullptr) return true;
    if (FSemAvahi) return false;
    FSemAvahi = true;
    FPoll = avahi_threaded_poll_new();
    int erro = 0;
    if (FPoll != nullptr) {
      // NO_FAIL: without a daemon the client waits for one, and what is
      // announced meanwhile goes out when it appears.
      FCliente = avahi_client_new(avahi_threaded_poll_get(FPoll), AVAHI_CLIENT_NO_FAIL,
                                  &TAnuncioRedeAvahi::AoMudarCliente, this, &erro);
    }
    if (FCliente == nullptr) {
      // No system bus at all, usually (AVAHI_ERR_NO_DAEMON).
      const std::string detalhe =
          erro == 0 || erro == AVAHI_ERR_NO_DAEMON
              ? std::string(mensagens::AvahiAusente)
              : std::string(mensagens::AvahiAusente) + " (" + avahi_strerror(erro) + ")";
      if (FOnLog) FOnLog(mensagens::AnuncioIndisponivel(detalhe));
      if (FPoll != nullptr) avahi_threaded_poll_free(FPoll);
      FPoll = nullptr;
      return false;
    }
    if (avahi_client_get_state(FCliente) == AVAHI_CLIENT_CONNECTING) {
      FAvisouAusente = true;
      if (FOnLog) FOnLog(mensagens::AnuncioIndisponivel(mensagens::AvahiAusente));
    }
    if (avahi_threaded_poll_start(FPoll) < 0) {
      avahi_client_free(FCliente);
      FCliente = nullptr;
      avahi_threaded_poll_free(FPoll);
      FPoll = nullptr;
      if (FOnLog) FOnLog(mensagens::AnuncioIndisponivel("falha ao iniciar a thread do Avahi"));
      return false;
    }
    FSemAvahi = false;
    return true;
  }

  // With the loop's lock held (or before the loop runs).
  void Registrar(TServicoAvahi& AServico) {
    if (AServico.Grupo == nullptr) {
      AServico.Grupo = avahi_entry_group_new(FCliente, &TAnuncioRedeAvahi::AoMudarGrupo, &AServico);
      if (AServico.Grupo == nullptr) {
        Falhou(AServico, avahi_client_errno(FCliente));
        return;
      }
    }
    AvahiStringList* txt = nullptr;
    // Each addition goes to the front: built from the end, txtvers comes first.
    for (auto it = AServico.Txt.rbegin(); it != AServico.Txt.rend(); ++it)
      txt = avahi_string_list_add_pair(txt, it->Chave.c_str(), it->Valor.c_str());
    const AvahiIfIndex interface = AServico.Alcance.Interface == 0
                                       ? AVAHI_IF_UNSPEC
                                       : static_cast<AvahiIfIndex>(AServico.Alcance.Interface);
    const AvahiProtocol protocolo =
        AServico.Alcance.Familia == TAlcanceAnuncio::TFamilia::Ipv4   ? AVAHI_PROTO_INET
        : AServico.Alcance.Familia == TAlcanceAnuncio::TFamilia::Ipv6 ? AVAHI_PROTO_INET6
                                                                      : AVAHI_PROTO_UNSPEC;
    int erro = AVAHI_OK;
    // A local service of the same name refuses at once; bounded, in case the
    // alternatives are taken too.
    for (int tentativa = 0; tentativa < 20; ++tentativa) {
      erro = avahi_entry_group_add_service_strlst(
          AServico.Grupo, interface, protocolo, static_cast<AvahiPublishFlags>(0),
          AServico.Nome.c_str(), TipoServicoPdl, nullptr, nullptr,
          static_cast<uint16_t>(AServico.Porta), txt);
      if (erro != AVAHI_ERR_COLLISION) break;
      Renomear(AServico);
      avahi_entry_group_reset(AServico.Grupo);
    }
    avahi_string_list_free(txt);
    if (erro == AVAHI_OK) erro = avahi_entry_group_commit(AServico.Grupo);
    if (erro != AVAHI_OK) Falhou(AServico, erro);
  }

  void Renomear(TServicoAvahi& AServico) {
    char* novo = avahi_alternative_service_name(AServico.Nome.c_str());
    if (novo == nullptr) return;
    FMensageiro->Enviar(NaPorta(AServico.Porta, mensagens::NomeEmUsoNaRede(AServico.Nome, novo)));
    AServico.Nome = novo;
    avahi_free(novo);
  }

  void Falhou(TServicoAvahi& AServico, int AErro) {
    FMensageiro->Enviar(NaPorta(AServico.Porta, mensagens::ErroAnuncio(avahi_strerror(AErro))));
  }

  static void LiberarGrupo(TServicoAvahi& AServico) {
    if (AServico.Grupo == nullptr) return;
    avahi_entry_group_free(AServico.Grupo);
    AServico.Grupo = nullptr;
  }

  // Avahi's loop thread with its lock held, or the main thread inside
  // avahi_client_new: never waits for the main thread.
  static void AoMudarCliente(AvahiClient* ACliente, AvahiClientState AEstado, void* ADono) {
    auto* self = static_cast<TAnuncioRedeAvahi*>(ADono);
    switch (AEstado) {
      case AVAHI_CLIENT_S_RUNNING:
        if (self->FCliente == nullptr) self->FCliente = ACliente;  // still inside avahi_client_new
        if (self->FAvisouAusente) {
          self->FAvisouAusente = false;
          self->FMensageiro->Enviar(mensagens::AnuncioRetomado());
        }
        // Anew, whatever the groups went through: a daemon that restarted
        // knows nothing of the groups made with the one before.
        for (auto& [porta, servico] : self->FServicos) {
          LiberarGrupo(*servico);
          self->Registrar(*servico);
        }
        break;
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_S_REGISTERING:
        // The host's name is changing: announced again once it runs.
        for (auto& [porta, servico] : self->FServicos)
          if (servico->Grupo != nullptr) avahi_entry_group_reset(servico->Grupo);
        break;
      case AVAHI_CLIENT_FAILURE: {
        const int erro = avahi_client_errno(ACliente);
        if (!self->FAvisouAusente) {
          self->FAvisouAusente = true;
          self->FMensageiro->Enviar(mensagens::AnuncioIndisponivel(
              erro == AVAHI_ERR_DISCONNECTED ? mensagens::AvahiAusente : avahi_strerror(erro)));
        }
        if (erro != AVAHI_ERR_DISCONNECTED) break;
        // The daemon ended (restarted, upgraded): a new client waits for it,
        // as avahi-publish does. Freeing the client frees its groups.
        for (auto& [porta, servico] : self->FServicos) servico->Grupo = nullptr;
        avahi_client_free(ACliente);
        self->FCliente = nullptr;
        int erroNovo = 0;
        AvahiClient* novo =
            avahi_client_new(avahi_threaded_poll_get(self->FPoll), AVAHI_CLIENT_NO_FAIL,
                             &TAnuncioRedeAvahi::AoMudarCliente, self, &erroNovo);
        // Inside avahi_client_new a running daemon may already have set it.
        self->FCliente = novo;
        break;
      }
      case AVAHI_CLIENT_CONNECTING:
        // The daemon went away (at start Conectar reports this state itself);
        // the client waits for it to come back.
        if (self->FCliente != nullptr && !self->FAvisouAusente) {
          self->FAvisouAusente = true;
          self->FMensageiro->Enviar(mensagens::AnuncioIndisponivel(mensagens::AvahiAusente));
        }
        break;
    }
  }

  static void AoMudarGrupo(AvahiEntryGroup* AGrupo, AvahiEntryGroupState AEstado, void* AServico) {
    auto& servico = *static_cast<TServicoAvahi*>(AServico);
    TAnuncioRedeAvahi& self = *servico.Dono;
    switch (AEstado) {
      case AVAHI_ENTRY_GROUP_ESTABLISHED:
        self.FMensageiro->Enviar(NaPorta(servico.Porta, mensagens::AnunciadoNaRede(servico.Nome)));
        break;
      case AVAHI_ENTRY_GROUP_COLLISION:
        // Another host on the network holds the name.
        self.Renomear(servico);
        avahi_entry_group_reset(AGrupo);
        self.Registrar(servico);
        break;
      case AVAHI_ENTRY_GROUP_FAILURE:
        self.Falhou(servico, avahi_client_errno(avahi_entry_group_get_client(AGrupo)));
        break;
      case AVAHI_ENTRY_GROUP_UNCOMMITED:
      case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
  }

  TLogEvent FOnLog;
  std::unique_ptr<TMensageiroAnuncio> FMensageiro;
  AvahiThreadedPoll* FPoll = nullptr;  // not null while the loop runs
  bool FSemAvahi = false;              // it failed once: said so, not tried again
  // Replaced by the loop's thread when the daemon comes back: read and written
  // under the loop's lock once the loop runs. Null while no client could be
  // made again; the announcements then wait for nothing more.
  AvahiClient* FCliente = nullptr;
  // Read and written under the loop's lock once the loop runs.
  bool FAvisouAusente = false;
  std::map<int32_t, std::unique_ptr<TServicoAvahi>> FServicos;
};

}  // namespace

std::unique_ptr<TAnuncioRede> AnuncioRedeSistema(TLogEvent AOnLog) {
  return std::make_unique<TAnuncioRedeAvahi>(std::move(AOnLog));
}

}  // namespace spoolhub
