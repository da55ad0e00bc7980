#include "obs/portable.h"

#include <algorithm>
#include <set>

#include "core/sprache.h"
#include "core/text.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"

namespace vantiro {

namespace {

struct Suche {
  std::chrono::steady_clock::time_point frist;
  std::set<std::string> besucht;
  std::vector<std::string> gefunden;

  void besuche(const std::string& pfad, int tiefe) {
    if (std::chrono::steady_clock::now() > frist) return;
    if (!besucht.insert(klein(pfad)).second) return;
    if (auto p = portableAus(pfad)) {
      gefunden.push_back(p->Programm);  // never look inside a portable OBS
      return;
    }
    if (tiefe < 1) return;
    auto eintraege = listeOrdner(pfad);
    if (!eintraege) return;
    std::sort(eintraege->begin(), eintraege->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& e : *eintraege) {
      if (!e.istOrdner || e.name.starts_with(".") || systemOrdnerName(e.name) || klein(e.name) == "node_modules") continue;
      besuche(verbinde({pfad, e.name}), tiefe - 1);
    }
  }
};

// The last element of a path; "" for a root.
std::string letztesGlied(const std::string& p) {
  std::string s = saeubere(p);
  auto pos = s.find_last_of("/\\");
  return pos == std::string::npos ? s : s.substr(pos + 1);
}

// "Downloads › obs-studio-27": the folder and the one that holds it, which
// tell a streamer's OBS folders apart where the whole path would not fit.
std::string kurzerOrt(const std::string& wurzel) {
  std::string eltern = elternOrdner(wurzel);
  std::string oben = letztesGlied(eltern);
  if (oben.empty()) {  // a drive's root or "/"
    oben = eltern;
    while (oben.size() > 1 && (oben.back() == '/' || oben.back() == '\\')) oben.pop_back();
  }
  return oben + " › " + letztesGlied(wurzel);
}

}  // namespace

std::vector<std::string> portableStartOrdner() {
  std::vector<std::string> wurzeln;
  if (auto home = profilOrdner()) {
    for (auto unter : {"Desktop", "Downloads", "Documents"}) wurzeln.push_back(verbinde({*home, unter}));
    wurzeln.push_back(verbinde({*home, "OneDrive", "Desktop"}));
    wurzeln.push_back(verbinde({*home, "OneDrive", "Documents"}));
    wurzeln.push_back(*home);
  }
  for (auto& w : laufwerksWurzeln()) wurzeln.push_back(std::move(w));
  return wurzeln;
}

std::function<std::vector<std::string>()> portableSearchRoots = portableStartOrdner;

std::optional<Installation> portableAus(const std::string& eingabe) {
  std::string_view t = trimme(eingabe);
  while (t.starts_with('"')) t.remove_prefix(1);
  while (t.ends_with('"')) t.remove_suffix(1);
  std::string pfad = saeubere(t);
  if (pfad.empty() || pfad == ".") return std::nullopt;
  std::string vergleich = klein(pfad);
  std::replace(vergleich.begin(), vergleich.end(), '\\', '/');
  std::string wurzel = pfad;
  if (vergleich.ends_with("/bin/64bit/obs64.exe")) {
    wurzel = elternOrdner(elternOrdner(elternOrdner(pfad)));
  } else if (vergleich.ends_with("/bin/64bit") || vergleich.ends_with("/config/obs-studio")) {
    wurzel = elternOrdner(elternOrdner(pfad));
  } else if (vergleich.ends_with("/config")) {
    wurzel = elternOrdner(pfad);
  }
  if (!existiert(verbinde({wurzel, "bin", "64bit", "obs64.exe"})) || !existiert(verbinde({wurzel, "config", "obs-studio"})))
    return std::nullopt;
  Installation i;
  i.Art = InstallationsArt::portable;
  i.Programm = wurzel;
  i.Ordner = verbinde({wurzel, "config", "obs-studio"});
  i.Name = zweisprachig("Portables OBS", "Portable OBS") + " · " + kurzerOrt(wurzel);
  return i;
}

bool imPortablenModus(const std::string& wurzel, const std::optional<std::vector<std::string>>& argumente) {
  // OBS compares its arguments exactly, and looks for the markers in "../.."
  // of its working folder, which is bin\64bit.
  if (argumente && std::ranges::any_of(*argumente, [](const std::string& a) { return a == "--portable" || a == "-p"; }))
    return true;
  for (auto marke : {"portable_mode", "obs_portable_mode", "portable_mode.txt", "obs_portable_mode.txt"})
    if (existiert(verbinde({wurzel, marke}))) return true;
  return false;
}

std::vector<std::string> suchePortable(const std::vector<std::string>& wurzeln,
                                       std::chrono::steady_clock::duration budget, size_t* besucht) {
  Suche s{std::chrono::steady_clock::now() + budget, {}, {}};
  for (const auto& w : wurzeln) s.besuche(w, 3);
  if (besucht) *besucht = s.besucht.size();
  return s.gefunden;
}

}  // namespace vantiro
