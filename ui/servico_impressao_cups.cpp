#include "ui/servico_impressao.h"

namespace spoolhub {

const char NomeServicoImpressao[] = "CUPS";

}  // namespace spoolhub
