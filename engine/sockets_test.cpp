#include "engine/sockets.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "tests/support/engine_test_support.h"

namespace spoolhub {
namespace {

using namespace teste;
using namespace std::chrono_literals;

static_assert(!std::is_copy_constructible_v<TSocketProprio>);
static_assert(!std::is_copy_assignable_v<TSocketProprio>);
static_assert(std::is_nothrow_move_constructible_v<TSocketProprio>);
static_assert(std::is_nothrow_move_assignable_v<TSocketProprio>);

/// A socket of the engine listening on 127.0.0.1 at a free port.
struct TEscuta {
  TSocketProprio Socket;
  int32_t Porta = 0;
};

TEscuta Escutar() {
  IniciarSockets();
  for (int tentativa = 0; tentativa < 20; ++tentativa) {
    TEscuta escuta{SocketCriar(false), PortaLivre()};
    if (!escuta.Socket) break;
    TEnderecoIp local;
    local.Bytes[0] = 127;
    local.Bytes[3] = 1;
    if (SocketBind(escuta.Socket.Handle(), local, static_cast<uint16_t>(escuta.Porta)) == 0 &&
        SocketListen(escuta.Socket.Handle(), 8) == 0)
      return escuta;
  }
  return {};
}

/// True when a connection to APorta is accepted by the system, i.e. a socket
/// still listens there.
bool Atende(int32_t APorta) {
  const TSocket fd = Conectar(APorta);
  if (fd == SOCKET_NENHUM) return false;
  FecharConexao(fd);
  return true;
}

// Only the last owner closes: a moved-from owner that closed too would take
// the listening socket away from under the new one (and on Windows free its
// object twice).
TEST(TSocketProprioTest, TheSocketClosesOnceWithItsLastOwner) {
  TEscuta escuta = Escutar();
  ASSERT_TRUE(escuta.Socket);
  const TSocket handle = escuta.Socket.Handle();

  TSocketProprio dono;
  {
    TSocketProprio meio(std::move(escuta.Socket));
    EXPECT_FALSE(escuta.Socket);
    EXPECT_EQ(meio.Handle(), handle);
    TEscuta outra = Escutar();
    ASSERT_TRUE(outra.Socket);
    dono = std::move(outra.Socket);  // closes nothing: dono held none
    dono = std::move(meio);          // closes the other listening socket
    EXPECT_FALSE(meio);
    EXPECT_FALSE(Atende(outra.Porta));
  }
  EXPECT_EQ(dono.Handle(), handle);
  EXPECT_TRUE(Atende(escuta.Porta)) << "a moved-from owner closed the socket";

  dono.Fechar();
  EXPECT_FALSE(dono);
  dono.Fechar();  // holds none: nothing to close twice
  EXPECT_FALSE(Atende(escuta.Porta));
}

// An accepted connection belongs to the TSocketProprio it was put in: the
// client sees its end when that owner goes, not before.
TEST(TSocketProprioTest, AnAcceptedConnectionEndsWithItsOwner) {
  TEscuta escuta = Escutar();
  ASSERT_TRUE(escuta.Socket);
  TDespertador despertador;
  ASSERT_TRUE(despertador.Criar());
  const TSocket cliente = Conectar(escuta.Porta);
  ASSERT_NE(cliente, SOCKET_NENHUM);
  ASSERT_EQ(SocketAguardarConexao(std::span(&escuta.Socket, 1), despertador, 5000), 1);
  {
    TSocketProprio aceita;
    TEnderecoIp endereco;
    ASSERT_EQ(SocketAccept(escuta.Socket.Handle(), aceita, &endereco), 1);
    ASSERT_TRUE(aceita);
    EXPECT_EQ(TextoEndereco(endereco), "127.0.0.1");
    EXPECT_FALSE(FechadaSemDados(cliente, 100ms));
    TSocketProprio outro;
    EXPECT_EQ(SocketAccept(escuta.Socket.Handle(), outro), 0) << "none waits";
    EXPECT_FALSE(outro);
  }
  EXPECT_TRUE(FechadaSemDados(cliente, 5s));
  FecharConexao(cliente);
}

}  // namespace
}  // namespace spoolhub
