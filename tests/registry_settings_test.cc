/*
 * Checks the registry settings code. NormaliseKeyPath rewrites the first
 * "Software\Wow6432Node\Tarnwick", matched in any case, to "Software\Tarnwick" and returns how
 * many replacements it made. FindKeyPathPattern looks for that pattern within a given length. The
 * append mode is read from the hive into g_registrySettings.cachedAppendMode only while that field
 * is -1. ReadConnectorRoot copies "Connector Root Directory" into a fixed buffer. Because
 * g_registrySettings is global, each test sets cachedAppendMode itself before it relies on it.
 */
#include "registry/registry_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/temp_prefix.h"

namespace {

using testing_support::HiveText;
using testing_support::TempPrefix;

struct NormaliseCase {
  std::string path;
  std::string expected;
  int replacements;
};

// Cases are shown by their replacement count rather than by the path.
void PrintTo(const NormaliseCase& c, std::ostream* os) { *os << c.replacements << " replacement(s)"; }

class NormaliseKeyPathTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseKeyPathTest, BothAssemblyStrategiesAgree) {
  // None of these modes is -1, so the hive is never read here; each mode only picks how the new
  // path is assembled, and all of them must give the same path.
  for (const std::int32_t mode : {1, 0, 7}) {
    g_registrySettings.cachedAppendMode = mode;
    std::string path = GetParam().path;
    EXPECT_EQ(NormaliseKeyPath(path), GetParam().replacements) << "mode " << mode;
    EXPECT_EQ(path, GetParam().expected) << "mode " << mode;
  }
}

