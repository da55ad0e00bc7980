#include <gtest/gtest.h>

#include <filesystem>

#include "platform/pfad.h"
#include "settings/ini.h"
#include "tests/support/dateien.h"
#include "tests/settings/obs_lesarten.h"

namespace vantiro {
namespace {

using test::lies;
using test::schreibe;

struct Fall {
  const char* name;
  std::string ein;
  std::string aus;  // after Setze("BasicWindow", "ExtraBrowserDocks", "V")
};

TEST(Ini, SetValueTable) {
  const Fall faelle[] = {
      {"BOM and CR LF kept", "\xEF\xBB\xBF[General]\r\nA=1\r\n\r\n[BasicWindow]\r\nB=2\r\n",
       "\xEF\xBB\xBF[General]\r\nA=1\r\n\r\n[BasicWindow]\r\nB=2\r\nExtraBrowserDocks=V\r\n"},
      {"one CR LF makes every ending CR LF", "[BasicWindow]\nA=1\r\nB=2\n",
       "[BasicWindow]\r\nA=1\r\nB=2\r\nExtraBrowserDocks=V\r\n"},
      {"final line ending added", "[BasicWindow]\nA=1", "[BasicWindow]\nA=1\nExtraBrowserDocks=V\n"},
      {"empty file", "", "[BasicWindow]\nExtraBrowserDocks=V\n"},
      {"new section after a blank line", "[General]\nA=1\n", "[General]\nA=1\n\n[BasicWindow]\nExtraBrowserDocks=V\n"},
      {"no second blank line", "[General]\nA=1\n\n", "[General]\nA=1\n\n[BasicWindow]\nExtraBrowserDocks=V\n"},
      {"blanks around the key go", "[BasicWindow]\n  ExtraBrowserDocks  =  alt \nX=1\n",
       "[BasicWindow]\nExtraBrowserDocks=V\nX=1\n"},
      {"inserted before the blank lines", "[BasicWindow]\nA=1\n\n\n[Other]\nB=2\n",
       "[BasicWindow]\nA=1\nExtraBrowserDocks=V\n\n\n[Other]\nB=2\n"},
      {"first of two sections", "[BasicWindow]\nA=1\n[X]\nY=2\n[BasicWindow]\nB=2\n",
       "[BasicWindow]\nA=1\nExtraBrowserDocks=V\n[X]\nY=2\n[BasicWindow]\nB=2\n"},
      {"found in the second section", "[BasicWindow]\nA=1\n[BasicWindow]\nExtraBrowserDocks=alt\n",
       "[BasicWindow]\nA=1\n[BasicWindow]\nExtraBrowserDocks=V\n"},
      {"look-alike headers are other sections",
       "[basicwindow]\nExtraBrowserDocks=a\n[ BasicWindow ]\nExtraBrowserDocks=b\n[Other]\nExtraBrowserDocks=c\n",
       "[basicwindow]\nExtraBrowserDocks=a\n[ BasicWindow ]\nExtraBrowserDocks=b\n[Other]\nExtraBrowserDocks=c\n\n"
       "[BasicWindow]\nExtraBrowserDocks=V\n"},
      {"a header with a comment is no header", "[X]\n[BasicWindow] ; mine\nExtraBrowserDocks=a\n",
       "[X]\n[BasicWindow] ; mine\nExtraBrowserDocks=a\n\n[BasicWindow]\nExtraBrowserDocks=V\n"},
      {"indented header counts", "  [BasicWindow]\t\nA=1\n", "  [BasicWindow]\t\nA=1\nExtraBrowserDocks=V\n"},
      {"a line starting with = is no key", "[BasicWindow]\n =ExtraBrowserDocks=x\n",
       "[BasicWindow]\n =ExtraBrowserDocks=x\nExtraBrowserDocks=V\n"},
      {"trailing CRs go", "[BasicWindow]\nA=1\r\r\nB=x\n", "[BasicWindow]\r\nA=1\r\nB=x\r\nExtraBrowserDocks=V\r\n"},
      // A CR before other text ends a line for OBS: every line keeps its own ending.
      {"a CR inside a line ends it", "[BasicWindow]\nA=1\r\r\nB=x\ry\n", "[BasicWindow]\nA=1\r\r\nB=x\ry\nExtraBrowserDocks=V\n"},
      {"CR only", "[General]\rA=1\r\r[BasicWindow]\rB=2\r", "[General]\rA=1\r\r[BasicWindow]\rB=2\rExtraBrowserDocks=V\r"},
      {"LF CR", "[BasicWindow]\n\rB=2\n\r\n\r[X]\n\r", "[BasicWindow]\n\rB=2\nExtraBrowserDocks=V\n\r\n\r[X]\n\r"},
      {"CR only, open end", "[X]\rA=1", "[X]\rA=1\r\r[BasicWindow]\rExtraBrowserDocks=V"},
      {"only blank lines in the section", "[BasicWindow]\n\n\n[X]\n", "[BasicWindow]\nExtraBrowserDocks=V\n\n\n[X]\n"},
      {"non-breaking spaces are white space", "[BasicWindow]\n\xC2\xA0" "ExtraBrowserDocks\xE2\x80\x83=a\n",
       "[BasicWindow]\nExtraBrowserDocks=V\n"},
  };
  for (const auto& f : faelle) {
    auto ini = iniAusInhalt("x.ini", f.ein);
    ASSERT_TRUE(ini) << f.name;
    ini->Setze("BasicWindow", "ExtraBrowserDocks", "V");
    EXPECT_EQ(ini->bytes(), f.aus) << f.name;
  }
}

TEST(Ini, ReadingAloneKeepsTheBytes) {
  for (std::string inhalt : {"\xEF\xBB\xBF[A]\r\nx=1\r\n", "[A]\nx=1\n", "\n", "a\n\n\nb\n"}) {
    auto ini = iniAusInhalt("x.ini", inhalt);
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->bytes(), inhalt);
  }
  EXPECT_EQ(iniAusInhalt("x.ini", "")->bytes(), "\n");
}

TEST(Ini, ValuesAndKeyLines) {
  auto ini = iniAusInhalt("x.ini",
                          "top=0\n[BasicWindow]\n  K  =  a=b  \nL=\n=M=1\n[Locations]\nConfiguration=C:\\Users\\x\n");
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->Wert("", "top"), "0");
  EXPECT_EQ(ini->Wert("BasicWindow", "K"), "a=b");
  EXPECT_EQ(ini->zeile("BasicWindow", "K"), 2);
  EXPECT_EQ(ini->zeile("BasicWindow", "L"), 3);
  EXPECT_EQ(ini->Wert("BasicWindow", "L"), "");
  EXPECT_EQ(ini->zeile("BasicWindow", "M"), -1);
  EXPECT_EQ(ini->zeile("BasicWindow", ""), -1);
  EXPECT_EQ(ini->Wert("Locations", "Configuration"), "C:\\Users\\x");
  EXPECT_EQ(ini->zeile("Locations", "configuration"), -1);
  EXPECT_EQ(ini->zeile("Nirgends", "K"), -1);
}

