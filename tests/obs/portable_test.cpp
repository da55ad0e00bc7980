/*
 * Checks how a portable OBS folder is recognised from a path, how a search through start folders
 * finds such folders, and which start folders are tried by default. The first two tests build
 * small OBS trees in a temporary folder, so the expected roots are known exactly. Display names
 * depend on the process-wide language, which the first test switches between its checks.
 */
#include <gtest/gtest.h>

#include "tests/support/schutz.h"

#include <filesystem>

#include "core/sprache.h"
#include "obs/portable.h"
#include "platform/pfad.h"
#include "tests/support/obs_baum.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;

// Works byte by byte, so it suits only the ASCII part of a path. The cast to unsigned char is
// needed because toupper is undefined for negative char values.
std::string gross(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(Portable, RecognisedFromAnyPathInside) {
  test::SprachWert sprachSchutz(sprache());
  test::TempOrdner d;
  std::string wurzel = test::portablesObs(d / "OBS Studio ü");
  // Different spellings of one installation: with blanks and quotes around it, with dot segments,
  // or in capitals below the root. Each must lead back to exactly the same root.
  const std::string faelle[] = {
      wurzel,
      wurzel + "/",
      verbinde({wurzel, "bin", "64bit", "obs64.exe"}),
      verbinde({wurzel, "bin", "64bit"}),
      verbinde({wurzel, "config"}),
      verbinde({wurzel, "config", "obs-studio"}),
      "  \"" + wurzel + "\" ",
      wurzel + "/bin/../config/./obs-studio",
      wurzel + "/" + gross("bin/64bit/obs64.exe"),
  };
  const std::string ort = utf8(pfad(wurzel).parent_path().filename()) + " › " + utf8(pfad(wurzel).filename());
  setzeSprachwert(Sprache::en);
  for (const auto& p : faelle) {
    auto i = portableAus(p);
    ASSERT_TRUE(i) << p;
    EXPECT_EQ(i->Art, InstallationsArt::portable);
    EXPECT_EQ(i->Programm, wurzel) << p;
    EXPECT_EQ(i->Ordner, verbinde({wurzel, "config", "obs-studio"}));
    // Its kind and a short place: the folder and the one that holds it.
    EXPECT_EQ(i->Name, "Portable OBS · " + ort);
    EXPECT_FALSE(i->Laeuft);
  }
  // The name is made in the language that holds at the call, so the root is read again after the
  // switch.
  setzeSprachwert(Sprache::de);
  EXPECT_EQ(portableAus(wurzel)->Name, "Portables OBS · " + ort);

  std::string ohneConfig = d / "ohne-config";
  fs::create_directories(pfad(verbinde({ohneConfig, "bin", "64bit"})));
  test::schreibe(verbinde({ohneConfig, "bin", "64bit", "obs64.exe"}), "");
  // "bin" alone is not enough, though "bin/64bit" is. Blanks and a bare pair of quotes count as no
  // path.
  for (const std::string& p : {verbinde({wurzel, "bin"}), std::string(""), std::string("   "), std::string("\"\""),
                               ohneConfig, d / "fehlt"})
    EXPECT_FALSE(portableAus(p)) << "'" << p << "'";
}

TEST(Portable, SearchDepthSkippedFoldersAndOrder) {
  test::TempOrdner d;
  std::string start = d / "Desktop";
  // Three levels below the start folder is the deepest place still found; OBS4, one level further
  // down, is not.
  std::string tief3 = test::portablesObs(verbinde({start, "b", "c", "OBS3"}));
  test::portablesObs(verbinde({start, "b", "c", "d", "OBS4"}));
  std::string aussen = test::portablesObs(verbinde({start, "a-aussen"}));
  test::portablesObs(verbinde({aussen, "innen"}));
  // These sit only two levels down, so it is their names and not the depth that keep them out.
  // Some are in capitals because case must not matter.
  for (const char* verboten : {"Program Files", "APPDATA", "WINDOWS", "node_modules", ".versteckt", "$Recycle.Bin"})
    test::portablesObs(verbinde({start, verboten, "OBS"}));
  std::string zweiter = test::portablesObs(verbinde({d / "Downloads", "OBS"}));

  // The start folder given twice and the parent of both start folders must add no second entry,
  // and the missing folder no error.
  auto gefunden = suchePortable({start, d / "Downloads", start, d / "fehlt", d.pfad}, std::chrono::seconds(30));
  EXPECT_EQ(gefunden, (std::vector<std::string>{aussen, tief3, zweiter}));

  // A portable OBS right in a start folder is found with that folder as its root.
  EXPECT_EQ(suchePortable({aussen}, std::chrono::seconds(30)), std::vector<std::string>{aussen});
  // A spent budget finds nothing and does not fail.
  EXPECT_TRUE(suchePortable({start}, -std::chrono::seconds(1)).empty());
}

TEST(Portable, StartFoldersBeginWithTheUsualUserFolders) {
  auto wurzeln = portableStartOrdner();
  // Stops here if the list is shorter, since the indexes up to 5 are read below.
  ASSERT_GE(wurzeln.size(), 6u);
  EXPECT_TRUE(wurzeln[0].ends_with("Desktop"));
  EXPECT_TRUE(wurzeln[1].ends_with("Downloads"));
  EXPECT_TRUE(wurzeln[2].ends_with("Documents"));
  EXPECT_EQ(wurzeln[3], verbinde({wurzeln[5], "OneDrive", "Desktop"}));
  EXPECT_EQ(wurzeln[4], verbinde({wurzeln[5], "OneDrive", "Documents"}));
  // Dropping the letter turns "C:\" into ":\". With just six entries the loop checks nothing.
  for (size_t i = 6; i < wurzeln.size(); ++i) EXPECT_EQ(wurzeln[i].substr(1), ":\\") << "then drive roots from C:";
}

}  // namespace
}  // namespace vantiro
