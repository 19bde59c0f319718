#include "service/log_priority.h"

#include "engine/mensagens.h"

namespace spoolhub {

namespace {

// What follows "[Porta N] ", or AMsg when it has no such prefix.
std::string_view SemPrefixoPorta(std::string_view AMsg) {
  constexpr std::string_view kInicio = "[Porta ";
  if (!AMsg.starts_with(kInicio)) return AMsg;
  const size_t fim = AMsg.find("] ", kInicio.size());
  return fim == std::string_view::npos ? AMsg : AMsg.substr(fim + 2);
}

}  // namespace

TPrioridade PrioridadeMensagem(std::string_view AMsg) {
  const std::string_view msg = SemPrefixoPorta(AMsg);
  // The engine's failures all begin with "Erro" (mensagens.h), whatever
  // follows: " ao", " no", ":".
  if (msg.starts_with("Erro") || msg.starts_with(mensagens::PortaInvalida) ||
      msg.starts_with("NomeImpressora inválido:"))
    return TPrioridade::Erro;
  // The spooler being waited for: jobs are held, not yet lost.
  if (msg.starts_with("Aviso:") || msg.starts_with("Spooler indisponível - aguardando"))
    return TPrioridade::Aviso;
  // A slow sender's job dropped to make room; a queue waited for.
  if (msg.starts_with("Conexão lenta de ") ||
      (msg.starts_with("A fila ") &&
       msg.find(" não está aceitando trabalhos") != std::string_view::npos))
    return TPrioridade::Aviso;
  // "Porta N configurada mais de uma vez: ..."
  if (msg.starts_with("Porta ") &&
      msg.find(" configurada mais de uma vez") != std::string_view::npos)
    return TPrioridade::Aviso;
  // "N conexão(ões) interrompida(s): ...": jobs lost at the end.
  if (!msg.empty() && msg[0] >= '1' && msg[0] <= '9' &&
      msg.find(" conexão(ões) interrompida(s): ") != std::string_view::npos)
    return TPrioridade::Aviso;
  return TPrioridade::Info;
}

}  // namespace spoolhub
