#include "base/erro_sistema.h"

namespace spoolhub {

namespace {

class TCategoriaErroSistema final : public std::error_category {
 public:
  const char* name() const noexcept override { return "sistema"; }
  std::string message(int ACodigo) const override { return DescreverErroSistema(ACodigo); }
  std::error_condition default_error_condition(int ACodigo) const noexcept override {
    return std::system_category().default_error_condition(ACodigo);
  }
};

}  // namespace

const std::error_category& CategoriaErroSistema() {
  static const TCategoriaErroSistema categoria;
  return categoria;
}

void LancarErroSistema(int ACodigo, const std::string& AContexto) {
  throw std::system_error(ACodigo, CategoriaErroSistema(), AContexto);
}

}  // namespace spoolhub
