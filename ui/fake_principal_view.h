#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/principal_view.h"

namespace spoolhub {

/// An IPrincipalView in memory, for the window layer's tests: it keeps what
/// the form sets and records the questions and messages it shows. Questions
/// take their answers from Answers, in order, then from Answer.
class TFakePrincipalView : public IPrincipalView {
 public:
  TfrmPrincipal* Form = nullptr;
  std::vector<std::string> Log;
  std::vector<TNivel> LogLevels;  // the level of each line of Log
  std::vector<TLinhaLista> Rows;
  int Selected = -1;
  std::vector<std::string> Printers;
  int PrinterIndex = -1;
  std::map<TControle, std::string> Texts;
  std::map<TControle, bool> Enabled;
  std::map<TControle, bool> Checked;
  TControle Focused = TControle::edtPorta;
  std::vector<std::string> Messages;
  std::vector<std::string> Errors;
  std::vector<std::pair<std::string, std::string>> Questions;
  bool Answer = false;
  std::deque<bool> Answers;
  /// Runs while a question is open, before it is answered: where a modal box
  /// would serve hand-overs from workers.
  std::function<void()> WhileAsking;
  /// Runs as the list's rows are set, before they are: a step that may fail.
  std::function<void()> WhileShowingRows;
  std::string Caption = "Spoolhub - Servidor de Impressão";
  bool Visible = false;
  bool Minimized = false;
  bool TrayAvailable = true;
  std::string TrayTip;
  bool TrayVisible = false;
  TIconeBandeja TrayIcon = TIconeBandeja::Normal;
  struct TNotice {
    std::string Title;
    std::string Text;
    bool Warning = false;
  };
  std::vector<TNotice> Notices;
  int QuitRequests = 0;
  int StatusUpdates = 0;
  int LogAppends = 0;  // calls of AcrescentarLinhasLog

  void Conectar(TfrmPrincipal* AForm) override { Form = AForm; }
  void AcrescentarLinhasLog(const std::vector<TLinhaLog>& ALinhas) override {
    for (const TLinhaLog& linha : ALinhas) {
      Log.push_back(linha.Texto);
      LogLevels.push_back(linha.Nivel);
    }
    ++LogAppends;
  }
  void RemoverPrimeirasLinhasLog(int AQuantidade) override {
    Log.erase(Log.begin(), Log.begin() + AQuantidade);
    LogLevels.erase(LogLevels.begin(), LogLevels.begin() + AQuantidade);
  }
  void DefinirLinhas(const std::vector<TLinhaLista>& ALinhas) override {
    if (WhileShowingRows) WhileShowingRows();
    Rows = ALinhas;
    Selected = -1;
  }
  std::vector<TLinhaLista> Linhas() const { return Rows; }
  void DefinirStatusLinha(int AIndice, const std::string& AStatus) override {
    Rows.at(static_cast<size_t>(AIndice)).Status = AStatus;
    ++StatusUpdates;
  }
  int LinhaSelecionada() const override { return Selected; }
  void SelecionarLinha(int AIndice) { Selected = AIndice; }
  /// Selects row AIndice (-1: none) as a user's click does: the form hears of it.
  void Selecionar(int AIndice);
  void DefinirImpressoras(const std::vector<std::string>& AEntradas, int ASelecionada) override {
    Printers = AEntradas;
    PrinterIndex = ASelecionada;
  }
  int ImpressoraSelecionada() const override { return PrinterIndex; }
  std::string TextoImpressora() const override {
    return PrinterIndex < 0 ? std::string() : Printers[PrinterIndex];
  }
  std::string Texto(TControle ACampo) const override {
    auto it = Texts.find(ACampo);
    return it == Texts.end() ? std::string() : it->second;
  }
  void DefinirTexto(TControle ACampo, const std::string& ATexto) override {
    Texts[ACampo] = ATexto;
  }
  bool Habilitado(TControle ABotao) const {
    auto it = Enabled.find(ABotao);
    return it == Enabled.end() || it->second;
  }
  void Habilitar(TControle ABotao, bool AHabilitado) override { Enabled[ABotao] = AHabilitado; }
  bool Marcado(TControle ACheckBox) const override {
    auto it = Checked.find(ACheckBox);
    return it != Checked.end() && it->second;
  }
  void Marcar(TControle ACheckBox, bool AMarcado) override;
  void Focar(TControle AControle) override { Focused = AControle; }
  void MostrarMensagem(const std::string& ATexto) override { Messages.push_back(ATexto); }
  void MostrarErro(const std::string& ATexto) override { Errors.push_back(ATexto); }
  bool Perguntar(const std::string& ATexto, const std::string& ATitulo) override;
  void DefinirTitulo(const std::string& ATitulo) override { Caption = ATitulo; }
  std::string Titulo() const { return Caption; }
  void MostrarJanela() override {
    Visible = true;
    Minimized = false;
  }
  void EsconderJanela() override { Visible = false; }
  void MinimizarJanela() override { Minimized = true; }
  bool JanelaVisivel() const { return Visible; }
  bool BandejaDisponivel() const override { return TrayAvailable; }
  void DefinirDicaBandeja(const std::string& ADica) override { TrayTip = ADica; }
  void MostrarBandeja(bool AVisivel) override { TrayVisible = AVisivel; }
  void DefinirIconeBandeja(TIconeBandeja AIcone) override { TrayIcon = AIcone; }
  void NotificarBandeja(const std::string& ATitulo, const std::string& ATexto,
                        bool AAviso) override {
    Notices.push_back({ATitulo, ATexto, AAviso});
  }
  void EncerrarAplicacao() override { ++QuitRequests; }
};

}  // namespace spoolhub
