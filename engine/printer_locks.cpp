#include "engine/printer_locks.h"

#include <locale>
#include <map>

namespace spoolhub {
namespace {

// Lone bytes of invalid UTF-8 travel through the upper-casing as these
// code points, which no locale maps, and come back unchanged.
constexpr char32_t BYTE_INVALIDO = 0xDC00;

std::u32string DecodificarUtf8(const std::string& ATexto) {
  std::u32string saida;
  saida.reserve(ATexto.size());
  size_t i = 0;
  while (i < ATexto.size()) {
    const auto b = static_cast<unsigned char>(ATexto[i]);
    int extras = b < 0x80           ? 0
                 : (b >> 5) == 0x6  ? 1
                 : (b >> 4) == 0xE  ? 2
                 : (b >> 3) == 0x1E ? 3
                                    : -1;
    char32_t c = extras == 0 ? b : extras == 1 ? (b & 0x1F) : extras == 2 ? (b & 0x0F) : (b & 0x07);
    bool valido = extras >= 0 && i + extras < ATexto.size();
    for (int k = 1; valido && k <= extras; ++k) {
      const auto cont = static_cast<unsigned char>(ATexto[i + k]);
      if ((cont & 0xC0) != 0x80) valido = false;
      c = (c << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode count as invalid.
    static constexpr char32_t minimo[] = {0, 0x80, 0x800, 0x10000};
    if (valido && (c < minimo[extras] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
      valido = false;
    if (!valido) {
      saida.push_back(BYTE_INVALIDO + b);
      ++i;
    } else {
      saida.push_back(c);
      i += extras + 1;
    }
  }
  return saida;
}

std::string CodificarUtf8(const std::u32string& ATexto) {
  std::string saida;
  saida.reserve(ATexto.size());
  for (char32_t c : ATexto) {
    if (c >= BYTE_INVALIDO + 0x80 && c <= BYTE_INVALIDO + 0xFF) {
      saida.push_back(static_cast<char>(c - BYTE_INVALIDO));
    } else if (c < 0x80) {
      saida.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      saida.push_back(static_cast<char>(0xC0 | (c >> 6)));
      saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      saida.push_back(static_cast<char>(0xE0 | (c >> 12)));
      saida.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      saida.push_back(static_cast<char>(0xF0 | (c >> 18)));
      saida.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      saida.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      saida.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return saida;
}

// True if the locale upper-cases letters beyond ASCII ("ç" to "Ç").
bool CaseiaAlemDoAscii(const std::locale& ALocale) {
  const auto& tipo = std::use_facet<std::ctype<wchar_t>>(ALocale);
  return tipo.toupper(L'\u00E7') == L'\u00C7';
}

// The user's locale as the environment names it, read once. The "C" locale
// (a process that never set one, or an environment without LANG) cases ASCII
// only, which would give "ção" and "ÇÃO" two locks: C.UTF-8 serves then.
const std::locale& LocaleUsuario() {
  static const std::locale* locale = [] {
    for (const char* nome : {"", "C.UTF-8", "C.utf8"}) {
      try {
        std::locale candidato(nome);
        if (CaseiaAlemDoAscii(candidato)) return new std::locale(candidato);
      } catch (const std::runtime_error&) {
        // Not installed here: try the next one.
      }
    }
    return new std::locale(std::locale::classic());
  }();
  return *locale;
}

/// The registry of printer locks. Never destroyed (see ObterLockImpressora).
struct TRegistroLocks {
  std::mutex LockRegistro;  // guards LocksImpressora; never held with a printer lock
  std::map<std::string, TCriticalSection> LocksImpressora;
};

TRegistroLocks& Registro() {
  static auto* registro = new TRegistroLocks;
  return *registro;
}

}  // namespace

void TCriticalSection::lock() {
  std::unique_lock guarda(FMutex);
  if (FAoPedir) FAoPedir();
  if (!FPreso) {
    FPreso = true;
    return;
  }
  TEspera espera;
  (FUltima ? FUltima->Proxima : FPrimeira) = &espera;
  FUltima = &espera;
  // unlock hands the lock over directly (FPreso stays true), so no thread
  // arriving later can slip in ahead of the one that waited.
  espera.Vez.wait(guarda, [&] { return espera.Chegou; });
}

void TCriticalSection::unlock() {
  std::lock_guard guarda(FMutex);
  TEspera* proxima = FPrimeira;
  if (!proxima) {
    FPreso = false;
    return;
  }
  FPrimeira = proxima->Proxima;
  if (!FPrimeira) FUltima = nullptr;
  proxima->Chegou = true;
  // Under FMutex: once it may see Chegou, the waiter may leave and take its
  // condition variable with it.
  proxima->Vez.notify_one();
}

bool TCriticalSection::try_lock() {
  std::lock_guard guarda(FMutex);
  if (FPreso) return false;
  if (FAoPedir) FAoPedir();
  FPreso = true;
  return true;
}

void TCriticalSection::AoPedir(std::function<void()> AAcao) {
  std::lock_guard guarda(FMutex);
  FAoPedir = std::move(AAcao);
}

std::string ChaveImpressora(const std::string& ANomeImpressora) {
  const auto& tipo = std::use_facet<std::ctype<wchar_t>>(LocaleUsuario());
  std::u32string texto = DecodificarUtf8(ANomeImpressora);
  for (char32_t& c : texto) {
    if (c >= BYTE_INVALIDO && c <= BYTE_INVALIDO + 0xFF) continue;
    c = static_cast<char32_t>(tipo.toupper(static_cast<wchar_t>(c)));
  }
  return CodificarUtf8(texto);
}

TCriticalSection& ObterLockImpressora(const std::string& ANomeImpressora) {
  auto& registro = Registro();
  std::lock_guard guarda(registro.LockRegistro);
  // std::map nodes never move, so the reference stays valid for good.
  return registro.LocksImpressora[ChaveImpressora(ANomeImpressora)];
}

}  // namespace spoolhub
