#include "base/enderecos.h"

#include <gtest/gtest.h>

namespace spoolhub {
namespace {

// Each literal, and how it is written back (empty: refused).
TEST(Enderecos, AddressLiteralsAreReadStrictlyAndWrittenInTheirShortForm) {
  const struct {
    const char* Texto;
    const char* Esperado;
  } casos[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"192.168.010.1", ""},  // leading zero: octal to some readers
      {"256.1.1.1", ""},
      {"1.2.3", ""},
      {"1.2.3.4.5", ""},
      {"1.2.3.", ""},
      {".1.2.3", ""},
      {"1..2.3", ""},
      {"1.2.3.4 ", ""},
      {" 1.2.3.4", ""},
      {"+1.2.3.4", ""},
      {"localhost", ""},
      {"", ""},
      {"::", "::"},
      {"::1", "::1"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"2001:DB8:0:0:8:800:200C:417A", "2001:db8::8:800:200c:417a"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},  // the first of two equal runs
      {"2001:0db8:0000:0001:0000:0000:0000:0001", "2001:db8:0:1::1"},
      {"2001:db8::1:0:1:1:1", "2001:db8:0:1:0:1:1:1"},  // a single zero group stays
      {"fe80::", "fe80::"},
      {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
      {"::ffff:10.0.0.1", "10.0.0.1"},  // IPv4-mapped: written as IPv4
      {"::ffff:a00:1", "10.0.0.1"},
      {"64:ff9b::192.0.2.33", "64:ff9b::c000:221"},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
      {"1:2:3:4:5:6:7:8:9", ""},
      {"1:2:3:4:5:6:7", ""},
      {"1::2::3", ""},
      {":::", ""},
      {":1", ""},
      {"1:", ""},
      {"12345::", ""},
      {"g::1", ""},
      {"1.2.3.4::", ""},
      {"::1.2.3", ""},
      {"fe80::1%eth0", ""},
      {"[::1]", ""},
      {"1:2:3:4:5:6:7:8::", ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Texto);
    const auto endereco = LerEnderecoIp(caso.Texto);
    if (*caso.Esperado == '\0') {
      EXPECT_FALSE(endereco.has_value());
      continue;
    }
    ASSERT_TRUE(endereco.has_value());
    EXPECT_EQ(TextoEndereco(*endereco), caso.Esperado);
    // What is written reads back as the same address.
    EXPECT_EQ(SemMapeamento(*LerEnderecoIp(TextoEndereco(*endereco))), SemMapeamento(*endereco));
  }
}

TEST(Enderecos, NetworksAreNormalisedAndMatchTheirAddressesOnly) {
  const struct {
    const char* Rede;
    const char* Texto;  // as written back; empty: refused
    std::vector<const char*> Dentro;
    std::vector<const char*> Fora;
  } casos[] = {
      {"127.0.0.1", "127.0.0.1/32", {"127.0.0.1", "::ffff:127.0.0.1"}, {"127.0.0.2", "::1"}},
      {"192.168.0.7/24",
       "192.168.0.0/24",
       {"192.168.0.0", "192.168.0.255", "::ffff:192.168.0.9"},
       {"192.168.1.0", "192.167.255.255", "::ffff:c0a8:0:1"}},
      {"10.0.0.0/8", "10.0.0.0/8", {"10.255.1.2"}, {"11.0.0.0", "::a00:1"}},
      {"0.0.0.0/0", "0.0.0.0/0", {"1.2.3.4", "::ffff:8.8.8.8"}, {"::1", "2001:db8::1"}},
      {"172.16.0.0/12", "172.16.0.0/12", {"172.31.255.255"}, {"172.32.0.0", "172.15.255.255"}},
      {"::1", "::1/128", {"::1"}, {"::2", "127.0.0.1"}},
      {"fd00::/8", "fd00::/8", {"fdff:1::2", "fd00::"}, {"fe00::", "10.0.0.1"}},
      {"2001:db8::1/33", "2001:db8::/33", {"2001:db8:7fff::1"}, {"2001:db8:8000::1"}},
      {"::/0", "::/0", {"::1", "2001:db8::1"}, {"10.0.0.1", "::ffff:10.0.0.1"}},
      {"::ffff:10.0.0.0/104", "10.0.0.0/8", {"10.1.2.3", "::ffff:10.1.2.3"}, {"11.0.0.1"}},
      {"1.2.3.4/33", "", {}, {}},
      {"1.2.3.4/", "", {}, {}},
      {"1.2.3.4/08", "", {}, {}},
      {"1.2.3.4/-1", "", {}, {}},
      {"::1/129", "", {}, {}},
      {"1.2.3.4/24/8", "", {}, {}},
      {"/24", "", {}, {}},
      {"rede", "", {}, {}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Rede);
    const auto rede = LerRedeIp(caso.Rede);
    if (*caso.Texto == '\0') {
      EXPECT_FALSE(rede.has_value());
      continue;
    }
    ASSERT_TRUE(rede.has_value());
    EXPECT_EQ(TextoRede(*rede), caso.Texto);
    EXPECT_EQ(LerRedeIp(TextoRede(*rede)), rede);
    for (const char* dentro : caso.Dentro)
      EXPECT_TRUE(rede->Contem(*LerEnderecoIp(dentro))) << dentro;
    for (const char* fora : caso.Fora) EXPECT_FALSE(rede->Contem(*LerEnderecoIp(fora))) << fora;
  }
}

TEST(Enderecos, ListsTakeCommasAndBlanksAndStopAtTheFirstBadItem) {
  const struct {
    const char* Texto;
    const char* Redes;     // TextoListaRedes of what was read
    const char* Invalido;  // empty: the list is valid
  } casos[] = {
      {"", "", ""},
      {" ,\t, ", "", ""},
      {"127.0.0.1", "127.0.0.1/32", ""},
      {"192.168.0.0/24,10.0.0.5", "192.168.0.0/24, 10.0.0.5/32", ""},
      {"192.168.0.0/24 , 10.0.0.5\t::1  fd00::/8,",
       "192.168.0.0/24, 10.0.0.5/32, ::1/128, fd00::/8", ""},
      {"192.168.0.0/24;10.0.0.5", "", "192.168.0.0/24;10.0.0.5"},
      {"10.0.0.1, impressora.local", "", "impressora.local"},
      {"10.0.0.1, 10.0.0.300", "", "10.0.0.300"},
      {"10.0.0.1 / 24", "", "/"},
      {"10.0.0.1\" & del x", "", "10.0.0.1\""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Texto);
    const TListaRedes lista = LerListaRedes(caso.Texto);
    EXPECT_EQ(lista.Valida(), *caso.Invalido == '\0');
    EXPECT_EQ(lista.Invalido, caso.Invalido);
    EXPECT_EQ(TextoListaRedes(lista.Redes), caso.Redes);
  }
}

TEST(Enderecos, AnEmptyListAdmitsEveryoneAndAnyOtherOnlyItsNetworks) {
  const TListaRedes vazia = LerListaRedes("");
  EXPECT_TRUE(EnderecoPermitido(vazia.Redes, *LerEnderecoIp("203.0.113.9")));
  EXPECT_TRUE(EnderecoPermitido(vazia.Redes, *LerEnderecoIp("2001:db8::9")));

  const TListaRedes lista = LerListaRedes("192.168.0.0/24 2001:db8::/32");
  ASSERT_TRUE(lista.Valida());
  EXPECT_TRUE(EnderecoPermitido(lista.Redes, *LerEnderecoIp("192.168.0.40")));
  EXPECT_TRUE(EnderecoPermitido(lista.Redes, *LerEnderecoIp("::ffff:192.168.0.40")));
  EXPECT_TRUE(EnderecoPermitido(lista.Redes, *LerEnderecoIp("2001:db8:1::9")));
  EXPECT_FALSE(EnderecoPermitido(lista.Redes, *LerEnderecoIp("192.168.1.40")));
  EXPECT_FALSE(EnderecoPermitido(lista.Redes, *LerEnderecoIp("2001:db9::9")));
  EXPECT_FALSE(EnderecoPermitido(lista.Redes, *LerEnderecoIp("::1")));
}

}  // namespace
}  // namespace spoolhub
