#include "ui/win32/imagens_win32.h"

namespace spoolhub {
namespace {

uint32_t Ler32(std::string_view ADados, size_t APos) {
  uint32_t valor = 0;
  for (int i = 3; i >= 0; --i) {
    valor = (valor << 8) | static_cast<unsigned char>(ADados[APos + static_cast<size_t>(i)]);
  }
  return valor;
}

}  // namespace

TImagemArgb DecodificarBmp32(std::string_view ADados) {
  // BITMAPFILEHEADER (14 bytes), then a BITMAPV4/V5 header whose masks follow
  // its first 40 bytes.
  constexpr size_t h = 14;
  if (ADados.size() < h + 56 || ADados.substr(0, 2) != "BM") return {};
  const uint32_t inicio = Ler32(ADados, 10);
  const auto largura = static_cast<int32_t>(Ler32(ADados, h + 4));
  const auto altura = static_cast<int32_t>(Ler32(ADados, h + 8));
  const int32_t linhas = altura < 0 ? -altura : altura;
  const bool formato = Ler32(ADados, h) >= 56 && (Ler32(ADados, h + 12) >> 16) == 32 &&
                       Ler32(ADados, h + 16) == BI_BITFIELDS &&
                       Ler32(ADados, h + 40) == 0x00ff0000 && Ler32(ADados, h + 44) == 0x0000ff00 &&
                       Ler32(ADados, h + 48) == 0x000000ff && Ler32(ADados, h + 52) == 0xff000000;
  if (!formato || largura <= 0 || largura > 4096 || linhas == 0 || linhas > 4096 ||
      inicio + static_cast<uint64_t>(largura) * static_cast<uint64_t>(linhas) * 4 > ADados.size()) {
    return {};
  }
  TImagemArgb imagem;
  imagem.Largura = largura;
  imagem.Altura = linhas;
  imagem.Pixels.resize(static_cast<size_t>(largura) * static_cast<size_t>(linhas));
  for (int32_t linha = 0; linha < linhas; ++linha) {
    const int32_t y = altura > 0 ? linhas - 1 - linha : linha;  // positive height: bottom-up
    for (int32_t x = 0; x < largura; ++x) {
      const uint32_t p =
          Ler32(ADados, inicio + (static_cast<size_t>(linha) * static_cast<size_t>(largura) +
                                  static_cast<size_t>(x)) *
                                     4);
      const uint32_t a = p >> 24;
      auto canal = [a](uint32_t AValor) { return (AValor * a + 127) / 255; };
      imagem
          .Pixels[static_cast<size_t>(y) * static_cast<size_t>(largura) + static_cast<size_t>(x)] =
          (a << 24) | (canal((p >> 16) & 0xff) << 16) | (canal((p >> 8) & 0xff) << 8) |
          canal(p & 0xff);
    }
  }
  return imagem;
}

TImagemArgb ImagemDoRecurso(HMODULE AModulo, const wchar_t* ANome) {
  HRSRC recurso = ::FindResourceW(AModulo, ANome, MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (recurso == nullptr) return {};
  HGLOBAL carregado = ::LoadResource(AModulo, recurso);
  const void* dados = carregado != nullptr ? ::LockResource(carregado) : nullptr;
  if (dados == nullptr) return {};
  return DecodificarBmp32(
      std::string_view(static_cast<const char*>(dados), ::SizeofResource(AModulo, recurso)));
}

}  // namespace spoolhub
