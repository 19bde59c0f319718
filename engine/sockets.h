#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "base/enderecos.h"
#include "engine/mensagens.h"

namespace spoolhub {

/// A borrowed socket handle, as the calls below take it: valid only while the
/// TSocketProprio that owns it holds it; never closed through it. -1 means no
/// socket. On Windows an object of the socket layer's own that holds the
/// system's handle (see sockets_win32.cpp).
using TSocket = intptr_t;
constexpr TSocket SOCKET_NENHUM = -1;

class TSocketProprio;
TSocketProprio SocketCriar(bool AIpv6);
int SocketAccept(TSocket AListening, TSocketProprio& ACliente, TEnderecoIp* AEndereco);

/// Owns one socket of the engine and closes it exactly once: in Fechar, or
/// in its destructor. Move-only, so a socket has one owner at any time; only
/// the socket layer makes one (SocketCriar, SocketAccept). Whoever lends its
/// Handle to another thread must make sure that thread is done with it
/// before the owner closes it, as the number may be reused at once.
class TSocketProprio {
 public:
  TSocketProprio() = default;
  ~TSocketProprio() { Fechar(); }
  TSocketProprio(TSocketProprio&& AOutro) noexcept
      : FHandle(std::exchange(AOutro.FHandle, SOCKET_NENHUM)) {}
  TSocketProprio& operator=(TSocketProprio&& AOutro) noexcept {
    if (this != &AOutro) {
      Fechar();
      FHandle = std::exchange(AOutro.FHandle, SOCKET_NENHUM);
    }
    return *this;
  }
  TSocketProprio(const TSocketProprio&) = delete;
  TSocketProprio& operator=(const TSocketProprio&) = delete;

  /// The handle to lend to the calls below; SOCKET_NENHUM when it holds none.
  TSocket Handle() const { return FHandle; }
  explicit operator bool() const { return FHandle != SOCKET_NENHUM; }

  /// Closes the socket now, if it holds one; the result is not needed.
  /// It then holds none.
  void Fechar() noexcept;

 private:
  explicit TSocketProprio(TSocket AHandle) : FHandle(AHandle) {}
  friend TSocketProprio SocketCriar(bool AIpv6);
  friend int SocketAccept(TSocket AListening, TSocketProprio& ACliente, TEnderecoIp* AEndereco);

  TSocket FHandle = SOCKET_NENHUM;
};

// Thin layer over the system's socket calls. Every call that can fail returns
// -1 on failure (SocketCriar: an owner holding none); UltimoErroSocket, read
// right after it, gives the system's code (errno on POSIX, WSAGetLastError on
// Windows), which the engine writes into its messages in decimal.

/// Prepares the process for the engine's sockets: a write to a connection the
/// peer has closed must report an error, never kill the process (SIGPIPE is
/// ignored). Idempotent; called by every listener before its first socket.
void IniciarSockets();

/// The error code of the last failed socket call on this thread.
int UltimoErroSocket();

/// A TCP socket for listening, IPv6 (AIpv6) or IPv4; none on failure. It
/// does not block in SocketAccept.
TSocketProprio SocketCriar(bool AIpv6);

/// On an IPv6 socket before bind: ADuplaPilha lets it take IPv4 connections
/// too (as IPv4-mapped addresses), otherwise IPv6 only. False, with the
/// system's code in UltimoErroSocket, where the system cannot do it.
bool SocketDuplaPilha(TSocket ASocket, bool ADuplaPilha);

/// True for a code of creating an IPv6 socket, or of binding one to ::, that
/// says the system has no IPv6 (the family is missing or switched off), as
/// opposed to a port that cannot be had.
bool ErroSocketSemFamilia(int ACodigo);

/// Allows binding a port that still has connections in TIME_WAIT. The result
/// is not needed by the engine.
void SocketReusarEndereco(TSocket ASocket);

/// Binds to AEndereco (of the socket's family; 0.0.0.0 or :: for all local
/// addresses) at APorta16 (the low 16 bits of the mapping's port). 0 or -1.
int SocketBind(TSocket ASocket, const TEnderecoIp& AEndereco, uint16_t APorta16);

/// 0 or -1.
int SocketListen(TSocket ASocket, int ABacklog);

/// The longest queue of pending connections the system grants a listening
/// socket (on Linux net.core.somaxconn). A short queue drops bursts of connects.
int SocketBacklogMaximo();

/// Takes a connection that waits in AListening's queue, without blocking, and
/// puts its (blocking) socket in ACliente: 1 taken, 0 none waits, -1 failure
/// (ACliente is left alone on 0 and -1). Transient network errors of a
/// connection that died in the backlog, and interrupted calls, are retried
/// inside, as they say nothing about the listening socket. The peer's address
/// goes to AEndereco, if given.
int SocketAccept(TSocket AListening, TSocketProprio& ACliente, TEnderecoIp* AEndereco = nullptr);

/// Lets one thread wake another that waits in SocketAguardarConexao, without
/// touching the listening socket: connections waiting in its queue stay there
/// and can still be taken. An eventfd on Linux, an event on Windows.
class TDespertador {
 public:
  TDespertador() = default;
  ~TDespertador();
  TDespertador(const TDespertador&) = delete;
  TDespertador& operator=(const TDespertador&) = delete;

