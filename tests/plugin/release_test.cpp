/*
 * Checks how a plugin release record is verified, matched against an OBS version and turned into
 * downloaded bytes. Version bounds and record checks run on values built in the test, while the
 * download tests go through a local service whose stored files they replace, shorten or delete.
 * There the signed record is fetched first, and its file name and checksum then steer the
 * download. The steps of the download test build on each other, because each one changes the
 * stored package that the next one meets.
 */
#include <gtest/gtest.h>

#include "plugin/release.h"
#include "tests/support/dienst.h"
#include "tests/support/zip.h"

namespace vantiro {
namespace {

using test::legeAb;
using test::signiertMitTestschluessel;

// Varies just the two bounds; the file name and checksum are filler, so a test that downloads has
// to set datei and sha256 first.
PluginStand stand(std::string obsMin, std::string obsMax) {
  return {"1.0.0", "vantiro-1.0.0.zip", std::string(64, 'a'), std::move(obsMin), std::move(obsMax)};
}

TEST(PluginRelease, FitsTheObsVersion) {
  struct Fall {
    const char *obsMin, *obsMax, *obs;
    bool passt;
  };
  // Parts are compared as numbers from the left, so 30.9 lies below 31.1 because 30 < 31 settles
  // it before 9 meets 1. An upper bound covers whatever its own parts leave open: 31 admits 31.5.2
  // and 31.1 admits 31.1.9, but 31.2.0 is out. An empty OBS version does not fit.
  const Fall faelle[] = {
      {"30.0", "", "29.1.3", false}, {"30.0", "", "30.0.0", true}, {"30.0", "", "", false},
      {"28.0", "31", "31.5.2", true}, {"28.0", "31", "32.0.0", false}, {"28.0", "31.0.0", "31.0", true},
      {"28.0", "31.1", "31.1.9", true}, {"28.0", "31.1", "31.2.0", false}, {"28.0", "31.1", "30.9", true},
      {"28.0", "31", "31.x", true},  // a part that is no number counts 0
  };
  for (const auto& f : faelle)
    EXPECT_EQ(pluginPasst(stand(f.obsMin, f.obsMax), f.obs), f.passt) << f.obsMin << ".." << f.obsMax << " " << f.obs;
  EXPECT_FALSE(pluginPasst(std::nullopt, "31.0.0"));
}

TEST(PluginRelease, RecordIsCheckedAsAWhole) {
  auto record = [](const std::string& datei, const std::string& sha = std::string(64, 'A'), const std::string& version = "1.2.0",
                   const std::string& obsMin = "30.0") {
    return signiertMitTestschluessel("{\"version\":\"" + version + "\",\"datei\":\"" + datei + "\",\"sha256\":\"" + sha +
                                     "\",\"obsMin\":\"" + obsMin + "\",\"obsMax\":\"31\"}");
  };
  auto gut = pruefePluginStand(record("vantiro-1.2.0.zip"));
  ASSERT_TRUE(gut);
  EXPECT_EQ(gut->version, "1.2.0");
  EXPECT_EQ(gut->obsMax, "31");
  // These records carry a valid signature, so the name alone gets them refused.
  for (const char* name : {"../x.zip", "a/b.zip", "a b.zip", "x.ZIP", "x.zip.exe", "x.zip/", ".zip", "x%2f.zip"})
    EXPECT_FALSE(pruefePluginStand(record(name))) << name;
  EXPECT_FALSE(pruefePluginStand(record("x.zip", std::string(63, 'a'))));
  EXPECT_FALSE(pruefePluginStand(record("x.zip", std::string(64, 'a'), "")));
  // An empty lower bound is refused, while the last record of this test leaves obsMax out
  // altogether and passes.
  EXPECT_FALSE(pruefePluginStand(record("x.zip", std::string(64, 'a'), "1", "")));
  std::string gefaelscht = record("x.zip");
  // The offset skips the member name and its punctuation and lands inside the signature text, so
  // the payload stays as it was signed.
  gefaelscht[gefaelscht.find("signatur") + 14] ^= 1;
  EXPECT_FALSE(pruefePluginStand(gefaelscht));
  EXPECT_FALSE(pruefePluginStand("{\"version\":\"1\"}")) << "unsigned";
  // The program's own record (no package, no OBS bound), a record said to be
  // for the program, and one with a member twice are no plugin releases.
  const std::string sha(64, 'a');
  for (const std::string& doc :
       {"{\"version\":\"1.4.0\",\"sha256\":\"" + sha + "\"}",
        "{\"version\":\"1.2.0\",\"datei\":\"x.zip\",\"sha256\":\"" + sha + "\",\"obsMin\":\"30.0\",\"zweck\":\"programm\"}",
        "{\"version\":\"1.2.0\",\"datei\":\"x.zip\",\"datei\":\"y.zip\",\"sha256\":\"" + sha + "\",\"obsMin\":\"30.0\"}"})
    EXPECT_FALSE(pruefePluginStand(signiertMitTestschluessel(doc))) << doc;
  // Differs from the refused "programm" record in the value of zweck alone, which pins that
  // refusal on this member.
  EXPECT_TRUE(pruefePluginStand(signiertMitTestschluessel(
      "{\"version\":\"1.2.0\",\"datei\":\"x.zip\",\"sha256\":\"" + sha + "\",\"obsMin\":\"30.0\",\"zweck\":\"plugin\"}")));
}

// Through the service stand-in, as the set-up fetches it.
TEST(PluginRelease, DownloadAndChecksum) {
  std::string paket = test::pluginZip();
  test::legePluginAb("1.2.0", paket, "30.0", "", "vantiro-1.2.0.zip");
  auto s = fetchPluginRelease();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->datei, "vantiro-1.2.0.zip");
  auto geladen = downloadPlugin(*s);
  EXPECT_EQ(geladen.fehler, "");
  EXPECT_EQ(geladen.bytes, paket);

