#include "service/systemd_linux.h"

#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace spoolhub {

namespace {

class TNotificadorSystemd final : public TNotificador {
 public:
  void Pronto(const std::string& AStatus) override { Enviar("READY=1\nSTATUS=" + AStatus); }
  void Status(const std::string& AStatus) override { Enviar("STATUS=" + AStatus); }
  void Recarregando() override {
    // systemd 253 and later match the reload by this time; older ones
    // ignore it.
    timespec agora{};
    clock_gettime(CLOCK_MONOTONIC, &agora);
    const uint64_t micro = static_cast<uint64_t>(agora.tv_sec) * 1000000u +
                           static_cast<uint64_t>(agora.tv_nsec) / 1000u;
    Enviar("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(micro));
  }
  void Encerrando() override { Enviar("STOPPING=1"); }

 private:
  // A lost notice is not worth stopping for: systemd's own timeouts cover it.
  static void Enviar(const std::string& AEstado) { sd_notify(0, AEstado.c_str()); }
};

}  // namespace

std::unique_ptr<TNotificador> NotificadorSystemd() {
  return std::make_unique<TNotificadorSystemd>();
}

bool SaidaPadraoEhJournal() {
  const char* valor = std::getenv("JOURNAL_STREAM");
  if (valor == nullptr) return false;
  uintmax_t dispositivo = 0;
  uintmax_t inode = 0;
  int lidos = 0;
  if (std::sscanf(valor, "%" SCNuMAX ":%" SCNuMAX "%n", &dispositivo, &inode, &lidos) != 2 ||
      valor[lidos] != '\0')
    return false;
  struct stat saida {};
  if (fstat(STDOUT_FILENO, &saida) != 0) return false;
  return static_cast<uintmax_t>(saida.st_dev) == dispositivo &&
         static_cast<uintmax_t>(saida.st_ino) == inode;
}

}  // namespace spoolhub
