#pragma once

// What the engine's benchmark scenarios share: loopback connections of their
// own, the process's memory and the kernel's counters from /proc, a listener
// on a free port whose log is counted, and the main thread served as the
// service serves it.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/client_thread.h"
#include "engine/events.h"
#include "engine/opcoes_engine.h"
#include "engine/spooler.h"
#include "engine/spoolhub_manager.h"

namespace spoolhub::bancada {

using namespace std::chrono_literals;

int32_t PortaLivre();
/// A connection to APorta on 127.0.0.1, retried while the listen queue is
/// full; -1 on failure.
int Conectar(int32_t APorta);
/// A connection to APorta on 127.0.0.1 from AOrigem (an address of 127/8),
/// given up after a fifth of a second when ARapida (as the kernel's own
/// retries otherwise decide); -1 on failure.
int ConectarDe(const char* AOrigem, int32_t APorta, bool ARapida);
bool Enviar(int AFd, const char* ADados, size_t ATamanho);

/// Resident memory of this process in KiB: current ("VmRSS") or peak ("VmHWM").
long MemoriaKb(const char* ACampo);
/// Starts VmHWM again from the current size.
void ZerarPico();
/// Connections the kernel refused because a listen queue was full (system-wide).
long TransbordosDeFila();
/// Jobs stored so far by the private scheduler's sink for AFila
/// (SPOOLHUB_SINK_ROOT/AFila, set by tests/cups/with-private-cups); -1 without it.
long ArquivosNoSink(const std::string& AFila);

/// Counts finished connections as the window would see them: every message
/// crosses to the main thread.
struct TContagem {
  long Desconectados = 0;
  long Enviados = 0;
  std::vector<std::string> Mensagens;  // those about connections closed or refused, and errors
  void Contar(const TEventoLog& AEvento);
};

/// How the main thread serves the engine's hand-overs while a measure runs:
/// as the service does (TMainThread::RunUntil). The window's way derives
/// from it.
class TLacoPrincipal {
 public:
  virtual ~TLacoPrincipal() = default;
  /// Where the listener's log goes: counted.
  virtual TLogEvent Log(TContagem& AContagem);
  /// Serves hand-overs until ACondicao holds (tested at least every 20 ms);
  /// false when ATempo passed first.
  virtual bool Servir(const std::function<bool()>& ACondicao, std::chrono::milliseconds ATempo);
};

/// The client threads of every engine of the benchmark: a scenario waits
/// here for those the one before left running.
std::shared_ptr<TClientes> ClientesBancada();

/// One listener on a free port, made with AOpcoes, its log counted, ready to
/// take connections.
struct TBancada {
  TLacoPrincipal& Main;
  TContagem Contagem;
  TSpoolhubManager Manager;
  const int32_t Porta;

  TBancada(TLacoPrincipal& AMain, std::shared_ptr<TSpooler> ASpooler,
           const std::string& AImpressora, TOpcoesEngine AOpcoes = {});
};

/// Jobs per second with AClientes concurrent clients, each sending 2 KiB
/// tickets on fresh connections until ATotal jobs were sent. ATaxa99, if
/// given, receives the rate up to the moment 99% of the jobs were done: a
/// connection whose opening was dropped by a full listen queue waits a second
/// for the kernel's retry, and one such straggler otherwise sets the whole
/// figure.
double TrabalhosPorSegundo(TLacoPrincipal& AMain, std::shared_ptr<TSpooler> ASpooler,
                           const std::string& AImpressora, int AClientes, long ATotal,
                           long& ATransbordos, long& AJobs, double* ATaxa99 = nullptr);

/// Opens ATotal connections to APorta and keeps them idle, paced to what the
/// listener accepts (its queue holds only 5); serves the main thread meanwhile.
std::vector<int> AbrirOciosas(TLacoPrincipal& AMain, int32_t APorta, int ATotal);

/// Runs clients in a child process (so that their memory and descriptors are
/// not the server's): AClientes(port, signals, end) is its whole work. It
/// writes one byte per step to signals; end reads 0 once the parent is done.
struct TProcessoClientes {
  pid_t Pid = -1;
  int Porta = -1;   // the parent writes the port here, and closes it when done
  int Sinais = -1;  // the child writes one byte per step here
  template <typename F>
  explicit TProcessoClientes(F AClientes) {
    int paraFilho[2], doFilho[2];
    if (::pipe(paraFilho) != 0 || ::pipe(doFilho) != 0) return;
    Pid = ::fork();
    if (Pid == 0) {
      ::close(paraFilho[1]);
      ::close(doFilho[0]);
      int32_t porta = 0;
      if (::read(paraFilho[0], &porta, sizeof porta) == sizeof porta)
        AClientes(porta, doFilho[1], paraFilho[0]);
      ::_exit(0);
    }
    ::close(paraFilho[0]);
    ::close(doFilho[1]);
    Porta = paraFilho[1];
    Sinais = doFilho[0];
  }
  TProcessoClientes(const TProcessoClientes&) = delete;
  TProcessoClientes& operator=(const TProcessoClientes&) = delete;
  void Iniciar(int32_t APorta) { (void)!::write(Porta, &APorta, sizeof APorta); }
  /// The next step's byte, 0 once the child is gone.
  char Sinal() {
    char c = 0;
    return ::read(Sinais, &c, 1) == 1 ? c : 0;
  }
  ~TProcessoClientes() {
    if (Pid <= 0) return;
    ::close(Porta);  // the child ends
    ::close(Sinais);
    int estado = 0;
    ::waitpid(Pid, &estado, 0);
  }
};

}  // namespace spoolhub::bancada
