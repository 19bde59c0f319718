#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_folder.h"

namespace spoolhub::teste {

/// A fresh folder of the test's own, removed with everything in it.
class TPastaTemporaria {
 public:
  const std::string& Caminho() const { return FPasta.Path(); }

 private:
  TTestFolder FPasta;
};

/// Sets or unsets an environment variable for one scope (tests only; the
/// test's threads must not read the environment meanwhile).
class TVariavelAmbiente {
 public:
  TVariavelAmbiente(std::string ANome, const char* AValor);
  TVariavelAmbiente(const TVariavelAmbiente&) = delete;
  TVariavelAmbiente& operator=(const TVariavelAmbiente&) = delete;
  ~TVariavelAmbiente();

 private:
  std::string FNome;
  bool FHavia;
  std::string FAntigo;
};

void GravarArquivo(const std::string& ACaminho, const std::string& ATexto, unsigned AModo = 0644);
std::string LerArquivo(const std::string& ACaminho);
bool Existe(const std::string& ACaminho);
std::vector<std::string> NomesNaPasta(const std::string& APasta);

/// Splits the NUL-terminated fields that `printf '%s\0'` wrote.
std::vector<std::string> SepararNul(const std::string& ATexto);

/// Waits, a bounded time, for a file to appear.
bool EsperarArquivo(const std::string& ACaminho,
                    std::chrono::milliseconds ALimite = std::chrono::seconds(20));

/// The keys of the [Desktop Entry] group of a .desktop file, values unescaped
/// by the string rules of the Desktop Entry format. Fails the test on any
/// malformed line or escape.
std::map<std::string, std::string> LerEntradaDesktop(const std::string& AArquivo);

/// The argument vector a desktop environment builds from an Exec= value that
/// the string rules have already unescaped: quoting rules of the Desktop Entry
/// format, reserved characters only inside quotes, %% for a literal percent and
/// no field codes. Throws std::runtime_error where the value breaks the rules.
std::vector<std::string> SepararExec(const std::string& AExec);

}  // namespace spoolhub::teste
