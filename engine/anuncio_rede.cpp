#include "engine/anuncio_rede.h"

#include "engine/anuncio_rede_mensageiro.h"

#include <string_view>
#include <system_error>

#include "base/utf8.h"

namespace spoolhub {

namespace {

std::string SemBrancosNasPontas(const std::string& ATexto) {
  const size_t inicio = ATexto.find_first_not_of(' ');
  if (inicio == std::string::npos) return {};
  return ATexto.substr(inicio, ATexto.find_last_not_of(' ') - inicio + 1);
}

// Unicode's format characters (category Cf): invisible, yet they change how
// a name shows (U+202E turns the rest of it around) or let two names that
// look alike differ.
bool CaractereFormato(char32_t ACodigo) {
  struct TFaixa {
    char32_t Inicio, Fim;
  };
  static constexpr TFaixa faixas[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  };
  for (const TFaixa& faixa : faixas)
    if (ACodigo >= faixa.Inicio && ACodigo <= faixa.Fim) return true;
  return false;
}

// Control characters and line breaks would end up inside a DNS label or a TXT
// string, where print dialogs show them raw: each becomes a space. Format
// characters, and bytes that are not UTF-8 (which no DNS-SD name may hold), go.
std::string SemControles(const std::string& ATexto) {
  std::string limpo;
  limpo.reserve(ATexto.size());
  std::string_view resto = ATexto;
  while (!resto.empty()) {
    char32_t codigo = 0;
    const size_t tamanho = SequenciaUtf8(resto, codigo);
    if (tamanho == 0) {
      resto.remove_prefix(1);
      continue;
    }
    const bool controle =
        codigo < 0x20 || (codigo >= 0x7F && codigo <= 0x9F) || codigo == 0x2028 || codigo == 0x2029;
    if (controle)
      limpo += ' ';
    else if (!CaractereFormato(codigo))
      limpo.append(resto.substr(0, tamanho));
    resto.remove_prefix(tamanho);
  }
  return limpo;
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

TAlcanceAnuncio AlcanceAnuncio(const std::string& AEnderecoEscuta,
                               const TInterfaceDoEndereco& AInterfaceDe) {
  const size_t inicio = AEnderecoEscuta.find_first_not_of(" \t");
  if (inicio == std::string::npos) return {};
  const auto lido =
      LerEnderecoIp(std::string_view(AEnderecoEscuta)
                        .substr(inicio, AEnderecoEscuta.find_last_not_of(" \t") - inicio + 1));
  if (!lido) return {.Anunciar = false};
  // The listener binds an IPv4-mapped address as the IPv4 one.
  const TEnderecoIp endereco = SemMapeamento(*lido);
  const auto familia =
      endereco.Ipv6 ? TAlcanceAnuncio::TFamilia::Ipv6 : TAlcanceAnuncio::TFamilia::Ipv4;
  if (endereco == TEnderecoIp{endereco.Ipv6, {}}) return {.Familia = familia};  // 0.0.0.0, ::
  static const TRedeIp loopback4 = *LerRedeIp("127.0.0.0/8");
  static const TRedeIp loopback6 = *LerRedeIp("::1");
  if (loopback4.Contem(endereco) || loopback6.Contem(endereco)) return {.Anunciar = false};
  const std::optional<uint32_t> interface = AInterfaceDe ? AInterfaceDe(endereco) : std::nullopt;
  if (!interface) return {.Anunciar = false};
  return {.Interface = *interface, .Familia = familia};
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

void TMensageiroAnuncio::Enviar(TEventoLog AEvento) {
  std::lock_guard guarda(FMutex);
  if (Terminated()) return;
  FFila.push_back(std::move(AEvento));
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
    const TEventoLog evento = std::move(FFila.front());
    FFila.pop_front();
    guarda.unlock();
    Synchronize([&] {
      if (FOnLog) FOnLog(evento);
    });
    guarda.lock();
  }
}

void TMensageiroAnuncio::Falhou(const std::string& ADescricao) noexcept {
  try {
    {
      // Nobody carries what comes later: it is no longer queued.
      std::lock_guard guarda(FMutex);
      Terminate();
      FFila.clear();
    }
    const TEventoLog evento = mensagens::ErroInesperadoAnuncio(ADescricao);
    Synchronize([&] {
      if (FOnLog) FOnLog(evento);
    });
  } catch (...) {
    // Nothing is left to tell it with.
  }
}

}  // namespace spoolhub
