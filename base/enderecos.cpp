#include "base/enderecos.h"

#include <algorithm>

namespace spoolhub {
namespace {

bool Digito(char C) { return C >= '0' && C <= '9'; }

int ValorHex(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

/// A decimal number of 1 to 3 digits without leading zeros, up to AMaximo.
std::optional<int> LerDecimal(std::string_view ATexto, int AMaximo) {
  if (ATexto.empty() || ATexto.size() > 3) return std::nullopt;
  if (ATexto.size() > 1 && ATexto[0] == '0') return std::nullopt;
  int valor = 0;
  for (char c : ATexto) {
    if (!Digito(c)) return std::nullopt;
    valor = valor * 10 + (c - '0');
  }
  if (valor > AMaximo) return std::nullopt;
  return valor;
}

bool LerIpv4(std::string_view ATexto, uint8_t* ADestino) {
  for (int parte = 0; parte < 4; ++parte) {
    const size_t ponto = parte < 3 ? ATexto.find('.') : ATexto.size();
    if (ponto == std::string_view::npos) return false;
    const auto valor = LerDecimal(ATexto.substr(0, ponto), 255);
    if (!valor) return false;
    ADestino[parte] = static_cast<uint8_t>(*valor);
    ATexto.remove_prefix(parte < 3 ? ponto + 1 : ponto);
  }
  return ATexto.empty();
}

/// Groups of 1 to 4 hex digits separated by ':', the last two groups perhaps
/// given as dotted IPv4, appended to ADestino. False on anything else.
bool LerGrupos(std::string_view ATexto, std::vector<uint16_t>& ADestino) {
  if (ATexto.empty()) return true;
  for (;;) {
    const size_t fim = ATexto.find(':');
    const std::string_view grupo = ATexto.substr(0, fim);
    if (fim == std::string_view::npos && grupo.find('.') != std::string_view::npos) {
      uint8_t v4[4];
      if (!LerIpv4(grupo, v4)) return false;
      ADestino.push_back(static_cast<uint16_t>(v4[0] << 8 | v4[1]));
      ADestino.push_back(static_cast<uint16_t>(v4[2] << 8 | v4[3]));
      return true;
    }
    if (grupo.empty() || grupo.size() > 4) return false;
    uint16_t valor = 0;
    for (char c : grupo) {
      const int h = ValorHex(c);
      if (h < 0) return false;
      valor = static_cast<uint16_t>(valor << 4 | h);
    }
    ADestino.push_back(valor);
    if (fim == std::string_view::npos) return true;
    ATexto.remove_prefix(fim + 1);
  }
}

bool LerIpv6(std::string_view ATexto, uint8_t* ADestino) {
  std::vector<uint16_t> antes;
  std::vector<uint16_t> depois;
  const size_t duplo = ATexto.find("::");
  if (duplo == std::string_view::npos) {
    if (!LerGrupos(ATexto, antes) || antes.size() != 8) return false;
  } else {
    const std::string_view resto = ATexto.substr(duplo + 2);
    if (resto.find("::") != std::string_view::npos) return false;
    if (!LerGrupos(ATexto.substr(0, duplo), antes) || !LerGrupos(resto, depois)) return false;
    // An IPv4 tail only at the very end.
    if (ATexto.substr(0, duplo).find('.') != std::string_view::npos) return false;
    if (antes.size() + depois.size() > 7) return false;
  }
  std::array<uint16_t, 8> grupos{};
  std::copy(antes.begin(), antes.end(), grupos.begin());
  std::copy(depois.begin(), depois.end(),
            grupos.end() - static_cast<std::ptrdiff_t>(depois.size()));
  for (int i = 0; i < 8; ++i) {
    ADestino[2 * i] = static_cast<uint8_t>(grupos[i] >> 8);
    ADestino[2 * i + 1] = static_cast<uint8_t>(grupos[i] & 0xff);
  }
  return true;
}

bool Mapeado(const TEnderecoIp& AEndereco) {
  if (!AEndereco.Ipv6) return false;
  for (int i = 0; i < 10; ++i)
    if (AEndereco.Bytes[i] != 0) return false;
  return AEndereco.Bytes[10] == 0xff && AEndereco.Bytes[11] == 0xff;
}

const char HEX[] = "0123456789abcdef";

std::string Hex(uint16_t AValor) {
  std::string texto;
  bool inicio = true;
  for (int desloca = 12; desloca >= 0; desloca -= 4) {
    const int h = (AValor >> desloca) & 0xf;
    if (inicio && h == 0 && desloca > 0) continue;
    inicio = false;
    texto += HEX[h];
  }
  return texto;
}

/// Clears every bit of AEndereco past APrefixo.
void ZerarHost(TEnderecoIp& AEndereco, int APrefixo) {
  const int total = AEndereco.Ipv6 ? 16 : 4;
  for (int i = 0; i < total; ++i) {
    const int bits = std::clamp(APrefixo - 8 * i, 0, 8);
    AEndereco.Bytes[i] &= static_cast<uint8_t>(0xff00 >> bits);
  }
}

bool Separador(char C) { return C == ',' || C == ' ' || C == '\t'; }

}  // namespace

std::optional<TEnderecoIp> LerEnderecoIp(std::string_view ATexto) {
  TEnderecoIp endereco;
  if (ATexto.find(':') == std::string_view::npos) {
    if (!LerIpv4(ATexto, endereco.Bytes.data())) return std::nullopt;
    return endereco;
  }
  endereco.Ipv6 = true;
  if (!LerIpv6(ATexto, endereco.Bytes.data())) return std::nullopt;
  return endereco;
}

TEnderecoIp SemMapeamento(const TEnderecoIp& AEndereco) {
  if (!Mapeado(AEndereco)) return AEndereco;
  TEnderecoIp v4;
  std::copy(AEndereco.Bytes.begin() + 12, AEndereco.Bytes.end(), v4.Bytes.begin());
  return v4;
}

std::string TextoEndereco(const TEnderecoIp& AEndereco) {
  const TEnderecoIp endereco = SemMapeamento(AEndereco);
  if (!endereco.Ipv6) {
    std::string texto;
    for (int i = 0; i < 4; ++i) {
      if (i > 0) texto += '.';
      texto += std::to_string(endereco.Bytes[i]);
    }
    return texto;
  }
  uint16_t grupos[8];
  for (int i = 0; i < 8; ++i)
    grupos[i] = static_cast<uint16_t>(endereco.Bytes[2 * i] << 8 | endereco.Bytes[2 * i + 1]);
  // The longest run of two or more zero groups (the first of equal ones)
  // becomes "::".
  int inicio = -1;
  int tamanho = 0;
  for (int i = 0; i < 8;) {
    if (grupos[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && grupos[j] == 0) ++j;
    if (j - i > tamanho && j - i >= 2) {
      inicio = i;
      tamanho = j - i;
    }
    i = j;
  }
  std::string texto;
  for (int i = 0; i < 8; ++i) {
    if (i == inicio) {
      texto += "::";
      i += tamanho - 1;
      continue;
    }
    if (!texto.empty() && texto.back() != ':') texto += ':';
    texto += Hex(grupos[i]);
  }
  return texto;
}

bool TRedeIp::Contem(const TEnderecoIp& AEndereco) const {
  TEnderecoIp endereco = SemMapeamento(AEndereco);
  if (endereco.Ipv6 != Endereco.Ipv6) return false;
  ZerarHost(endereco, Prefixo);
  return endereco == Endereco;
}

std::optional<TRedeIp> LerRedeIp(std::string_view ATexto) {
  const size_t barra = ATexto.find('/');
  const auto endereco = LerEnderecoIp(ATexto.substr(0, barra));
  if (!endereco) return std::nullopt;
  TRedeIp rede{*endereco, endereco->Ipv6 ? 128 : 32};
  if (barra != std::string_view::npos) {
    const auto prefixo = LerDecimal(ATexto.substr(barra + 1), rede.Prefixo);
    if (!prefixo) return std::nullopt;
    rede.Prefixo = *prefixo;
  }
  if (Mapeado(rede.Endereco) && rede.Prefixo >= 96) {
    rede.Endereco = SemMapeamento(rede.Endereco);
    rede.Prefixo -= 96;
  }
  ZerarHost(rede.Endereco, rede.Prefixo);
  return rede;
}

std::string TextoRede(const TRedeIp& ARede) {
  return TextoEndereco(ARede.Endereco) + "/" + std::to_string(ARede.Prefixo);
}

TListaRedes LerListaRedes(std::string_view ATexto) {
  TListaRedes lista;
  size_t i = 0;
  while (i < ATexto.size()) {
    if (Separador(ATexto[i])) {
      ++i;
      continue;
    }
    size_t fim = i;
    while (fim < ATexto.size() && !Separador(ATexto[fim])) ++fim;
    const std::string_view item = ATexto.substr(i, fim - i);
    const auto rede = LerRedeIp(item);
    if (!rede) {
      lista.Redes.clear();
      lista.Invalido = std::string(item);
      return lista;
    }
    lista.Redes.push_back(*rede);
    i = fim;
  }
  return lista;
}

std::string TextoListaRedes(const std::vector<TRedeIp>& ARedes, std::string_view ASeparador) {
  std::string texto;
  for (const TRedeIp& rede : ARedes) {
    if (!texto.empty()) texto += ASeparador;
    texto += TextoRede(rede);
  }
  return texto;
}

bool EnderecoPermitido(const std::vector<TRedeIp>& ARedes, const TEnderecoIp& AEndereco) {
  return ARedes.empty() || std::any_of(ARedes.begin(), ARedes.end(), [&](const TRedeIp& ARede) {
           return ARede.Contem(AEndereco);
         });
}

}  // namespace spoolhub
