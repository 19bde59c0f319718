// The announcer of Windows: the system's own DNS-SD responder through
// DnsServiceRegister (Windows 10 1809 and later). The functions are looked up
// when first needed, so that older systems (and Wine 8, which lacks them)
// still run the program, without the announcement.

#include <windows.h>
// windns.h needs the types of windows.h.
#include <windns.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/texto_win32.h"
#include "engine/anuncio_rede.h"
#include "engine/anuncio_rede_mensageiro.h"
#include "engine/mensagens.h"

namespace spoolhub {

namespace {

// DNS_REQUEST_PENDING, which MinGW's windns.h lacks: the call was accepted and
// its outcome comes through the completion callback.
constexpr DWORD kPedidoPendente = 9506;

struct TFuncoesDns {
  decltype(&DnsServiceConstructInstance) Construir = nullptr;
  decltype(&DnsServiceFreeInstance) Liberar = nullptr;
  decltype(&DnsServiceRegister) Registrar = nullptr;
  decltype(&DnsServiceDeRegister) Retirar = nullptr;
};

template <typename TFuncao>
TFuncao Procurar(HMODULE ADll, const char* ANome) {
  // Through void(*)() so that the compiler accepts the change of signature.
  return reinterpret_cast<TFuncao>(reinterpret_cast<void (*)()>(::GetProcAddress(ADll, ANome)));
}

// Null when this Windows has no DNS-SD registration. Only from System32, so
// that no dnsapi.dll planted beside the program is ever loaded.
const TFuncoesDns* FuncoesDns() {
  static const TFuncoesDns funcoes = [] {
    TFuncoesDns f;
    HMODULE dll = ::LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dll == nullptr) return f;
    f.Construir = Procurar<decltype(f.Construir)>(dll, "DnsServiceConstructInstance");
    f.Liberar = Procurar<decltype(f.Liberar)>(dll, "DnsServiceFreeInstance");
    f.Registrar = Procurar<decltype(f.Registrar)>(dll, "DnsServiceRegister");
    f.Retirar = Procurar<decltype(f.Retirar)>(dll, "DnsServiceDeRegister");
    if (!f.Construir || !f.Liberar || !f.Registrar || !f.Retirar) return TFuncoesDns{};
    return f;
  }();
  return funcoes.Registrar != nullptr ? &funcoes : nullptr;
}

// The completion callbacks come on the system's threads, also after the
// announcer is gone: this lock orders them against Retirar and the
// announcer's end.
std::mutex& MutexRegistros() {
  static std::mutex mutex;
  return mutex;
}

class TAnuncioRedeWin32;

// One registration. Freed by whoever sees its last pending call end once it
// is being withdrawn: Retirar itself, or the callback of the deregistration.
struct TRegistroDns {
  DNS_SERVICE_REGISTER_REQUEST Pedido{};
  PDNS_SERVICE_INSTANCE Instancia = nullptr;
  int32_t Porta = 0;
  std::string Nome;
  // Under MutexRegistros. Dono is null once it is being withdrawn.
  TAnuncioRedeWin32* Dono = nullptr;
  int Pendentes = 0;
};

void Apagar(TRegistroDns* ARegistro) {
  if (ARegistro->Instancia != nullptr) FuncoesDns()->Liberar(ARegistro->Instancia);
  delete ARegistro;
}

// The instance's own label out of its full DNS name: what the system really
// announced, which may differ from what was asked when the name was taken.
std::string RotuloInstancia(const wchar_t* ANomeCompleto, const std::string& APedido) {
  if (ANomeCompleto == nullptr) return APedido;
  const std::string completo = Utf8(ANomeCompleto);
  std::string rotulo;
  for (size_t i = 0; i < completo.size(); ++i) {
    if (completo[i] == '\\' && i + 1 < completo.size()) {
      rotulo += completo[++i];
    } else if (completo[i] == '.') {
      break;
    } else {
      rotulo += completo[i];
    }
  }
  return rotulo.empty() ? APedido : rotulo;
}

// A failed call of the DNS-SD functions, with the system's words for it.
TEventoLog ErroDns(DWORD ACodigo) {
  return mensagens::ErroAnuncio(std::to_string(ACodigo) +
                                mensagens::Detalhe(DescricaoErroWindows(ACodigo)));
}

std::wstring NomeHost() {
  wchar_t nome[256];
  DWORD tamanho = 256;
  if (!::GetComputerNameExW(ComputerNameDnsHostname, nome, &tamanho)) return L"spoolhub.local";
  return std::wstring(nome, tamanho) + L".local";
}

class TAnuncioRedeWin32 final : public TAnuncioRede {
 public:
  explicit TAnuncioRedeWin32(TLogEvent AOnLog)
      : FOnLog(AOnLog), FMensageiro(std::make_unique<TMensageiroAnuncio>(std::move(AOnLog))) {}

  ~TAnuncioRedeWin32() override {
    while (!FRegistros.empty()) Retirar(FRegistros.begin()->first);
    FMensageiro.reset();
  }

