#include "engine/events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/anuncio_rede.h"
#include "engine/mensagens.h"
#include "tests/support/engine_test_support.h"

namespace spoolhub {
namespace {

namespace m = mensagens;
using std::chrono::milliseconds;

// How much each message weighs: what the journal filters on and what the
// window makes stand out. Failures are errors; what may cost a job or a
// connection but has not yet, or refuses one by rule, is a warning.
TEST(Mensagens, EachMessageCarriesItsLevelAndKind) {
  const struct {
    TEventoLog Evento;
    TNivel Nivel;
    TTipoEvento Tipo;
  } casos[] = {
      // A setting that keeps the server from starting or from accepting.
      {m::EnderecoEscutaInvalido("localhost"), TNivel::Erro, TTipoEvento::EnderecoEscutaInvalido},
      {m::PermitirDeInvalido("10.0.0.0/33"), TNivel::Erro, TTipoEvento::PermitirDeInvalido},
      {m::NomeImpressoraInvalido("Cozinha\\0Bar"), TNivel::Erro,
       TTipoEvento::NomeImpressoraInvalido},
      {m::PortaInvalida(), TNivel::Erro, TTipoEvento::PortaInvalida},
      {m::ErroBind("98 - a porta já está em uso"), TNivel::Erro, TTipoEvento::ErroBind},
      {m::ErroAcceptAguardando("24"), TNivel::Erro, TTipoEvento::ErroAcceptAguardando},
      // Jobs held or cut short, resources short: warnings.
      {m::ImpressoraAusenteAguardando("Cozinha", milliseconds(30000)), TNivel::Aviso,
       TTipoEvento::ImpressoraAusenteAguardando},
      {m::EnvioInterrompido(), TNivel::Aviso, TTipoEvento::EnvioInterrompido},
      {m::FechandoOciosasParaNovas(), TNivel::Aviso, TTipoEvento::FechandoOciosasParaNovas},
      {m::SpoolerIndisponivel(milliseconds(600000)), TNivel::Aviso,
       TTipoEvento::SpoolerIndisponivel},
      {m::FilaNaoAceitaAguardando("Cozinha", milliseconds(60000)), TNivel::Aviso,
       TTipoEvento::FilaNaoAceitaAguardando},
      {m::ImpressoraNaoEncontrada("Cozinha"), TNivel::Aviso, TTipoEvento::ImpressoraNaoEncontrada},
      {m::ConexaoRecusada("10.0.0.9", false, 0), TNivel::Aviso, TTipoEvento::ConexaoRecusada},
      {m::ConexaoLentaFechada("10.0.0.9"), TNivel::Aviso, TTipoEvento::ConexaoLentaFechada},
      {m::AvisoImpressoraParada("Cozinha", "sem papel"), TNivel::Aviso,
       TTipoEvento::AvisoImpressoraParada},
      {m::PortaRepetida(9100, "Bar"), TNivel::Aviso, TTipoEvento::PortaRepetida},
      {m::ConexoesInterrompidas(2), TNivel::Aviso, TTipoEvento::ConexoesInterrompidas},
      // Jobs lost: errors, whatever is appended.
      {m::SemDiscoTrabalho("/var/tmp") + m::BytesDescartados(10) + m::ConexaoEncerradaComErro,
       TNivel::Erro, TTipoEvento::SemDiscoTrabalho},
      {m::ErroIniciarDocumento() + m::DescartadoAposEspera(milliseconds(600000)), TNivel::Erro,
       TTipoEvento::ErroIniciarDocumento},
      {m::ErroAnuncio("sem memória"), TNivel::Erro, TTipoEvento::ErroAnuncio},
      // What happens as it should.
      {m::ServidorIniciado("Cozinha"), TNivel::Info, TTipoEvento::ServidorIniciado},
      {m::ClienteConectado("192.168.0.23"), TNivel::Info, TTipoEvento::ClienteConectado},
      {m::Enviado(12, "Erro", 5), TNivel::Info, TTipoEvento::Enviado},  // a printer named "Erro"
      {m::FimFaltaRecursos(true, 2), TNivel::Info, TTipoEvento::FimFaltaRecursos},
      {m::ImpressoraVoltou("Cozinha"), TNivel::Info, TTipoEvento::ImpressoraVoltou},
      {m::AnuncioIndisponivel(m::AvahiAusente), TNivel::Info, TTipoEvento::AnuncioIndisponivel},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Evento.Texto);
    EXPECT_EQ(caso.Evento.Nivel, caso.Nivel);
    EXPECT_EQ(caso.Evento.Tipo, caso.Tipo);
  }
}

// The lines the product's definition words stay word for word, with the
// port's prefix in front of them.
TEST(Mensagens, TheDefinedTextsStayAsTheyAre) {
  const struct {
    TEventoLog Evento;
    const char* Texto;
  } casos[] = {
      {m::ServidorIniciado("Cozinha"), "Servidor iniciado - Redirecionando para: Cozinha"},
      {m::ServidorParado(), "Servidor parado"},
      {m::ClienteConectado(""), "Cliente conectado"},
      {m::ClienteDesconectado(), "Cliente desconectado"},
      {m::ConexaoFechadaCliente(), "Conexão fechada pelo cliente"},
      {m::TotalRecebido(812), "Total recebido: 812 bytes - Enviando para impressora..."},
      {m::TimeoutProcessando(812), "Timeout - processando 812 bytes recebidos"},
      {m::AguardandoFila(), "Aguardando fila de impressão..."},
      {m::Enviado(812, "Cozinha"), "Enviado 812 bytes para impressora Cozinha"},
      {m::ImpressaoFinalizada(), "Impressão finalizada - liberando fila"},
      {m::ErroBind("98"), "Erro no bind: 98"},
      {m::ErroListen("98"), "Erro no listen: 98"},
      {m::ErroAccept("22"), "Erro no accept: 22"},
      {m::ErroCriarSocket("24"), "Erro ao criar socket: 24"},
      {m::ErroSelect(9), "Erro no select: 9"},
      {m::ErroReceber(104), "Erro ao receber dados: 104"},
      {m::ErroCriarThreadCliente(11), "Erro ao criar thread do cliente: 11"},
      {m::ErroAbrirImpressora("Cozinha", 1801), "Erro ao abrir impressora: Cozinha - Erro: 1801"},
      {m::ErroIniciarDocumento(), "Erro ao iniciar documento na impressora"},
      {m::ErroIniciarPagina(), "Erro ao iniciar página na impressora"},
      {m::ErroEscrever(), "Erro ao escrever na impressora"},
  };
  for (const auto& caso : casos) EXPECT_EQ(caso.Evento.Texto, caso.Texto);
  const TEventoLog naPorta = NaPorta(9100, m::ServidorParado());
  EXPECT_EQ(naPorta.Texto, "[Porta 9100] Servidor parado");
  EXPECT_EQ(naPorta.Tipo, TTipoEvento::ServidorParado);
  EXPECT_EQ(naPorta.Nivel, TNivel::Info);
}

}  // namespace
}  // namespace spoolhub
