#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/prozess.h"
#include "platform/zufall.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;

std::string echoProgramm() {
  auto selbst = eigenesProgramm();
  EXPECT_TRUE(selbst);
#ifdef _WIN32
  return utf8(pfad(*selbst).parent_path() / "kind-echo.exe");
#else
  return utf8(pfad(*selbst).parent_path() / "kind-echo");
#endif
}

TEST(Plattform, Utf8PathsRoundTrip) {
  fs::path basis = fs::temp_directory_path() / ("vantiro-pfad-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::string ordner = utf8(basis) + "/Vantiro für OBS";
  ASSERT_TRUE(fs::create_directories(pfad(ordner)));
  std::string datei = ordner + "/Einstellungen – ü€😀.ini";
  std::ofstream(pfad(datei), std::ios::binary) << "[BasicWindow]\n";
  ASSERT_TRUE(fs::exists(pfad(datei)));
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(pfad(ordner))) namen.push_back(utf8(e.path().filename()));
  EXPECT_EQ(namen, std::vector<std::string>{"Einstellungen – ü€😀.ini"});
  EXPECT_EQ(utf8(pfad(datei).parent_path().filename()), "Vantiro für OBS");
  fs::remove_all(basis);
}

TEST(Plattform, ChildGetsArgumentsAndAddedVariablesUnchanged) {
  const std::vector<std::string> argumente = {
      "plain", "mit Leerzeichen", "an \"quote\"", "back\\slash\\", "trailing \\\\", "ü €", "\\\\server\\share\\\"", "",
  };
  auto r = laufe(Kind{.programm = echoProgramm(),
                      .argumente = argumente,
                      .umgebung = {{"VANTIRO_TEST", "C:\\Pfad für \"OBS\" & mehr"}}});
  ASSERT_TRUE(r) << r.error();
  std::string erwartet;
  for (const auto& a : argumente) erwartet += a + "\n";
  erwartet += "VANTIRO_TEST=C:\\Pfad für \"OBS\" & mehr\n";
  EXPECT_EQ(r->ausgabe, erwartet);
  EXPECT_EQ(r->code, 7);
}

TEST(Plattform, MissingProgramIsAnError) {
  Kind k{.programm = "vantiro-gibt-es-nicht-4711"};
  EXPECT_FALSE(laufe(k));
  EXPECT_FALSE(starte(k));
}

TEST(Plattform, RandomBytesDiffer) {
  unsigned char a[16] = {}, b[16] = {};
  zufallsBytes(a, sizeof a);
  zufallsBytes(b, sizeof b);
  EXPECT_NE(std::string(a, a + 16), std::string(b, b + 16));
}

}  // namespace
}  // namespace vantiro