  void Anunciar(int32_t APorta, const std::string& ANomeImpressora, const std::string& ADescricao,
                const TAlcanceAnuncio& AAlcance) override {
    const TFuncoesDns* dns = FuncoesDns();
    if (dns == nullptr) {
      if (!FAvisou && FOnLog) {
        FOnLog(mensagens::AnuncioIndisponivel(
            "este Windows não oferece o registro DNS-SD (DnsServiceRegister, Windows 10 "
            "versão 1809 ou posterior)"));
      }
      FAvisou = true;
      return;
    }
    Retirar(APorta);
    const std::string nome = NomeInstanciaAnuncio(APorta, ANomeImpressora, ADescricao);
    const std::wstring completo = Utf16(NomeCompletoInstancia(nome));
    const std::wstring host = NomeHost();
    std::vector<std::wstring> chaves, valores;
    for (const TItemTxt& item : RegistroTxtAnuncio(ANomeImpressora, ADescricao)) {
      chaves.push_back(Utf16(item.Chave));
      valores.push_back(Utf16(item.Valor));
    }
    std::vector<PCWSTR> pChaves, pValores;
    for (size_t i = 0; i < chaves.size(); ++i) {
      pChaves.push_back(chaves[i].c_str());
      pValores.push_back(valores[i].c_str());
    }
    auto registro = std::make_unique<TRegistroDns>();
    registro->Porta = APorta;
    registro->Nome = nome;
    registro->Instancia =
        dns->Construir(completo.c_str(), host.c_str(), nullptr, nullptr, static_cast<WORD>(APorta),
                       0, 0, static_cast<DWORD>(pChaves.size()), pChaves.data(), pValores.data());
    if (registro->Instancia == nullptr) {
      if (FOnLog) FOnLog(NaPorta(APorta, mensagens::ErroAnuncio("sem memória")));
      return;
    }
    registro->Pedido.Version = DNS_QUERY_REQUEST_VERSION1;
    // DnsServiceRegister takes an interface, not a family.
    registro->Pedido.InterfaceIndex = AAlcance.Interface;  // 0: every interface
    registro->Pedido.pServiceInstance = registro->Instancia;
    registro->Pedido.pRegisterCompletionCallback = &TAnuncioRedeWin32::AoConcluir;
    registro->Pedido.pQueryContext = registro.get();
    {
      std::lock_guard guarda(MutexRegistros());
      registro->Dono = this;
      registro->Pendentes = 1;
    }
    const DWORD resultado = dns->Registrar(&registro->Pedido, nullptr);
    if (resultado != kPedidoPendente) {
      if (FOnLog) FOnLog(NaPorta(APorta, ErroDns(resultado)));
      Apagar(registro.release());
      return;
    }
    FRegistros[APorta] = registro.release();
  }

  void Retirar(int32_t APorta) override {
    auto it = FRegistros.find(APorta);
    if (it == FRegistros.end()) return;
    TRegistroDns* registro = it->second;
    FRegistros.erase(it);
    {
      std::lock_guard guarda(MutexRegistros());
      registro->Dono = nullptr;
      ++registro->Pendentes;
    }
    const DWORD resultado = FuncoesDns()->Retirar(&registro->Pedido, nullptr);
    if (resultado == kPedidoPendente) return;  // its callback frees it
    bool apagar;
    {
      std::lock_guard guarda(MutexRegistros());
      apagar = --registro->Pendentes == 0;
    }
    if (apagar) Apagar(registro);
  }

 private:
  static VOID WINAPI AoConcluir(DWORD AStatus, PVOID AContexto, PDNS_SERVICE_INSTANCE AInstancia) {
    auto* registro = static_cast<TRegistroDns*>(AContexto);
    const std::string nome =
        RotuloInstancia(AInstancia ? AInstancia->pszInstanceName : nullptr, registro->Nome);
    // The callback's copy is the caller's to free; the request's own goes with
    // the registration.
    if (AInstancia != nullptr && AInstancia != registro->Instancia)
      FuncoesDns()->Liberar(AInstancia);
    bool apagar;
    {
      std::lock_guard guarda(MutexRegistros());
      --registro->Pendentes;
      if (registro->Dono != nullptr) {
        registro->Dono->FMensageiro->Enviar(
            NaPorta(registro->Porta, AStatus != ERROR_SUCCESS ? ErroDns(AStatus)
                                     : nome == registro->Nome
                                         ? mensagens::AnunciadoNaRede(nome)
                                         : mensagens::NomeEmUsoNaRede(registro->Nome, nome)));
      }
      apagar = registro->Dono == nullptr && registro->Pendentes == 0;
    }
    if (apagar) Apagar(registro);
  }

  TLogEvent FOnLog;
  std::unique_ptr<TMensageiroAnuncio> FMensageiro;
  std::map<int32_t, TRegistroDns*> FRegistros;
  bool FAvisou = false;
};

}  // namespace

std::unique_ptr<TAnuncioRede> AnuncioRedeSistema(TLogEvent AOnLog) {
  return std::make_unique<TAnuncioRedeWin32>(std::move(AOnLog));
}

}  // namespace spoolhub
