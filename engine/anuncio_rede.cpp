#include "engine/anuncio_rede.h"

#include "engine/anuncio_rede_mensageiro.h"

#include <system_error>

namespace spoolhub {

namespace {

std::string SemBrancosNasPontas(const std::string& ATexto) {
  const size_t inicio = ATexto.find_first_not_of(' ');
  if (inicio == std::string::npos) return {};
  return ATexto.substr(inicio, ATexto.find_last_not_of(' ') - inicio + 1);
}

// Control characters would end up inside a DNS label or a TXT string, where
// print dialogs show them raw.
std::string SemControles(std::string ATexto) {
  for (char& c : ATexto) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return ATexto;
}

// Cuts before AMaximo bytes, backing off over UTF-8 continuation bytes so that
// no character is split.
std::string CortarUtf8(std::string ATexto, size_t AMaximo) {
  if (ATexto.size() <= AMaximo) return ATexto;
  size_t corte = AMaximo;
  while (corte > 0 && (static_cast<unsigned char>(ATexto[corte]) & 0xC0) == 0x80) --corte;
  ATexto.resize(corte);
  return ATexto;
}

std::string Limpo(const std::string& ATexto) { return SemBrancosNasPontas(SemControles(ATexto)); }

}  // namespace

std::string NomeInstanciaAnuncio(int32_t APorta, const std::string& ANomeImpressora,
                                 const std::string& ADescricao) {
  std::string nome = Limpo(ADescricao);
  if (nome.empty()) nome = Limpo(ANomeImpressora);
  if (nome.empty()) nome = "Spoolhub " + std::to_string(APorta);
  return SemBrancosNasPontas(CortarUtf8(nome, MaxNomeInstancia));
}

std::vector<TItemTxt> RegistroTxtAnuncio(const std::string& ANomeImpressora,
                                         const std::string& ADescricao) {
  std::vector<TItemTxt> txt = {{"txtvers", "1"},
                               {"qtotal", "1"},
                               {"pdl", "application/octet-stream"},
                               {"ty", Limpo(ANomeImpressora)},
                               {"note", Limpo(ADescricao)}};
  for (TItemTxt& item : txt)
    item.Valor = CortarUtf8(item.Valor, MaxItemTxt - item.Chave.size() - 1);
  return txt;
}

std::string NomeCompletoInstancia(const std::string& ANome) {
  std::string nome;
  for (char c : ANome) {
    if (c == '.' || c == '\\') nome += '\\';
    nome += c;
  }
  return nome + "." + TipoServicoPdl + ".local";
}

TMensageiroAnuncio::TMensageiroAnuncio(TLogEvent AOnLog) : FOnLog(std::move(AOnLog)) {}

TMensageiroAnuncio::~TMensageiroAnuncio() {
  {
    std::lock_guard guarda(FMutex);
    Terminate();
  }
  FAviso.notify_all();
  WaitFor();
}

void TMensageiroAnuncio::Enviar(std::string AMsg) {
  std::lock_guard guarda(FMutex);
  if (Terminated()) return;
  FFila.push_back(std::move(AMsg));
  if (FIniciado) {
    FAviso.notify_one();
    return;
  }
  // Started under the lock, so the destructor, which takes it first, either
  // sees the thread or stops any later start.
  try {
    Start();
    FIniciado = true;
  } catch (const std::system_error&) {
    FFila.clear();  // no thread to carry it: the message is lost, not the program
  }
}

void TMensageiroAnuncio::Execute() {
  std::unique_lock guarda(FMutex);
  for (;;) {
    FAviso.wait(guarda, [this] { return !FFila.empty() || Terminated(); });
    if (FFila.empty()) return;
    std::string msg = std::move(FFila.front());
    FFila.pop_front();
    guarda.unlock();
    Synchronize([&] {
      if (FOnLog) FOnLog(msg);
    });
    guarda.lock();
  }
}

}  // namespace spoolhub
