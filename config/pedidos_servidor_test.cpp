#include "config/pedidos_servidor.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

// A request with every field, comparable and printable.
using TCampos = std::tuple<int32_t, std::string, std::string, std::string, std::string>;

TCampos Campos(const TSpoolhubManager::TPedido& APedido) {
  return {APedido.Porta, APedido.NomeImpressora, APedido.Descricao,
          APedido.Enderecos.EnderecoEscuta, APedido.Enderecos.PermitirDe};
}

std::vector<TCampos> Campos(const std::vector<TSpoolhubManager::TPedido>& APedidos) {
  std::vector<TCampos> campos;
  for (const auto& pedido : APedidos) campos.push_back(Campos(pedido));
  return campos;
}

// The mappings of a file as the servers get them: the active ones only, in the
// file's order (not by section number nor port), each with every field.
TEST(PedidosAtivos, TheActiveMappingsInListOrderWithEveryField) {
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  teste::GravarArquivo(arquivo,
                       "[Impressora_3]\nPorta=9102\nNomeImpressora=Cozinha\nDescricao=Fogão\n"
                       "EnderecoEscuta=192.168.0.10\nPermitirDe=192.168.0.0/24, 10.0.0.5\n"
                       "[Impressora_4]\nPorta=9100\nNomeImpressora=Bar\nAtivo=0\n"
                       "EnderecoEscuta=::1\nPermitirDe=fd00::/8\n"
                       "[Impressora_7]\nPorta=9101\nNomeImpressora=Caixa\nAtivo=1\n"
                       "[Impressora_8]\nPorta=9102\nNomeImpressora=Balcão\n"
                       "EnderecoEscuta=::1\n");
  TConfigManager config(arquivo);
  config.Carregar();
  ASSERT_EQ(config.ListaImpressoras().size(), 4u);

  EXPECT_EQ(Campos(PedidosAtivos(config.ListaImpressoras())),
            (std::vector<TCampos>{
                {9102, "Cozinha", "Fogão", "192.168.0.10", "192.168.0.0/24, 10.0.0.5"},
                {9101, "Caixa", "", "", ""},
                {9102, "Balcão", "", "::1", ""},
            }));
  // A single row is started whether or not it is active.
  EXPECT_EQ(Campos(PedidoDe(*config.ListaImpressoras()[1])),
            (TCampos{9100, "Bar", "", "::1", "fd00::/8"}));

  TListaImpressoras nenhumaAtiva;
  nenhumaAtiva.push_back(std::make_unique<TPrinterConfig>(9100, "Bar", "", false));
  EXPECT_TRUE(PedidosAtivos(nenhumaAtiva).empty());
  EXPECT_TRUE(PedidosAtivos({}).empty());
}

// Status answers: the mapping's own ResponderStatus, else the one of "Geral",
// else on; a save keeps what the file said.
TEST(PedidosAtivos, StatusAnswersFollowTheMappingThenGeral) {
  struct TCaso {
    const char* Geral;  // the line in [Geral], or ""
    const char* Secao;  // the line in the mapping's section, or ""
    bool Responder;
  };
  const TCaso casos[] = {
      {"", "", true},
      {"ResponderStatus=0\n", "", false},
      {"", "ResponderStatus=0\n", false},
      {"ResponderStatus=0\n", "ResponderStatus=1\n", true},
      {"ResponderStatus=1\n", "ResponderStatus=0\n", false},
  };
  teste::TPastaTemporaria pasta;
  const std::string arquivo = pasta.Caminho("spoolhub.ini");
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(std::string(caso.Geral) + "|" + caso.Secao);
    teste::GravarArquivo(arquivo, std::string("[Geral]\n") + caso.Geral +
                                      "[Impressora_0]\nPorta=9100\nNomeImpressora=Cozinha\n" +
                                      caso.Secao);
    for (int vez = 0; vez < 2; ++vez) {  // as read, then as saved and read again
      TConfigManager config(arquivo);
      config.Carregar();
      const auto pedidos = PedidosAtivos(config.ListaImpressoras(), config.ResponderStatus());
      ASSERT_EQ(pedidos.size(), 1u);
      EXPECT_EQ(pedidos[0].Enderecos.ResponderStatus, caso.Responder) << "pass " << vez;
      EXPECT_EQ(PedidoDe(*config.ListaImpressoras()[0], config.ResponderStatus())
                    .Enderecos.ResponderStatus,
                caso.Responder);
      config.Salvar();
    }
  }
}

}  // namespace
}  // namespace spoolhub
