#include "service/log_priority.h"

#include <gtest/gtest.h>

#include "engine/mensagens.h"

namespace spoolhub {
namespace {

namespace m = mensagens;

// The engine's own texts, so that a reworded message that no longer sorts
// right shows up here.
TEST(PrioridadeMensagem, SortsTheEngineMessages) {
  const std::string porta = m::PrefixoPorta(9100);
  const std::string codigo = m::CodigoComExplicacao(98, m::PortaEmUso);
  const struct {
    std::string Msg;
    TPrioridade Prioridade;
  } casos[] = {
      {porta + m::ErroBind(codigo), TPrioridade::Erro},
      {porta + m::ErroListen(codigo), TPrioridade::Erro},
      {porta + m::ErroCriarSocket(codigo), TPrioridade::Erro},
      {porta + m::ErroAccept(codigo), TPrioridade::Erro},
      {porta + m::ErroAcceptAguardando(codigo), TPrioridade::Erro},
      {porta + m::ErroAbrirImpressora("Cozinha", 1030) +
           m::Detalhe(m::ImpressoraNaoEncontradaSpooler),
       TPrioridade::Erro},
      {porta + m::ErroFinalizarDocumento, TPrioridade::Erro},
      {porta + m::SemDiscoTrabalho("/var/tmp/x") + m::BytesDescartados(10), TPrioridade::Erro},
      {porta + m::TrabalhoGrandeDemais(512u << 20) + m::BytesDescartados(10) +
           m::ConexaoEncerradaComErro,
       TPrioridade::Erro},
      {porta + m::AbaixoReservaDisco("/var/tmp/x", 256u << 20), TPrioridade::Erro},
      {porta + m::SemDescritoresTrabalho, TPrioridade::Erro},
      {porta + m::ConexaoLentaFechada("10.0.0.9") + m::BytesDescartados(3), TPrioridade::Aviso},
      {porta + m::FilaNaoAceitaAguardando("Cozinha", std::chrono::minutes(1)), TPrioridade::Aviso},
      {porta + m::ErroGravarTrabalho("/var/tmp/x", 28), TPrioridade::Erro},
      {m::PrefixoPorta(70000) + m::PortaInvalida, TPrioridade::Erro},
      {m::PrefixoPorta(9100) + m::NomeImpressoraInvalido("Cozinha\\0Bar"), TPrioridade::Erro},
      {porta + m::ImpressoraNaoEncontrada("Sumiu"), TPrioridade::Aviso},
      {m::AvisoImpressoraParada("Cozinha", "sem papel"), TPrioridade::Aviso},
      {m::AvisoTrabalhoEsperando(54, "Cozinha", std::chrono::minutes(1), "parada"),
       TPrioridade::Aviso},
      {m::ImpressoraVoltou("Cozinha"), TPrioridade::Info},
      {porta + m::SpoolerIndisponivel(std::chrono::minutes(10)), TPrioridade::Aviso},
      {m::PortaRepetida(9100, "Bar"), TPrioridade::Aviso},
      {m::ConexoesInterrompidas(1), TPrioridade::Aviso},
      {m::ConexoesInterrompidas(12), TPrioridade::Aviso},
      {porta + m::ServidorIniciado("Cozinha"), TPrioridade::Info},
      {porta + m::ServidorParado, TPrioridade::Info},
      {porta + m::ClienteConectado("192.168.0.23"), TPrioridade::Info},
      {porta + m::TotalRecebido(12), TPrioridade::Info},
      {porta + m::TimeoutProcessando(12), TPrioridade::Info},
      {porta + m::Enviado(12, "Erro"), TPrioridade::Info},  // a printer named "Erro"
      {porta + m::ImpressaoFinalizada, TPrioridade::Info},
      {porta + m::SpoolerDisponivel, TPrioridade::Info},
      {porta + m::ConexaoOciosaFechada, TPrioridade::Info},
      {porta + m::ConexoesVoltaram, TPrioridade::Info},
      {m::AguardandoConexoes(2), TPrioridade::Info},
      {"Todos os servidores iniciados", TPrioridade::Info},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Msg);
    EXPECT_EQ(PrioridadeMensagem(caso.Msg), caso.Prioridade);
  }
}

}  // namespace
}  // namespace spoolhub
