// Test stand-in for netsh.exe: records the argument string it was given in
// netsh-chamada.<n>.txt beside itself (UTF-8, n counting from 0), holds while
// netsh.segurar exists until netsh.soltar appears (announcing itself with
// netsh.segurando), and exits with the number in netsh.status. Without that
// file it keeps firewall rules as netsh would, one line "<name>\t<argument
// string>" each in netsh-regras.txt: "add rule" adds one, "set rule" rewrites
// those of the name, "delete rule" removes them, "show rule" looks for them;
// the last three exit with 1 when there is none, as netsh does.
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/executable_path.h"
#include "base/texto_win32.h"

namespace {

std::wstring PastaPropria() { return spoolhub::Utf16(spoolhub::PastaExecutavel()) + L"\\"; }

bool Existe(const std::wstring& ACaminho) {
  return ::GetFileAttributesW(ACaminho.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What follows the program's own name on the command line, as the caller
// passed it.
std::wstring Argumentos() {
  const wchar_t* linha = ::GetCommandLineW();
  if (*linha == L'"') {
    ++linha;
    while (*linha != L'\0' && *linha != L'"') ++linha;
    if (*linha == L'"') ++linha;
  } else {
    while (*linha != L'\0' && *linha != L' ' && *linha != L'\t') ++linha;
  }
  while (*linha == L' ' || *linha == L'\t') ++linha;
  return linha;
}

// The rule's name in "... name="<name>" ...".
std::string NomeRegra(const std::string& AArgumentos) {
  const std::size_t inicio = AArgumentos.find("name=\"");
  if (inicio == std::string::npos) return {};
  const std::size_t fim = AArgumentos.find('"', inicio + 6);
  return AArgumentos.substr(inicio + 6, fim == std::string::npos ? fim : fim - inicio - 6);
}

// Keeps the rules; returns the exit status.
unsigned long Firewall(const std::wstring& APasta, const std::string& AArgumentos) {
  const std::wstring arquivo = APasta + L"netsh-regras.txt";
  std::vector<std::string> regras;
  {
    std::ifstream entrada(arquivo.c_str(), std::ios::binary);
    for (std::string linha; std::getline(entrada, linha);) regras.push_back(linha);
  }
  const std::string nome = NomeRegra(AArgumentos);
  const std::string prefixo = nome + "\t";
  auto comeca = [&AArgumentos](const char* AComando) {
    return AArgumentos.rfind(std::string("advfirewall firewall ") + AComando, 0) == 0;
  };
  std::vector<std::string> novas;
  bool achou = false;
  for (const std::string& regra : regras) {
    if (regra.rfind(prefixo, 0) != 0) {
      novas.push_back(regra);
      continue;
    }
    achou = true;
    if (comeca("set rule"))
      novas.push_back(prefixo + AArgumentos);
    else if (!comeca("delete rule"))
      novas.push_back(regra);
  }
  if (comeca("add rule")) novas.push_back(prefixo + AArgumentos);
  std::ofstream saida(arquivo.c_str(), std::ios::binary | std::ios::trunc);
  for (const std::string& regra : novas) saida << regra << '\n';
  if (comeca("add rule")) return 0;
  return achou ? 0 : 1;
}

}  // namespace

int main() {
  const std::wstring pasta = PastaPropria();
  int n = 0;
  while (Existe(pasta + L"netsh-chamada." + std::to_wstring(n) + L".txt")) ++n;
  std::ofstream((pasta + L"netsh-chamada." + std::to_wstring(n) + L".txt").c_str(),
                std::ios::binary)
      << spoolhub::Utf8(Argumentos());

  if (Existe(pasta + L"netsh.segurar")) {
    std::ofstream((pasta + L"netsh.segurando").c_str(), std::ios::binary).put('\n');
    for (int i = 0; i < 2000 && !Existe(pasta + L"netsh.soltar"); ++i) ::Sleep(10);
  }
  unsigned long codigo = 0;
  std::ifstream status((pasta + L"netsh.status").c_str());
  if (status)
    status >> codigo;
  else
    codigo = Firewall(pasta, spoolhub::Utf8(Argumentos()));
  ::ExitProcess(static_cast<UINT>(codigo));
}
