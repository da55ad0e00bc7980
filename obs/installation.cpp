#include "obs/installation.h"

#include "core/json.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/prozesse.h"

namespace vantiro {

std::string_view artText(InstallationsArt a) { return a == InstallationsArt::portable ? "portable" : "normal"; }

std::string installationJSON(const Installation& i) {
  return JsonObjekt()
      .feld("art", jsonString(artText(i.Art)))
      .feld("programm", jsonString(i.Programm))
      .feld("ordner", jsonString(i.Ordner))
      .feld("name", jsonString(i.Name))
      .feld("laeuft", jsonBool(i.Laeuft))
      .feld("version", jsonString(i.Version))
      .feld("datei", jsonString(i.Datei))
      .feld("grund", jsonString(i.Grund))
      .feld("vorhanden", jsonTexteOderNull(i.Vorhanden))
      .feld("fremdDocks", std::to_string(i.FremdDocks))
      .feld("plugin", jsonString(i.Plugin))
      .feld("bestaetigt", i.Bestaetigt.empty() ? "null"
                                               : JsonObjekt()
                                                     .feld("stand", jsonString(i.Bestaetigt))
                                                     .feld("grund", jsonString(i.BestaetigtGrund))
                                                     .text())
      .text();
}

std::function<std::vector<ProzessInfo>()> runningObsProcesses = [] { return prozesse("obs64.exe"); };
std::function<std::string(const std::string&)> exeProductVersion = [](const std::string& exe) {
  return existiert(exe) ? produktVersion(exe) : std::string();
};

namespace {

std::string gesetzt(const char* name) {
  auto v = umgebung(name);
  return v ? *v : "";
}

bool ziffer(char c) { return c >= '0' && c <= '9'; }

// Digits from position i; their end in *ende. "" when there are none.
std::string ziffern(std::string_view s, size_t i, size_t* ende) {
  size_t j = i;
  while (j < s.size() && ziffer(s[j])) ++j;
  *ende = j;
  return std::string(s.substr(i, j - i));
}

// "^(\d+)\.(\d+)(?:\.(\d+))?" with a missing third number written as 0.
std::string ausProduktVersion(std::string_view s) {
  size_t e = 0;
  std::string a = ziffern(s, 0, &e);
  if (a.empty() || e >= s.size() || s[e] != '.') return "";
  std::string b = ziffern(s, e + 1, &e);
  if (b.empty()) return "";
  std::string c;
  if (e < s.size() && s[e] == '.') c = ziffern(s, e + 1, &e);
  return a + "." + b + "." + (c.empty() ? "0" : c);
}

}  // namespace

std::string versionAusLog(std::string_view s) {
  s = s.substr(0, 4096);
  for (size_t i = s.find("OBS "); i != std::string_view::npos; i = s.find("OBS ", i + 1)) {
    size_t e = 0;
    std::string a = ziffern(s, i + 4, &e);
    if (a.empty() || e >= s.size() || s[e] != '.') continue;
    std::string b = ziffern(s, e + 1, &e);
    if (b.empty() || e >= s.size() || s[e] != '.') continue;
    std::string c = ziffern(s, e + 1, &e);
    if (!c.empty()) return a + "." + b + "." + c;
  }
  return "";
}

std::string standardOrdner() {
  if (std::string o = gesetzt("VANTIRODOCKS_ORDNER"); !o.empty()) return o;
  return verbinde({roamingOrdner().value_or(""), "obs-studio"});
}

std::string standardProgramm() {
  if (std::string p = gesetzt("VANTIRODOCKS_PROGRAMM"); !p.empty()) return p;
  // OBS may be installed anywhere; its installer notes where.
  if (auto r = registrierterOrdner("OBS Studio"); r && existiert(verbinde({*r, "bin", "64bit", "obs64.exe"}))) return *r;
  return verbinde({programmeOrdner(), "obs-studio"});
}

std::string exeVersion(const std::string& exe) { return ausProduktVersion(exeProductVersion(exe)); }

std::string obsVersion(const Installation& i) {
  if (std::string v = exeVersion(verbinde({i.Programm, "bin", "64bit", "obs64.exe"})); !v.empty()) return v;
  std::string log = neuesteDatei(verbinde({i.Ordner, "logs"}), ".txt");
  return log.empty() ? "" : versionAusLog(kopf(log, 4096));
}

int hauptVersion(std::string_view version) {
  std::string_view teil = version.substr(0, version.find('.'));
  if (teil.empty() || teil.size() > 9) return 0;
  int n = 0;
  for (char c : teil) {
    if (!ziffer(c)) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace vantiro