// Matching ignores case and the replacement has fixed case. It is found anywhere in the path
// ("HKLM\…", "SSoftware…"), and a second occurrence is left alone.
INSTANTIATE_TEST_SUITE_P(
    Paths, NormaliseKeyPathTest,
    ::testing::Values(NormaliseCase{"SOFTWARE\\Tarnwick\\Tarnwick\\CONNECTORS",
                                    "SOFTWARE\\Tarnwick\\Tarnwick\\CONNECTORS", 0},
                      NormaliseCase{"software\\WOW6432NODE\\tarnwick\\X", "Software\\Tarnwick\\X", 1},
                      NormaliseCase{"Software\\Wow6432Node\\Tarnwick\\A\\Software\\Wow6432Node\\Tarnwick",
                                    "Software\\Tarnwick\\A\\Software\\Wow6432Node\\Tarnwick", 1},
                      NormaliseCase{"HKLM\\Software\\Wow6432Node\\Tarnwick", "HKLM\\Software\\Tarnwick", 1},
                      NormaliseCase{"SSoftware\\Wow6432Node\\Tarnwick", "SSoftware\\Tarnwick", 1},
                      NormaliseCase{"Software\\Wow6432Node\\Tarnwic", "Software\\Wow6432Node\\Tarnwic", 0},
                      NormaliseCase{"Soft", "Soft", 0}, NormaliseCase{"", "", 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The text is 31 bytes and the pattern 29, found at offset 2. A length of 30 cuts the match short,
// and a length of 3 is shorter than the pattern, so both give kNoMatch.
TEST(FindKeyPathPatternTest, NeverLooksPastTheGivenLength) {
  const char* text = "xxSoftware\\Wow6432Node\\Tarnwick";
  const std::size_t patternLength = std::strlen("Software\\Wow6432Node\\Tarnwick");
  EXPECT_EQ(FindKeyPathPattern(text, std::strlen(text), patternLength), 2u);
  EXPECT_EQ(FindKeyPathPattern(text, std::strlen(text) - 1, patternLength), kNoMatch);
  EXPECT_EQ(FindKeyPathPattern(text, 3, patternLength), kNoMatch);
}

class RegistrySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("WINEPREFIX", prefix_.Root().c_str(), 1);
    // -1 makes the next NormaliseKeyPath read the append mode from the hive written in this test.
    g_registrySettings.cachedAppendMode = -1;
  }
  void TearDown() override { unsetenv("WINEPREFIX"); }

  // Empty data writes the key with no value, which has to fall back to the default of 1.
  void WriteServerKey(const std::string& appendModeData) {
    HiveText hive;
    hive.Key("Software\\Wow6432Node\\Tarnwick\\Tarnwick");
    if (!appendModeData.empty()) hive.Value("UseBufferAppendMode", appendModeData);
    prefix_.WriteHive(hive.Text());
  }

  void WriteConnectorRoot(const std::string& data) {
    prefix_.WriteHive(HiveText()
                          .Key("Software\\Wow6432Node\\Tarnwick\\Tarnwick\\CONNECTORS")
                          .Value("Connector Root Directory", data)
                          .Text());
  }

  TempPrefix prefix_;
};

TEST_F(RegistrySettingsTest, AppendModeIsReadOnceAndDefaultsToOn) {
  struct Case {
    std::string data;  // empty: no value
    std::int32_t cached;
  };
  // The data bytes are taken little-endian: hex:01,02 gives 0x0201, and "1" gives 0x31. Five bytes
  // do not fit, so they give the default of 1, and ffffffff gives -1.
  const Case cases[] = {
      {"dword:00000000", 0},
      {"dword:00000001", 1},
      {"dword:00000002", 2},
      {"hex:05", 5},
      {"hex:01,02", 0x0201},
      {"hex:01,02,03,04,05", 1},
      {"", 1},
      {"\"1\"", 0x31},
      {"dword:ffffffff", -1},
  };
  for (const Case& c : cases) {
    WriteServerKey(c.data);
    // Without this reset the first case's value would stay cached for all the others.
    g_registrySettings.cachedAppendMode = -1;
    std::string path = "SOFTWARE\\Tarnwick\\Tarnwick\\CONNECTORS";
    // The path does not match and the result is ignored; the call is made only for the read it
    // triggers.
    NormaliseKeyPath(path);
    EXPECT_EQ(g_registrySettings.cachedAppendMode, c.cached) << c.data;
  }
  // Once read, the setting is not read again.
  WriteServerKey("dword:00000009");
  // Any value other than -1 counts as already read, so 4 survives although the hive now holds 9.
  g_registrySettings.cachedAppendMode = 4;
  std::string path = "x";
  NormaliseKeyPath(path);
  EXPECT_EQ(g_registrySettings.cachedAppendMode, 4);
}

TEST_F(RegistrySettingsTest, ConnectorRootValues) {
  using std::string_literals::operator""s;
  std::string exactly512(512, 'r');
  std::string hex512;
  // 512 comma-separated bytes of 0x72 ('r').
  for (int i = 0; i < 512; ++i) hex512 += i ? ",72" : "72";
  struct Case {
    std::string data;
    bool ok;
    std::string root;
  };
  // With no terminator, the data is copied up to its size. A 512-byte value keeps 511 characters,
  // the last byte making way for the terminator, while a 513-byte string fails. On failure the
  // root is left empty.
  const Case cases[] = {
      {"\"C:\\\\Tarnwick\\\\Queues\"", true, "C:\\Tarnwick\\Queues"},
      {"str(2):\"D:\\\\Mail\"", true, "D:\\Mail"},
      {"hex(1):45,00,3a,00,5c,00,00,00", true, "E:\\"},
      {"\"\"", true, ""},         // only the terminator
      {"hex:", false, ""},        // size 0
      {"hex:41,42", true, "AB"},  // no terminator: up to the size
      {"hex:41,00,42", true, "A"},
      {"hex:" + hex512, true, std::string(511, 'r')},  // 512 bytes, no terminator
      {"\"" + std::string(511, 'q') + "\"", true, std::string(511, 'q')},
      {"\"" + exactly512 + "\"", false, ""},  // 513 bytes do not fit
      {"dword:00000041", true, "A"},          // the type is not examined
      {"garbage", false, ""},
  };
  for (const Case& c : cases) {
    WriteConnectorRoot(c.data);
    char root[kConnectorRootSize];
    // Filling with 'z' makes any byte that is not written, or any missing terminator, show up in
    // the compared string.
    std::memset(root, 'z', sizeof root);
    EXPECT_EQ(ReadConnectorRoot(root), c.ok) << c.data.substr(0, 40);
    EXPECT_EQ(std::string(root), c.root) << c.data.substr(0, 40);
  }
}

TEST_F(RegistrySettingsTest, MissingOrBrokenHiveGivesAnEmptyRoot) {
  // An empty hive, text that is no hive, and the key without the value all give false and clear
  // "stale".
  for (const std::string& hive :
       {std::string(), std::string("not a hive\n"),
        HiveText().Key("Software\\Wow6432Node\\Tarnwick\\Tarnwick\\CONNECTORS").Text()}) {
    prefix_.WriteHive(hive);
    char root[kConnectorRootSize] = "stale";
    EXPECT_FALSE(ReadConnectorRoot(root));
    EXPECT_STREQ(root, "");
  }
  // A prefix with no system.reg at all has to behave the same way.
  std::filesystem::remove(prefix_.Root() / "system.reg");
  char root[kConnectorRootSize] = "stale";
  EXPECT_FALSE(ReadConnectorRoot(root));
  EXPECT_STREQ(root, "");
}

}  // namespace
