#pragma once

#include <QIcon>
#include <QImage>

namespace spoolhub {

/// The logo of the left column and the program's icon: 100 x 100 with alpha,
/// a light-blue cloud, a grey printer in front, a sheet going in at the top and
/// one coming out at the bottom. Drawn here so the program ships no images.
/// ALado draws the same picture at another size (the menus' icon sizes).
QImage DesenharLogo(int ALado = 100);

/// The logo with a warning mark (an orange disc with "!") over its lower
/// right corner: the tray's picture while a mapped printer does not print.
QImage DesenharLogoAtencao(int ALado = 100);

/// The program's icon (the logo's pixels).
QIcon IconePrograma();
/// The tray's icon while a mapped printer does not print.
QIcon IconeAtencao();

/// One 32 x 32 picture of the buttons' image list, by its index: 0 waste bin,
/// 1 plus on a blue disc, 4 double arrow, 5 single arrow, 8 dot on a red disc,
/// 9 green square. Other indexes give a null image.
QImage DesenharImagemBotao(int AIndice);

}  // namespace spoolhub
