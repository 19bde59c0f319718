#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace spoolhub {

/// A picture as premultiplied 0xAARRGGBB pixels, rows top-down: the layout of
/// a top-down 32-bit DIB section, ready for AlphaBlend.
struct TImagemArgb {
  int Largura = 0;
  int Altura = 0;
  std::vector<uint32_t> Pixels;
  bool Vazia() const { return Pixels.empty(); }
};

/// The pixels of a 32-bit BMP whose alpha has a mask of its own (the files of
/// ui/win32/imagens, drawn by the Qt window's code), premultiplied; an empty
/// picture for any other or a damaged file.
TImagemArgb DecodificarBmp32(std::string_view ADados);

/// A picture kept as RCDATA in AModulo's resources under ANome: "LOGO" (the
/// 100 x 100 logo of the left column, also the program's icon) or "BOTAO0",
/// "BOTAO1", "BOTAO4", "BOTAO5", "BOTAO8", "BOTAO9" (the 32 x 32 button
/// pictures by image-list index). Empty when missing.
TImagemArgb ImagemDoRecurso(HMODULE AModulo, const wchar_t* ANome);

}  // namespace spoolhub
