#include "shell/shell_test_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace spoolhub::teste {

bool Existe(const std::string& ACaminho) {
  struct stat info {};
  return ::lstat(ACaminho.c_str(), &info) == 0;
}

std::vector<std::string> SepararNul(const std::string& ATexto) {
  std::vector<std::string> campos;
  std::size_t inicio = 0;
  for (std::size_t fim; (fim = ATexto.find('\0', inicio)) != std::string::npos; inicio = fim + 1) {
    campos.push_back(ATexto.substr(inicio, fim - inicio));
  }
  EXPECT_EQ(inicio, ATexto.size()) << "unterminated field";
  return campos;
}

bool EsperarArquivo(const std::string& ACaminho, std::chrono::milliseconds ALimite) {
  const auto prazo = std::chrono::steady_clock::now() + ALimite;
  while (!Existe(ACaminho)) {
    if (std::chrono::steady_clock::now() > prazo) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

namespace {

std::string DesfazerEscapes(const std::string& AValor) {
  std::string r;
  for (std::size_t i = 0; i < AValor.size(); ++i) {
    if (AValor[i] != '\\') {
      r += AValor[i];
      continue;
    }
    if (++i == AValor.size()) throw std::runtime_error("trailing backslash");
    switch (AValor[i]) {
      case 's':
        r += ' ';
        break;
      case 'n':
        r += '\n';
        break;
      case 't':
        r += '\t';
        break;
      case 'r':
        r += '\r';
        break;
      case '\\':
        r += '\\';
        break;
      default:
        throw std::runtime_error(std::string("unknown escape \\") + AValor[i]);
    }
  }
  return r;
}

}  // namespace

std::map<std::string, std::string> LerEntradaDesktop(const std::string& AArquivo) {
  std::map<std::string, std::string> chaves;
  std::istringstream texto(LerArquivo(AArquivo));
  std::string linha;
  bool grupo = false;
  while (std::getline(texto, linha)) {
    if (linha.empty() || linha[0] == '#') continue;
    if (linha[0] == '[') {
      grupo = linha == "[Desktop Entry]";
      continue;
    }
    const auto igual = linha.find('=');
    if (igual == std::string::npos) {
      ADD_FAILURE() << "malformed line: " << linha;
      continue;
    }
    if (!grupo) continue;
    std::string chave = linha.substr(0, igual);
    std::string valor = linha.substr(igual + 1);
    while (!chave.empty() && chave.back() == ' ') chave.pop_back();
    valor.erase(0, valor.find_first_not_of(' ') == std::string::npos
                       ? valor.size()
                       : valor.find_first_not_of(' '));
    EXPECT_EQ(chaves.count(chave), 0u) << "repeated key " << chave;
    chaves[chave] = DesfazerEscapes(valor);
  }
  return chaves;
}

std::vector<std::string> SepararExec(const std::string& AExec) {
  static const std::string kReservados = " \t\n\"'\\><~|&;$*?#()`";
  std::vector<std::string> args;
  std::string atual;
  bool temArg = false;
  for (std::size_t i = 0; i < AExec.size(); ++i) {
    const char c = AExec[i];
    if (c == ' ') {
      if (temArg) args.push_back(atual);
      atual.clear();
      temArg = false;
    } else if (c == '"') {
      temArg = true;
      for (++i;; ++i) {
        if (i >= AExec.size()) throw std::runtime_error("unclosed quote");
        if (AExec[i] == '"') break;
        if (AExec[i] == '\\') {
          if (++i >= AExec.size() || std::string("\"`$\\").find(AExec[i]) == std::string::npos) {
            throw std::runtime_error("bad escape inside quotes");
          }
        } else if (AExec[i] == '`' || AExec[i] == '$') {
          throw std::runtime_error("unescaped ` or $ inside quotes");
        }
        if (AExec[i] == '%') {
          if (i + 1 >= AExec.size() || AExec[i + 1] != '%') throw std::runtime_error("field code");
          ++i;
        }
        atual += AExec[i];
      }
    } else if (kReservados.find(c) != std::string::npos) {
      throw std::runtime_error(std::string("reserved character outside quotes: ") + c);
    } else if (c == '%') {
      if (i + 1 >= AExec.size() || AExec[i + 1] != '%') throw std::runtime_error("field code");
      ++i;
      atual += '%';
      temArg = true;
    } else {
      atual += c;
      temArg = true;
    }
  }
  if (temArg) args.push_back(atual);
  return args;
}

}  // namespace spoolhub::teste
