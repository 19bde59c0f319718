#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/spooler.h"

namespace spoolhub {

/// A spooler for tests and benchmarks: records every call, can fail at any
/// step, take fewer bytes than given, be slow, and keep or discard the data.
class TFakeSpooler final : public TSpooler {
 public:
  /// The step at which the spooler fails.
  enum class TPasso {
    Nenhum,
    Abrir,
    IniciarDocumento,
    IniciarPagina,
    Escrever,
    FinalizarDocumento
  };

  /// One call, as "Abrir", "IniciarDocumento", ... "Fechar", with the printer
  /// name it was made for.
  struct TChamada {
    std::string Impressora;
    std::string Operacao;
    std::chrono::steady_clock::time_point Quando;
    bool LockPreso = false;  // for "Fechar": the printer's lock was still held
  };

  /// One job that reached Escrever.
  struct TTrabalho {
    std::string Impressora;
    std::vector<unsigned char> Dados;  // empty unless GuardarDados
    uint64_t Tamanho = 0;
  };

  // Settings: set before use, while no job runs.
  TPasso FalharEm = TPasso::Nenhum;
  int CodigoErroAbrir = 1030;
  uint64_t MaximoPorEscrita = UINT64_MAX;  // bytes reported as taken, at most
  std::chrono::milliseconds Atraso{0};     // spent inside Escrever
  bool GuardarDados = true;
  bool RegistrarChamadas = true;
  std::vector<std::string> ListaImpressoras;

  std::unique_ptr<TImpressoraSpooler> Abrir(const std::string& ANome, int& ACodigoErro) override;
  std::vector<std::string> Impressoras() override { return ListaImpressoras; }

  std::vector<TChamada> Chamadas() const;
  std::vector<TTrabalho> Trabalhos() const;
  /// Only the operation names of Chamadas, in order.
  std::vector<std::string> Operacoes() const;
  uint64_t TotalTrabalhos() const;
  /// Forgets the calls and jobs recorded so far.
  void Limpar();

 private:
  friend class TImpressoraFake;
  void Registrar(const std::string& AImpressora, const std::string& AOperacao,
                 bool ALockPreso = false);
  void GuardarTrabalho(TTrabalho ATrabalho);

  mutable std::mutex FMutex;
  std::vector<TChamada> FChamadas;
  std::vector<TTrabalho> FTrabalhos;
  uint64_t FTotalTrabalhos = 0;
};

}  // namespace spoolhub
