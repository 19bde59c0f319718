// The announcer of a Linux build made without the Avahi client library: it
// says once that announcing is missing and does nothing else.

#include "engine/anuncio_rede.h"

namespace spoolhub {

namespace {

class TAnuncioRedeNulo final : public TAnuncioRede {
 public:
  explicit TAnuncioRedeNulo(TLogEvent AOnLog) : FOnLog(std::move(AOnLog)) {}

  void Anunciar(int32_t, const std::string&, const std::string&, const TAlcanceAnuncio&) override {
    if (FAvisou) return;
    FAvisou = true;
    if (FOnLog) {
      FOnLog(mensagens::AnuncioIndisponivel("esta versão foi compilada sem a biblioteca do Avahi"));
    }
  }
  void Retirar(int32_t) override {}

 private:
  TLogEvent FOnLog;
  bool FAvisou = false;
};

}  // namespace

std::unique_ptr<TAnuncioRede> AnuncioRedeSistema(TLogEvent AOnLog) {
  return std::make_unique<TAnuncioRedeNulo>(std::move(AOnLog));
}

}  // namespace spoolhub
