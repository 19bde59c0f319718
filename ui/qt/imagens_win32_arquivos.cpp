#include "ui/qt/imagens_win32_arquivos.h"

#include <QBuffer>
#include <QPainter>

#include <cstdint>

#include "ui/qt/imagens.h"

namespace spoolhub {
namespace {

constexpr int IndicesBotoes[] = {0, 1, 4, 5, 8, 9};
constexpr int LadosIcone[] = {16, 32, 48, 256};
constexpr uint32_t MascaraVermelho = 0x00ff0000, MascaraVerde = 0x0000ff00,
                   MascaraAzul = 0x000000ff, MascaraAlfa = 0xff000000;
constexpr int TamanhoCabecalhoArquivo = 14, TamanhoCabecalhoV5 = 124;

void Acrescentar16(QByteArray& ADados, uint16_t AValor) {
  ADados.append(static_cast<char>(AValor & 0xff));
  ADados.append(static_cast<char>(AValor >> 8));
}
void Acrescentar32(QByteArray& ADados, uint32_t AValor) {
  Acrescentar16(ADados, static_cast<uint16_t>(AValor & 0xffff));
  Acrescentar16(ADados, static_cast<uint16_t>(AValor >> 16));
}
uint32_t Ler32(const QByteArray& ADados, qsizetype APos) {
  uint32_t valor = 0;
  for (int i = 3; i >= 0; --i) valor = (valor << 8) | static_cast<uint8_t>(ADados[APos + i]);
  return valor;
}
uint16_t Ler16(const QByteArray& ADados, qsizetype APos) {
  return static_cast<uint16_t>(static_cast<uint8_t>(ADados[APos]) |
                               (static_cast<uint8_t>(ADados[APos + 1]) << 8));
}

// The logo centred on a square of ALado pixels, scaled down when larger.
QImage IconeEmTamanho(const QImage& ALogo, int ALado) {
  QImage img(ALado, ALado, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage escalada = ALogo.width() > ALado ? ALogo.scaled(ALado, ALado, Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation)
                                                : ALogo;
  p.drawImage((ALado - escalada.width()) / 2, (ALado - escalada.height()) / 2, escalada);
  return img;
}

}  // namespace

std::vector<TArquivoImagem> BitmapsWin32() {
  std::vector<TArquivoImagem> arquivos{{QStringLiteral("logo.bmp"), DesenharLogo()}};
  for (int indice : IndicesBotoes) {
    arquivos.push_back({QStringLiteral("botao-%1.bmp").arg(indice), DesenharImagemBotao(indice)});
  }
  return arquivos;
}

QString NomeIconeWin32(bool AAtencao) {
  return AAtencao ? QStringLiteral("atencao.ico") : QStringLiteral("spoolhub.ico");
}

std::vector<QImage> ImagensIconeWin32(bool AAtencao) {
  const QImage logo = AAtencao ? DesenharLogoAtencao() : DesenharLogo();
  std::vector<QImage> imagens;
  for (int lado : LadosIcone) imagens.push_back(IconeEmTamanho(logo, lado));
  return imagens;
}

QByteArray CodificarBmp(const QImage& AImagem) {
  const QImage img = AImagem.convertToFormat(QImage::Format_ARGB32);
  const uint32_t tamanhoPixels = static_cast<uint32_t>(img.width()) * img.height() * 4;
  QByteArray dados;
  dados.append("BM");
  Acrescentar32(dados, TamanhoCabecalhoArquivo + TamanhoCabecalhoV5 + tamanhoPixels);
  Acrescentar32(dados, 0);
  Acrescentar32(dados, TamanhoCabecalhoArquivo + TamanhoCabecalhoV5);
  Acrescentar32(dados, TamanhoCabecalhoV5);
  Acrescentar32(dados, static_cast<uint32_t>(img.width()));
  Acrescentar32(dados, static_cast<uint32_t>(img.height()));  // positive: bottom-up
  Acrescentar16(dados, 1);                                    // planes
  Acrescentar16(dados, 32);
  Acrescentar32(dados, 3);  // BI_BITFIELDS
  Acrescentar32(dados, tamanhoPixels);
  Acrescentar32(dados, 3780);  // 96 DPI in pixels per metre
  Acrescentar32(dados, 3780);
  Acrescentar32(dados, 0);  // no palette
  Acrescentar32(dados, 0);
  for (uint32_t mascara : {MascaraVermelho, MascaraVerde, MascaraAzul, MascaraAlfa}) {
    Acrescentar32(dados, mascara);
  }
  Acrescentar32(dados, 0x73524742);                     // LCS_sRGB
  dados.append(QByteArray(36 + 12, '\0'));              // end points and gamma, unused with sRGB
  Acrescentar32(dados, 4);                              // LCS_GM_IMAGES
  for (int i = 0; i < 3; ++i) Acrescentar32(dados, 0);  // no profile; reserved
  for (int y = img.height() - 1; y >= 0; --y) {
    const auto* linha = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) Acrescentar32(dados, linha[x]);
  }
  return dados;
}

QByteArray CodificarIco(const std::vector<QImage>& AImagens) {
  std::vector<QByteArray> pngs;
  for (const QImage& img : AImagens) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG")) return {};
    pngs.push_back(png);
  }
  QByteArray ico;
  Acrescentar16(ico, 0);  // reserved
  Acrescentar16(ico, 1);  // icon
  Acrescentar16(ico, static_cast<uint16_t>(pngs.size()));
  uint32_t deslocamento = 6 + 16 * static_cast<uint32_t>(pngs.size());
  for (size_t i = 0; i < pngs.size(); ++i) {
    const int lado = AImagens[i].width();
    ico.append(static_cast<char>(lado >= 256 ? 0 : lado));  // 0 means 256
    ico.append(static_cast<char>(lado >= 256 ? 0 : AImagens[i].height()));
    ico.append(static_cast<char>(0));  // no palette
    ico.append(static_cast<char>(0));
    Acrescentar16(ico, 1);   // planes
    Acrescentar16(ico, 32);  // bits per pixel
    Acrescentar32(ico, static_cast<uint32_t>(pngs[i].size()));
    Acrescentar32(ico, deslocamento);
    deslocamento += static_cast<uint32_t>(pngs[i].size());
  }
  for (const QByteArray& png : pngs) ico.append(png);
  return ico;
}

std::vector<QImage> DecodificarIco(const QByteArray& ADados) {
  if (ADados.size() < 6 || Ler16(ADados, 0) != 0 || Ler16(ADados, 2) != 1) return {};
  const int quantas = Ler16(ADados, 4);
  if (ADados.size() < 6 + 16 * quantas) return {};
  std::vector<QImage> imagens;
  for (int i = 0; i < quantas; ++i) {
    const qsizetype entrada = 6 + 16 * i;
    const uint32_t tamanho = Ler32(ADados, entrada + 8), deslocamento = Ler32(ADados, entrada + 12);
    if (static_cast<qsizetype>(deslocamento) + tamanho > ADados.size()) return {};
    QImage img = QImage::fromData(ADados.mid(deslocamento, tamanho), "PNG");
    if (img.isNull()) return {};
    imagens.push_back(img);
  }
  return imagens;
}

}  // namespace spoolhub
