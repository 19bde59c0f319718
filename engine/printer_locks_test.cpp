#include "engine/printer_locks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace spoolhub {
namespace {

TEST(ChaveImpressoraTest, NamesThatDifferOnlyInLetterCaseShareAKey) {
  // Even in a process whose environment names only the "C" locale.
  ::setenv("LC_ALL", "C", 1);
  struct TCaso {
    const char* A;
    const char* B;
  };
  for (const TCaso& caso :
       {TCaso{"Cozinha", "COZINHA"}, TCaso{"ção", "ÇÃO"},
        TCaso{"Impressão Térmica Bar", "IMPRESSÃO TÉRMICA BAR"}, TCaso{"épson-ß 1", "ÉPSON-ß 1"}}) {
    SCOPED_TRACE(caso.A);
    EXPECT_EQ(ChaveImpressora(caso.A), ChaveImpressora(caso.B));
    EXPECT_EQ(&ObterLockImpressora(caso.A), &ObterLockImpressora(caso.B));
  }
  EXPECT_EQ(ChaveImpressora("ção"), "ÇÃO");
}

TEST(ChaveImpressoraTest, DifferentNamesAndInvalidBytesKeepTheirIdentity) {
  EXPECT_NE(&ObterLockImpressora("Cozinha"), &ObterLockImpressora("Bar"));
  EXPECT_NE(ChaveImpressora("Cozinha"), ChaveImpressora("Cozinha "));
  // Bytes that are not UTF-8 pass through unchanged, next to cased letters.
  EXPECT_EQ(ChaveImpressora(std::string("a\xff\xc3z")), std::string("A\xff\xc3Z"));
  EXPECT_EQ(ChaveImpressora(""), "");
}

}  // namespace
}  // namespace spoolhub