  PluginStand gross = *s;
  for (auto& c : gross.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(pruefePluginZip(paket, gross), "") << "upper-case digits match";

  // s still holds the checksum of the old package, so one extra byte is enough for a mismatch.
  legeAb("/uploads/obs-plugin/vantiro-1.2.0.zip", paket + "x");
  geladen = downloadPlugin(*s);
  EXPECT_EQ(geladen.fehler, "pruefsumme");
  EXPECT_EQ(geladen.bytes, paket + "x") << "the bytes come back all the same";

  test::steuere("POST", "/steuer/art?pfad=/uploads/obs-plugin/vantiro-1.2.0.zip&art=kurz");
  EXPECT_EQ(downloadPlugin(*s).fehler, "download") << "cut off half-way";
  test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/vantiro-1.2.0.zip");
  EXPECT_EQ(downloadPlugin(*s).fehler, "download") << "404";
  test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
  EXPECT_FALSE(fetchPluginRelease());
}

// 100 MiB is the most a package may be.
TEST(PluginRelease, DownloadCapAt100MiB) {
  constexpr size_t mib100 = 100 * 1024 * 1024;
  PluginStand s = stand("28.0", "");
  s.datei = "gross.zip";
  // The service has to send exactly this run of x, or the first download would end in
  // "pruefsumme".
  s.sha256 = sha256Hex(std::string(mib100, 'x'));
  test::steuere("POST", "/steuer/art?pfad=/uploads/obs-plugin/gross.zip&art=gross:" + std::to_string(mib100));
  auto genau = downloadPlugin(s);
  EXPECT_EQ(genau.fehler, "");
  EXPECT_EQ(genau.bytes.size(), mib100);
  test::steuere("POST", "/steuer/art?pfad=/uploads/obs-plugin/gross.zip&art=gross:" + std::to_string(mib100 + 1));
  auto zuViel = downloadPlugin(s);
  // The checksum would not match here either, but the size limit is reported first, and unlike a
  // mismatch it hands back no bytes.
  EXPECT_EQ(zuViel.fehler, "download");
  EXPECT_EQ(zuViel.bytes, "");
}

}  // namespace
}  // namespace vantiro
