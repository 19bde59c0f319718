/*
 * Tests TIniReader and TIniWriter by what they return and write. Reader cases build a reader from
 * in-memory text, then check what ReadString, ReadInteger, ReadBool and ReadSections give and how
 * many notices Avisos holds. Writer cases check the exact text that writes, index-based edits and
 * EncodeValue produce, then read that text back through TIniReader to show it round-trips. The
 * file cases, some only on POSIX where links and modes exist, check that SaveToFile replaces the
 * target and keeps its mode. They also check that a failed save throws EIniFileException, leaves
 * no extra entry and changes nothing a link points to.
 */
#include "config/ini_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/base_test_support.h"

namespace spoolhub {
namespace {

// One lookup by section and key names; FName only labels a failure, and an FExpected of "<d>"
// means the key was not found.
struct TReadCase {
  const char* FName;
  const char* FFile;
  const char* FSection;
  const char* FKey;
  const char* FExpected;  // with default "<d>"
};

TEST(TIniReader, FollowsTheProfileFunctionsReadingRules) {
  // In "first section wins", L=3 sits only in the second [s], which a lookup by name never
  // reaches. In "key before any section", K belongs to no section. In "';' line is a key", ";K" is
  // a key of its own, so K still finds 2.
  const TReadCase cases[] = {
      {"plain", "[S]\nK=v\n", "S", "K", "v"},
      {"names ignore case", "[geral]\nnomeIMPRESSORA=v\n", "Geral", "NomeImpressora", "v"},
      {"blanks around names and value", "  [ S ]  \n\t K \t=  a b  \r\n", "S", "K", "a b"},
      {"first key wins", "[S]\nK=1\nk=2\n", "S", "K", "1"},
      {"first section wins", "[S]\nK=1\n[s]\nK=2\nL=3\n", "S", "L", "<d>"},
      {"missing section", "[S]\nK=v\n", "T", "K", "<d>"},
      {"missing key", "[S]\nK=v\n", "S", "L", "<d>"},
      {"empty value is not missing", "[S]\nK=\n", "S", "K", ""},
      {"line without '='", "[S]\nK\n", "S", "K", "<d>"},
      {"key before any section", "K=v\n[S]\n", "S", "K", "<d>"},
      {"double quotes removed", "[S]\nK=\" a=b \"\n", "S", "K", " a=b "},
      {"single quotes removed", "[S]\nK='x'\n", "S", "K", "x"},
      {"only one pair removed", "[S]\nK=\"\"x\"\"\n", "S", "K", "\"x\""},
      {"unmatched quotes kept", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
      {"lone quote kept", "[S]\nK=\"\n", "S", "K", "\""},
      {"inner quotes kept", "[S]\nK=a\"b\"c\n", "S", "K", "a\"b\"c"},
      {"no inline comments", "[S]\nK=a ; b\n", "S", "K", "a ; b"},
      {"value split at first '='", "[S]\nK==x=y\n", "S", "K", "=x=y"},
      {"';' line is a key, not a comment", "[S]\n;K=1\nK=2\n", "S", "K", "2"},
      {"header ends at last ']'", "[a]b]\nK=v\n", "a]b", "K", "v"},
      {"'[' without ']' is a key line", "[S]\n[T\nK=v\n", "S", "K", "v"},
      {"CR-only line ends", "[S]\rK=v\rL=w\r", "S", "L", "w"},
      {"empty section name", "[]\nK=v\n", "", "K", "v"},
      {"ctrl-z trimmed", "[S]\nK=v\x1A\n", "S", "K", "v"},
  };
  for (const TReadCase& c : cases) {
    // Each case gets a fresh reader, so lookups and notices never mix between cases.
    const TIniReader ini{std::string_view(c.FFile)};
    EXPECT_EQ(ini.ReadString(c.FSection, c.FKey, "<d>"), c.FExpected) << c.FName;
  }
}

// Every header counts, repeated ones included, with blanks trimmed and case kept; " x " has no '='
// and adds nothing.
TEST(TIniReader, ListsSectionsInFileOrderWithRepeats) {
  const TIniReader ini("[B]\n[a]\n x \n[B]\n[ C ]\n");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"B", "a", "B", "C"}));
}