TEST(Ini, LineLimitIs16MiBWithItsEnding) {
  std::string passt(maxZeile - 1, 'a');
  EXPECT_TRUE(iniAusInhalt("x.ini", "[A]\n" + passt + "\n"));
  EXPECT_TRUE(iniAusInhalt("x.ini", "[A]\n" + passt));
  auto zuLang = iniAusInhalt("x.ini", "[A]\n" + passt + "a\nb=1\n");
  ASSERT_FALSE(zuLang);
  EXPECT_NE(zuLang.error().text.find("x.ini"), std::string::npos);
}

// What each version of OBS reads from layouts where its reader differs from
// a plain one; setting the value puts it where that version reads it.
TEST(ObsIni, ReadAndSetAsEachVersionOfOBS) {
  for (const auto& l : test::obsLesarten) {
    SCOPED_TRACE(l.name);
    auto ini = iniAusInhalt("user.ini", l.inhalt);
    ASSERT_TRUE(ini);
    for (auto [leser, erwartet] : {std::pair{ObsLeser::bis29_0, l.bis29_0}, std::pair{ObsLeser::ab29_1, l.ab29_1}}) {
      SCOPED_TRACE(leser == ObsLeser::bis29_0 ? "OBS 28.0-29.0" : "OBS 29.1+");
      ObsFund f = obsFinde(*ini, leser, "BasicWindow", "ExtraBrowserDocks");
      EXPECT_EQ(f.wert, erwartet);
      Ini neu = *ini;
      if (!SetzeFuerObs(neu, leser, "BasicWindow", "ExtraBrowserDocks", "V")) {
        EXPECT_TRUE(f.zeile >= 0 && !f.ganzeZeile) << "refused only for a key line that shares its line";
        EXPECT_EQ(neu.zeilen, ini->zeilen);
        continue;
      }
      ObsFund danach = obsFinde(neu, leser, "BasicWindow", "ExtraBrowserDocks");
      // Where OBS reads to the end, it reads the new value (behind a stop it may not).
      if (!danach.gestoppt) EXPECT_EQ(danach.wert, "V") << neu.bytes();
      // Every other line stays, in order; at most a blank line, a header and the key line join.
      std::vector<std::string> vorher = ini->zeilen;
      if (f.zeile >= 0) vorher.erase(vorher.begin() + f.zeile);
      size_t j = 0;
      for (const auto& z : neu.zeilen) j += j < vorher.size() && z == vorher[j];
      EXPECT_EQ(j, vorher.size()) << neu.bytes();
      EXPECT_LE(neu.zeilen.size(), ini->zeilen.size() + 3);
    }
  }
  const std::string zwei = "[BasicWindow]\nA=1\n\n[X]\nY=2\n[BasicWindow]\nB=2\n\n";
  const std::pair<ObsLeser, std::string> platz[] = {
      {ObsLeser::bis29_0, "[BasicWindow]\nA=1\nExtraBrowserDocks=V\n\n[X]\nY=2\n[BasicWindow]\nB=2\n\n"},
      {ObsLeser::ab29_1, "[BasicWindow]\nA=1\n\n[X]\nY=2\n[BasicWindow]\nB=2\nExtraBrowserDocks=V\n\n"},
  };
  for (const auto& [leser, aus] : platz) {
    Ini ini = *iniAusInhalt("user.ini", zwei);
    ASSERT_TRUE(SetzeFuerObs(ini, leser, "BasicWindow", "ExtraBrowserDocks", "V"));
    EXPECT_EQ(ini.bytes(), aus);
  }
}

TEST(Ini, SaveReplacesAtomically) {
  test::TempOrdner d;
  std::string datei = d / "Vantiro für OBS – user.ini";
  schreibe(datei, "\xEF\xBB\xBF[BasicWindow]\r\nA=1\r\n");
  auto ini = LeseIni(datei);
  ASSERT_TRUE(ini) << ini.error().text;
  ini->Setze("BasicWindow", "B", "2");
  ASSERT_TRUE(ini->Speichern());
  EXPECT_EQ(lies(datei), "\xEF\xBB\xBF[BasicWindow]\r\nA=1\r\nB=2\r\n");
  EXPECT_FALSE(std::filesystem::exists(pfad(datei + ".vantirodocks.tmp")));

  EXPECT_FALSE(LeseIni(d / "fehlt.ini"));
}

}  // namespace
}  // namespace vantiro
