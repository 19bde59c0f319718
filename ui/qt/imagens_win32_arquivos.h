#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace spoolhub {

/// The pictures of the Windows program, kept as files in ui/win32/imagens/ so
/// that its build needs no Qt: the program's icon and the 32-bit bitmaps of the
/// logo and the six button pictures, all drawn by ui/qt/imagens.cpp. Written by
/// ui/qt/render-images; a test of the Linux build checks that they still match
/// the drawing code.
struct TArquivoImagem {
  QString Nome;   // file name inside the folder: "logo.bmp", "botao-0.bmp"...
  QImage Imagem;  // what it must hold
};

/// The bitmaps, drawn now: the logo and the buttons of indexes 0, 1, 4, 5, 8, 9.
std::vector<TArquivoImagem> BitmapsWin32();

/// The name of the icon file: "spoolhub.ico", or with AAtencao "atencao.ico"
/// (the tray's picture while a mapped printer does not print).
QString NomeIconeWin32(bool AAtencao = false);

/// The icon's images, drawn now: the logo (with AAtencao, its warning
/// variant) centred on squares of 16, 32, 48 and 256 pixels (scaled down when
/// larger, never enlarged).
std::vector<QImage> ImagensIconeWin32(bool AAtencao = false);

/// A bottom-up 32-bit BMP with a BITMAPV5HEADER, alpha in its own mask (not
/// premultiplied): what Windows' own tools and the Win32 view read.
QByteArray CodificarBmp(const QImage& AImagem);

/// An .ico whose entries hold PNG data (read by Windows since Vista).
QByteArray CodificarIco(const std::vector<QImage>& AImagens);
/// The entries of such an .ico in file order; empty for anything else.
std::vector<QImage> DecodificarIco(const QByteArray& ADados);

}  // namespace spoolhub