TEST(TIniReader, ReadsASectionByItsPlaceWithItsOwnKeys) {
  // Indexes follow file order: 0 is [S], 1 is [T], 2 is [s], 3 is the final empty [S], and 4 is
  // past the end and reads as missing.
  const TIniReader ini("[S]\nK=1\nk=x\nB=0\n[T]\nK=t\n[s]\nK=2\nB=1\n[S]\n");
  const struct {
    std::size_t FIndex;
    const char* FKey;
    const char* FExpected;  // with default "<d>"
  } cases[] = {
      // The first key of a section wins; key names ignore case.
      {0, "K", "1"},
      {1, "k", "t"},
      // A repeated name: its own values, not the first section's.
      {2, "K", "2"},
      {2, "b", "1"},
      // An empty repeat has no keys of its own; past the end there is nothing.
      {3, "K", "<d>"},
      {4, "K", "<d>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadString(c.FIndex, c.FKey, "<d>"), c.FExpected) << c.FIndex << " " << c.FKey;
  }
  // Index reads of numbers follow the same rules: "t" in section 1 is no integer, so the default 9
  // comes back.
  EXPECT_EQ(ini.ReadInteger(2, "K", 9), 2);
  EXPECT_EQ(ini.ReadInteger(1, "K", 9), 9);
  EXPECT_FALSE(ini.ReadBool(0, "B", true));
  EXPECT_TRUE(ini.ReadBool(2, "B", false));
  EXPECT_TRUE(ini.ReadBool(3, "B", true));
  // By name, the first section of the name still answers.
  EXPECT_EQ(ini.ReadString("s", "K", "<d>"), "1");
}

// Decimal as GetPrivateProfileIntW reads it, but the whole value or nothing;
// anything else is the default and one notice.
TEST(TIniReader, ReadsIntegersInDecimalAndBooleansAlsoAsWords) {
  const struct {
    const char* FValue;
    std::optional<int32_t> FExpected;  // none: the default, with a notice
  } cases[] = {
      {"10", 10},
      {"-5", -5},
      {"+7", 7},
      {"\"42\"", 42},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"0x10", {}},
      {"0X1f", {}},
      {"$10", {}},
      {"abc", {}},
      {"", {}},
      {"12abc", {}},
      {"2140O", {}},
      {"1 2", {}},
      {"\" 1\"", {}},
      {"2147483648", {}},
      {"99999999999", {}},
      {"-", {}},
      {"1.5", {}},
      {"true", {}},
  };
  // A fresh reader per value makes Avisos count only that value. "2140O" ends in the letter O, and
  // in "\" 1\"" the blank stays once the quotes are removed, so both fail. "2147483648" is one
  // past the int32 maximum.
  for (const auto& c : cases) {
    const TIniReader ini("[S]\nK=" + std::string(c.FValue) + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", -99), c.FExpected.value_or(-99)) << c.FValue;
    EXPECT_EQ(ini.Avisos().size(), c.FExpected ? 0u : 1u) << c.FValue;
  }

  // Any decimal integer is true unless zero, and true/false are words in any case; "0x0" and other
  // words fall back.
  const struct {
    const char* FValue;
    std::optional<bool> FExpected;
  } flags[] = {
      {"2", true},      {"0", false}, {"-1", true}, {"true", true}, {"FALSE", false},
      {"False", false}, {"0x0", {}},  {"yes", {}},  {"sim", {}},    {"", {}},
  };
  for (const auto& c : flags) {
    // Both defaults are tried so that a fallback is told apart from a value actually read.
    for (const bool padrao : {false, true}) {
      const TIniReader ini("[S]\nK=" + std::string(c.FValue) + "\n");
      EXPECT_EQ(ini.ReadBool("S", "K", padrao), c.FExpected.value_or(padrao)) << c.FValue;
      EXPECT_EQ(ini.Avisos().size(), c.FExpected ? 0u : 1u) << c.FValue;
    }
  }

  // Missing is no fault; the same unreadable value read twice says so once.
  const TIniReader ini("[S]\nK=x\nL\n");
  // A missing section, a missing key and a line without '=' are misses with no notice. K=x fails,
  // and reading it again by index and lowercase key adds no second notice.
  EXPECT_TRUE(ini.ReadBool("S", "Falta", true));
  EXPECT_EQ(ini.ReadInteger("T", "K", 5), 5);
  EXPECT_EQ(ini.ReadInteger("S", "L", 5), 5);
  EXPECT_EQ(ini.Avisos().size(), 0u);
  EXPECT_EQ(ini.ReadInteger("S", "K", 5), 5);
  EXPECT_EQ(ini.ReadInteger(0, "k", 5), 5);
  EXPECT_EQ(ini.Avisos(),
            std::vector<std::string>{
                "Configuração, seção [S]: K=\"x\" não é um número inteiro em decimal - "
                "usado o valor padrão 5"});
}

TEST(TIniReader, AValueLongerThanTheLimitIsUnreadableNeverCut) {
  const std::string longo(2048, 'x');
  std::string cedilhas;  // 2047 characters of two UTF-8 bytes: within the limit
  for (int i = 0; i < 2047; ++i) cedilhas += "ç";
  // Q shows that quotes do not save a 2048-character value. C is not valid UTF-8, so it is read as
  // a Windows-1252 line whose 2047 bytes become 2047 characters. E's 2047 characters fit once its
  // quotes are removed.
  const TIniReader ini("[S]\nK=" + longo + "\nQ=\"" + longo + "\"\nC=" + std::string(2047, '\xE7') +
                       "\nE=\"" + std::string(2047, 'e') + "\"\nP=" + std::string(2046, 'p') +
                       "\xF0\x9F\x96\xA8\n");
  // Read reports the state itself; ReadString then gives the default instead of cutting the value.
  EXPECT_EQ(ini.Read("S", "K").Estado, TIniReader::TValor::TEstado::Longo);
  EXPECT_EQ(ini.ReadString("S", "K", "<d>"), "<d>");
  EXPECT_EQ(ini.ReadString("S", "Q", "<d>"), "<d>");
  EXPECT_EQ(ini.ReadString("S", "C", "<d>"), cedilhas);  // Windows-1252 line
  EXPECT_EQ(ini.ReadString("S", "E", "<d>"), std::string(2047, 'e'));
  // A character outside the BMP takes two UTF-16 units: 2048 in all.
  EXPECT_EQ(ini.ReadString("S", "P", "<d>"), "<d>");
  // One notice each for K, Q and P; K is read twice but counted once.
  EXPECT_EQ(ini.Avisos().size(), 3u);
}

TEST(TIniWriter, EncodesValuesSoTheyReadBackOrCannotBreakTheFile) {
  const struct {
    const char* FValue;
    const char* FWritten;
    const char* FReadBack;
  } cases[] = {
      {"HP LaserJet", "HP LaserJet", "HP LaserJet"},
      {"", "", ""},
      {" leading", "\" leading\"", " leading"},
      {"trailing\t", "\"trailing\t\"", "trailing\t"},
      {"\"quoted\"", "\"\"quoted\"\"", "\"quoted\""},
      {"'single'", "\"'single'\"", "'single'"},
      {"\"", "\"\"\"", "\""},
      {"a\"b", "a\"b", "a\"b"},
      {"\u00A0nbsp", "\"\u00A0nbsp\"", "\u00A0nbsp"},
      {"a=b;c[d]", "a=b;c[d]", "a=b;c[d]"},
      {"\\\\server\\fila", "\\\\server\\fila", "\\\\server\\fila"},
      {"um\r\ndois\nrês\rquatro", "um dois rês quatro", "um dois rês quatro"},
      {"fim\n", "\"fim \"", "fim "},
      {"x\n[Geral]\nIniciarServicos=1", "x [Geral] IniciarServicos=1",
       "x [Geral] IniciarServicos=1"},
  };
  // Each value is checked as encoded text and through a write and read-back. The file must still
  // have one section, so no value can add a header. Values with a blank at either end, a leading
  // quote or a leading single quote are wrapped in double quotes. Line breaks become single
  // spaces, a CR LF pair counting as one.
  for (const auto& c : cases) {
    EXPECT_EQ(TIniWriter::EncodeValue(c.FValue), c.FWritten) << c.FValue;
    TIniWriter writer;
    writer.WriteString("S", "K", c.FValue);
    const TIniReader reader(writer.Text());
    EXPECT_EQ(reader.ReadString("S", "K", "<d>"), c.FReadBack) << c.FValue;
    EXPECT_EQ(reader.ReadSections().size(), 1u) << c.FValue;
  }
  // A NUL byte is dropped, not replaced.
  EXPECT_EQ(TIniWriter::EncodeValue(std::string("a\0b", 3)), "ab");
}

TEST(TIniWriter, WritesSectionsInOrderAndReplacesRepeatedKeys) {
  TIniWriter writer;
  writer.WriteBool("Geral", "A", true);
  writer.WriteInteger("Impressora_0", "Porta", -1);
  writer.WriteString("geral", "a", "x");
  writer.WriteString("Geral", "B", "y");
  // A write by name ignores case and replaces the key on its line, keeping the first spelling of
  // section and key. Sections are parted by a blank line.
  EXPECT_EQ(writer.Text(), "[Geral]\nA=x\nB=y\n\n[Impressora_0]\nPorta=-1\n");
}

TEST(TIniWriter, EditsAnExistingFileWhereItsLinesStand) {
  const struct {
    const char* FName;
    const char* FOriginal;
    std::function<void(TIniWriter&)> FEdit;
    const char* FExpected;
  } cases[] = {
      {"a value replaced on its line, comments and spelling kept",
       "; topo\n[S]\n; sobre K\n  k = 1 \nL=2\n",
       [](TIniWriter& w) { w.WriteString("s", "K", "5"); }, "; topo\n[S]\n; sobre K\nk=5\nL=2\n"},
      {"the line readers find first, even without '='", "[S]\nK\nK=1\n",
       [](TIniWriter& w) { w.WriteString("S", "K", "5"); }, "[S]\nK=5\nK=1\n"},
      {"a new key after the last key, not after a closing comment", "[S]\nA=1\n; T:\n\n[T]\n",
       [](TIniWriter& w) { w.WriteString("S", "B", "2"); }, "[S]\nA=1\nB=2\n; T:\n\n[T]\n"},
      {"a new key in a section of comments only", "[S]\n; nada\n",
       [](TIniWriter& w) { w.WriteString("S", "B", "2"); }, "[S]\nB=2\n; nada\n"},
      {"a new section after a blank line", "[S]\nA=1",
       [](TIniWriter& w) { w.WriteString("T", "K", "v"); }, "[S]\nA=1\n\n[T]\nK=v\n"},
      {"CR LF lines come back as lines", "[S]\r\nA=1\r\n\r\n",
       [](TIniWriter& w) { w.WriteString("S", "A", "2"); }, "[S]\nA=2\n\n"},
      {"renamed, removed and added by place", "[X_1]\nA=1\n; fica\n[X_1]\nA=2\n[Y]\n",
       [](TIniWriter& w) {
         // Indexes keep the places sections had when loaded: after section 0 goes with its
         // comment, the second [X_1] is still index 1.
         w.RemoveSection(0);
         w.RenameSection(1, "X_0");
         // AddSection returns the new section's index, and the section is appended after a blank
         // line.
         w.WriteString(w.AddSection("X_1"), "A", "3");
         w.WriteString("X_1", "B", "4");  // by name: the new one, the removed one is gone
       },
       "[X_0]\nA=2\n[Y]\n\n[X_1]\nA=3\nB=4\n"},
      {"a header renamed to its own name keeps its spelling", "[ S ] ; c\n",
       [](TIniWriter& w) { w.RenameSection(0, "S"); }, "[ S ] ; c\n"},
  };
  // Replacing a value rewrites the line as key=value with the file's spelling of the key and no
  // blanks. CR LF lines come back with LF endings, and a last line without an ending gets one.
  for (const auto& c : cases) {
    TIniWriter writer{std::string_view(c.FOriginal)};
    c.FEdit(writer);
    EXPECT_EQ(writer.Text(), c.FExpected) << c.FName;
  }
  // A removed index stays out of range for later writes and renames, as does an index past the
  // last section.
  TIniWriter writer{std::string_view("[S]\n")};
  writer.RemoveSection(0);
  EXPECT_THROW(writer.WriteString(std::size_t{0}, "K", "v"), std::out_of_range);
  EXPECT_THROW(writer.RenameSection(1, "T"), std::out_of_range);
}

TEST(TIniWriter, RefusesNamesThatWouldChangeTheFileStructure) {
  TIniWriter writer;
  // A refused name changes nothing. A section may not be empty, start with a blank, hold ']' or a
  // line break. A key may not be empty, end with a blank, hold '=' or be a bracketed header.
  for (const char* section : {"", " S", "a]b", "a\nb"}) {
    EXPECT_THROW(writer.WriteString(section, "K", "v"), std::invalid_argument) << section;
  }
  for (const char* key : {"", "K ", "a=b", "[K]", "a\rb"}) {
    EXPECT_THROW(writer.WriteString("S", key, "v"), std::invalid_argument) << key;
  }
  EXPECT_EQ(writer.Text(), "");
}

#ifndef _WIN32
// File modes are POSIX's.
TEST(TIniWriter, SaveReplacesTheFileAndKeepsItsPermissions) {
  teste::TPastaTemporaria folder;
  const std::string path = folder.Caminho("a.ini");
  std::ofstream(path) << "old";
  // With mode 0600 set beforehand, the check after saving shows the mode was carried to the
  // replacement.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

  TIniWriter writer;
  writer.WriteString("S", "K", "v");
  writer.SaveToFile(path);

  EXPECT_EQ(teste::LerArquivo(path), "[S]\nK=v\n");
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Only the target remains: no temporary file is left beside it.
  EXPECT_EQ(folder.Nomes(), std::vector<std::string>{"a.ini"});
}

#endif  // _WIN32

TEST(TIniWriter, FailedRenameRaisesAndLeavesNoTemporaryFile) {
  teste::TPastaTemporaria folder;
  // A folder in the file's place: the new file is written, but cannot be put in place.
  const std::string path = folder.Caminho("spoolhub.ini");
  std::filesystem::create_directory(path);
  // The file inside the folder must survive the failed save, as checked at the end.
  std::ofstream(folder.Caminho("spoolhub.ini/keep")) << "x";

  TIniWriter writer;
  writer.WriteString("S", "K", "v");
  try {
    writer.SaveToFile(path);
    FAIL() << "no exception";
  } catch (const EIniFileException& erro) {
    // The message is the fixed prefix followed by the path.
    EXPECT_STREQ(erro.what(), ("Unable to write to " + path).c_str());
  }
  EXPECT_EQ(folder.Nomes(), std::vector<std::string>{"spoolhub.ini"});
  EXPECT_EQ(teste::LerArquivo(folder.Caminho("spoolhub.ini/keep")), "x");
}

#ifndef _WIN32
TEST(TIniWriter, ALinkThatLoopsRaisesAndStaysALink) {
  teste::TPastaTemporaria folder;
  const std::string path = folder.Caminho("spoolhub.ini");
  // The two links point at each other, so the path never resolves to a file. The save must fail
  // and leave both links as they were.
  ASSERT_EQ(::symlink("other.ini", path.c_str()), 0);
  ASSERT_EQ(::symlink("spoolhub.ini", folder.Caminho("other.ini").c_str()), 0);

  TIniWriter writer;
  writer.WriteString("S", "K", "v");
  EXPECT_THROW(writer.SaveToFile(path), EIniFileException);
  EXPECT_EQ(std::filesystem::read_symlink(path), "other.ini");
  EXPECT_EQ(folder.Nomes(), (std::vector<std::string>{"other.ini", "spoolhub.ini"}));
}

// The window shows what Salvar raises: the refusal must keep its reason.
TEST(TIniWriter, ALinkInAFolderOthersMayWriteIsRefusedWithTheReason) {
  teste::TPastaTemporaria folder;
  const std::string shared = folder.Caminho("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  // Mode 1777 makes the folder writable by everyone, with the sticky bit set.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  teste::GravarArquivo(folder.Caminho("private.txt"), "x");
  const std::string path = shared + "/spoolhub.ini";
  ASSERT_EQ(::symlink(folder.Caminho("private.txt").c_str(), path.c_str()), 0);

  TIniWriter writer;
  writer.WriteString("S", "K", "v");
  try {
    writer.SaveToFile(path);
    FAIL() << "saved through the link";
  } catch (const EIniFileException& erro) {
    // The message keeps the path and then, after a colon, the refusal's own reason.
    EXPECT_TRUE(std::string(erro.what())
                    .starts_with("Unable to write to " + path +
                                 ": gravação recusada: o link simbólico " + path +
                                 " pode ter sido criado"))
        << erro.what();
  }
  // The file the link points to is left as it was.
  EXPECT_EQ(teste::LerArquivo(folder.Caminho("private.txt")), "x");
}
#endif  // _WIN32

}  // namespace
}  // namespace spoolhub