  /// Makes what it needs; false with the system's code in UltimoErroSocket
  /// (out of descriptors). Called once, before any other use.
  bool Criar();

  /// Wakes the waiting thread, and every later wait returns at once too. Any
  /// thread, any number of times; does nothing before Criar.
  void Acordar();

  intptr_t Handle() const { return FHandle; }

 private:
  intptr_t FHandle = -1;  // a descriptor; on Windows a HANDLE
};

/// Waits until a connection waits in the queue of one of AListening (or one
/// has an error to collect), ADespertador was woken, or AMilissegundos passed
/// (-1: no limit). 1 a connection waits, 0 woken or time passed, -1 failure.
/// At most two listening sockets.
int SocketAguardarConexao(std::span<const TSocketProprio> AListening,
                          const TDespertador& ADespertador, int AMilissegundos);

/// How many descriptors the process may hold (the soft RLIMIT_NOFILE; on
/// Windows the handle table's size). Read anew at each call.
uint64_t LimiteDescritores();

/// True for a failed SocketAccept that only says the process or the system
/// ran out of descriptors or memory for now (EMFILE, ENFILE, ENOBUFS, ENOMEM):
/// the listening socket is fine and pending connections wait in its queue.
bool ErroSocketFaltaRecursos(int ACodigo);

/// What a socket error code means to the person running the shop, in a few
/// Portuguese words ("a porta já está em uso por outro programa"); empty for
/// codes without an explanation.
std::string ExplicacaoErroSocket(int ACodigo);

/// ACodigo in decimal, followed by " - " and its explanation when it has one:
/// the tail of the engine's socket error messages ("Erro no bind: " + ...).
inline std::string CodigoErroSocket(int ACodigo) {
  return mensagens::CodigoComExplicacao(ACodigo, ExplicacaoErroSocket(ACodigo));
}

/// Raises the process's soft limit of open descriptors to its hard limit, so
/// that a busy server is not held to the small default. Called once at program
/// start, before any thread exists. Returns the soft limit now in effect.
uint64_t ElevarLimiteDescritores();

/// Waits up to AMilissegundos for ASocket to become readable (data, end of
/// connection or an error to collect). 1 readable, 0 period passed, -1 failure.
int SocketAguardarLeitura(TSocket ASocket, int AMilissegundos);

/// What SocketReceberDisponivel returns when nothing has arrived yet.
constexpr long SOCKET_SEM_DADOS = -2;

/// Receives up to ATamanho bytes of what has already arrived, without waiting:
/// above 0 bytes received, 0 the peer closed, SOCKET_SEM_DADOS nothing there
/// yet, -1 failure.
long SocketReceberDisponivel(TSocket ASocket, void* ABuffer, size_t ATamanho);

/// Sends what of ADados fits in the socket's buffer now, without waiting:
/// the bytes sent, or -1 on failure (a peer that has gone). A few bytes to a
/// peer that reads its answers always fit.
long SocketEnviarDisponivel(TSocket ASocket, std::span<const unsigned char> ADados);

/// True when data is waiting to be read on ASocket; reads nothing.
bool SocketTemDadosPendentes(TSocket ASocket);

/// Ends the receiving side of ASocket: a thread waiting in
/// SocketAguardarLeitura on it wakes at once, and once the data already
/// arrived has been read SocketReceberDisponivel returns 0. Does not release the
/// descriptor, so another thread may call it on a borrowed handle while the
/// owner still holds the socket. The result is not needed.
void SocketEncerrarRecepcao(TSocket ASocket);

/// Makes the close of ASocket a reset (SO_LINGER of 0): a client whose job
/// was read and then dropped sees an error, never the normal end that says
/// the job was taken. The result is not needed.
void SocketFecharComReset(TSocket ASocket);

}  // namespace spoolhub
