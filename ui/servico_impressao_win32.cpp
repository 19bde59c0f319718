#include "ui/servico_impressao.h"

namespace spoolhub {

const char NomeServicoImpressao[] = "Spooler de Impressão do Windows";

}  // namespace spoolhub
