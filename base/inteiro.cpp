#include "base/inteiro.h"

namespace spoolhub {

namespace {

int ValorDigito(char AChar, bool AHex) {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AHex && AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  if (AHex && AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> LerInteiro(std::string_view ATexto, TPrefixoHex APrefixos) {
  while (!ATexto.empty() && ATexto.front() == ' ') ATexto.remove_prefix(1);
  bool negativo = false;
  if (!ATexto.empty() && (ATexto.front() == '+' || ATexto.front() == '-')) {
    negativo = ATexto.front() == '-';
    ATexto.remove_prefix(1);
  }
  bool hex = false;
  if (ATexto.starts_with("0x") || ATexto.starts_with("0X")) {
    hex = true;
    ATexto.remove_prefix(2);
  } else if (ATexto.starts_with('$') || (APrefixos == TPrefixoHex::ComXSozinho &&
                                         (ATexto.starts_with('x') || ATexto.starts_with('X')))) {
    hex = true;
    ATexto.remove_prefix(1);
  }
  if (ATexto.empty()) return std::nullopt;

  // Accumulated in 64 bits and checked after each digit, so it never overflows.
  const uint64_t limite = hex ? 0xFFFFFFFFull : negativo ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t valor = 0;
  for (const char c : ATexto) {
    const int digito = ValorDigito(c, hex);
    if (digito < 0) return std::nullopt;
    valor = valor * (hex ? 16 : 10) + static_cast<uint64_t>(digito);
    if (valor > limite) return std::nullopt;
  }
  uint32_t padrao = static_cast<uint32_t>(valor);
  if (negativo) padrao = 0u - padrao;
  return static_cast<int32_t>(padrao);
}

}  // namespace spoolhub
