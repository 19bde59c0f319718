#pragma once

#include <cstdint>

namespace spoolhub {

/// A picture as premultiplied 0xAARRGGBB pixels, rows top-down: the layout of
/// a top-down 32-bit DIB section, ready for AlphaBlend.
struct TImagemArgb {
  int Largura;
  int Altura;
  const uint32_t* Pixels;
};

// Generated at build time by spoolhub-render-images from the Qt window's
// drawing code, so both windows show the same pictures.

/// The 100 x 100 logo of the left column (also the program's icon).
TImagemArgb LogoArgb();
/// One 32 x 32 button picture by its image-list index (0, 1, 4, 5, 8 or 9);
/// other indexes give an empty picture (null Pixels).
TImagemArgb ImagemBotaoArgb(int AIndice);

}  // namespace spoolhub
