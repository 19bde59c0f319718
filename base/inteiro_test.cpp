#include "base/inteiro.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace spoolhub {
namespace {

// One table for both readers: they differ only where a bare "x" opens the
// number, so every other row must read the same under both.
TEST(LerInteiro, ReadsTheSameSaveForTheBareXPrefix) {
  const std::optional<int32_t> nada;
  const struct TCaso {
    const char* Texto;
    std::optional<int32_t> SemXSozinho;
    std::optional<int32_t> ComXSozinho;
  } casos[] = {
      {"10", 10, 10},
      {"007", 7, 7},
      {"   42", 42, 42},
      {"+7", 7, 7},
      {"-5", -5, -5},
      {"2147483647", INT32_MAX, INT32_MAX},
      {"-2147483648", INT32_MIN, INT32_MIN},
      {"0x10", 16, 16},
      {"0X1f", 31, 31},
      {"$aB", 171, 171},
      {"-$10", -16, -16},
      {"$FFFFFFFF", -1, -1},
      {"-0xFFFFFFFF", 1, 1},
      {"x10", nada, 16},
      {"X1f", nada, 31},
      {"-x10", nada, -16},
      {" xFFFFFFFF", nada, -1},
      {"x", nada, nada},
      {"xx1", nada, nada},
      {"x-1", nada, nada},
      {"", nada, nada},
      {"   ", nada, nada},
      {"-", nada, nada},
      {"+-1", nada, nada},
      {"$", nada, nada},
      {"0x", nada, nada},
      {"0x-1", nada, nada},
      {"0x1g", nada, nada},
      {"12 ", nada, nada},
      {"\t12", nada, nada},
      {"1 2", nada, nada},
      {"1.5", nada, nada},
      {"12abc", nada, nada},
      {"ab", nada, nada},
      {"2147483648", nada, nada},
      {"-2147483649", nada, nada},
      {"99999999999999999999", nada, nada},
      {"$100000000", nada, nada},
  };
  for (const TCaso& caso : casos) {
    EXPECT_EQ(LerInteiro(caso.Texto, TPrefixoHex::SemXSozinho), caso.SemXSozinho) << caso.Texto;
    EXPECT_EQ(LerInteiro(caso.Texto, TPrefixoHex::ComXSozinho), caso.ComXSozinho) << caso.Texto;
  }
}

}  // namespace
}  // namespace spoolhub
