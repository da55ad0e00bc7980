#include "settings/transaktion.h"

#include "core/sprache.h"
#include "service/dockadresse.h"
#include "settings/sicherung.h"

namespace vantiro {

std::expected<void, Fehler> pruefeWunsch(const std::vector<DockWunsch>& wuensche) {
  if (wuensche.empty()) return fehler(zweisprachig("Bitte mindestens ein Dock anhaken.", "Please tick at least one dock."));
  for (const auto& w : wuensche) {
    if (!gueltigerDock(w))
      return fehler(zweisprachig(
          "Vantiro hat eine unerwartete Dock-Adresse geliefert. Es wurde nichts geändert. Bitte lade das Programm neu von Vantiro.",
          "Vantiro returned an unexpected dock address. Nothing was changed. Please download the program again from Vantiro."));
  }
  return {};
}

std::expected<void, Fehler> pruefeZiel(const Installation& ziel) {
  if (!ziel.Datei.empty() && ziel.Laeuft)
    return fehler(zweisprachig("OBS läuft noch. Solange OBS offen ist, lässt sich nichts einrichten.",
                               "OBS is still running. Nothing can be set up while OBS is open."));
  if (ziel.Datei.empty() && !ziel.Grund.empty()) return fehler(ziel.Grund);
  if (ziel.Datei.empty())
    return fehler(zweisprachig("Die Einstellungsdatei von OBS wurde nicht gefunden.", "The OBS settings file was not found."));
  return {};
}

std::expected<Ergebnis, Fehler> schreibeDocks(const DockAenderung& aenderung, const Installation& ziel) {
  if (auto r = pruefeZiel(ziel); !r) return std::unexpected(r.error());
  const std::string& datei = ziel.Datei;

  auto ini = LeseIni(datei);
  if (!ini)
    return fehler(zweisprachig("Die Einstellungsdatei von OBS ließ sich nicht lesen (" + datei + "). Es wurde nichts geändert.",
                               "The OBS settings file could not be read (" + datei + "). Nothing was changed."));
  auto alt = LeseDocks(*ini);
  DockListe neu = aenderung(alt.liste, alt.zustand);

  auto sicherung = SichereDatei(datei);
  if (!sicherung)
    return fehler(zweisprachig("Die Sicherung der OBS-Einstellungen hat nicht geklappt. Es wurde nichts geändert.",
                               "Backing up the OBS settings failed. Nothing was changed."));

  SetzeDocks(*ini, neu);
  if (!ini->Speichern())
    return fehler(zweisprachig("Die Einstellungsdatei von OBS ließ sich nicht schreiben. Es wurde nichts geändert.",
                               "The OBS settings file could not be written. Nothing was changed."));

  if (!PruefeDocks(datei, neu)) {
    if (StelleWiederHer(*sicherung, datei))
      return fehler(zweisprachig(
          "Die Kontrolle nach dem Eintragen ist fehlgeschlagen. Der alte Stand ist wiederhergestellt, an deinem OBS hat sich nichts geändert.",
          "The check after writing failed. The previous state has been restored, nothing changed in your OBS."));
    return fehler(zweisprachig(
        "Die Kontrolle ist fehlgeschlagen und der alte Stand ließ sich nicht zurückspielen. Die Sicherung liegt hier: ",
        "The check failed and the previous state could not be restored. The backup is here: ") + *sicherung);
  }

  Ergebnis e;
  e.Datei = datei;
  e.Sicherung = sicherungsOrdner();
  e.WarKaputt = alt.zustand == DockZustand::kaputt;
  for (const auto& eintrag : neu) {
    if (istUnserDock(eintrag)) {
      auto titel = eintrag.find("title");
      e.Docks.push_back(titel != eintrag.end() && titel->second.art == JsonWert::Art::text ? titel->second.text : "");
    } else {
      ++e.FremdDocks;
    }
  }
  return e;
}

}  // namespace vantiro
