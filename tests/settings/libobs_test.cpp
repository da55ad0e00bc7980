// Reads settings files with OBS's own INI reader (Debian's libobs 29.0.2,
// which reads as OBS 28.0–29.0 does): it must see the dock list the program
// meant to write, in every layout the program writes into, and read each
// layout as the program's model of it says.
#include <gtest/gtest.h>
#include <obs/util/config-file.h>

#include <filesystem>

#include "settings/docks.h"
#include "tests/settings/obs_lesarten.h"
#include "tests/support/dateien.h"

namespace vantiro {
namespace {

// The dock list's value as libobs gives it (unescaped); nothing without one.
std::optional<std::string> libobsLiest(const std::string& datei) {
  config_t* c = nullptr;
  if (config_open(&c, datei.c_str(), CONFIG_OPEN_EXISTING) != CONFIG_SUCCESS) return std::nullopt;
  const char* wert = config_get_string(c, "BasicWindow", "ExtraBrowserDocks");
  std::optional<std::string> aus;
  if (wert) aus = wert;
  config_close(c);
  return aus;
}

TEST(Libobs, ReadsTheDocksWhereTheProgramWritesThem) {
  test::TempOrdner d;
  JsonWert titel{.art = JsonWert::Art::text, .text = R"(Chat "live" \ Vantiro)"};
  JsonWert adresse{.art = JsonWert::Art::text, .text = "https://vantiro.example/dock/chat?a=1&b=2"};
  JsonWert kennung{.art = JsonWert::Art::text, .text = dockUUID("chat")};
  const DockListe liste = {{{"title", titel}, {"url", adresse}, {"uuid", kennung}}};
  for (const auto& l : test::obsLesarten) {
    SCOPED_TRACE(l.name);
    std::string datei = d / "user.ini";
    test::schreibe(datei, l.inhalt);
    EXPECT_EQ(libobsLiest(datei), l.bis29_0) << "read as the model says";

    Ini ini = *iniAusInhalt(datei, l.inhalt);
    ObsFund vorher = docksFund(ini, ObsLeser::bis29_0);
    if (!SetzeDocks(ini, liste, ObsLeser::bis29_0) || docksFund(ini, ObsLeser::bis29_0).gestoppt) {
      EXPECT_TRUE((vorher.zeile >= 0 && !vorher.ganzeZeile) || vorher.gestoppt) << "refused only where it must be";
      continue;
    }
    test::schreibe(datei, ini.bytes());
    EXPECT_EQ(libobsLiest(datei), dockJSON(liste)) << ini.bytes();
  }
}

}  // namespace
}  // namespace vantiro
