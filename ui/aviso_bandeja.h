#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/principal_view.h"

namespace spoolhub {

/// Decides what the tray icon shows about the watched printers: the
/// attention picture while any printer does not print or holds a job waiting
/// too long, and one desktop notification for each printer that starts to be
/// a problem and one when all of them print again.
class TAvisoBandeja final {
 public:
  explicit TAvisoBandeja(IPrincipalView& AView) : FView(AView) {}

  /// AProblemas: each printer that does not print now, with what is wrong in
  /// a few words (empty when every printer prints).
  void Atualizar(const std::map<std::string, std::string>& AProblemas);
  /// Forgets, without a notification, the printers no longer watched (their
  /// mappings stopped): only AVigiadas stay.
  void Manter(const std::vector<std::string>& AVigiadas);

 private:
  IPrincipalView& FView;
  std::map<std::string, std::string> FProblemas;
};

}  // namespace spoolhub
