#include "settings/transaktion.h"

#include "core/sprache.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "service/dockadresse.h"
#include "settings/sicherung.h"

namespace vantiro {

std::expected<void, Fehler> pruefeWunsch(const std::vector<DockWunsch>& wuensche) {
  if (wuensche.empty()) return fehler(zweisprachig("Wähle mindestens ein Dock aus.", "Choose at least one dock."));
  for (const auto& w : wuensche) {
    if (!gueltigerDock(w))
      return fehler(zweisprachig(
          "Vantiro hat eine unerwartete Dock-Adresse geschickt. Es wurde nichts geändert. Versuch es in ein paar Minuten nochmal.",
          "Vantiro sent an unexpected dock address. Nothing was changed. Try again in a few minutes."));
  }
  return {};
}

std::expected<void, Fehler> pruefeZiel(const Installation& ziel) {
  if (!ziel.Datei.empty() && ziel.Laeuft)
    return fehler(zweisprachig("OBS läuft noch. Solange OBS offen ist, lässt sich nichts einrichten.",
                               "OBS is still running. Nothing can be set up while OBS is open."));
  return pruefeDatei(ziel);
}

std::expected<void, Fehler> pruefeDatei(const Installation& ziel) {
  if (ziel.Datei.empty() && !ziel.Grund.empty()) return fehler(ziel.Grund);
  if (ziel.Datei.empty())
    return fehler(zweisprachig("Die Einstellungsdatei von OBS wurde nicht gefunden.", "The OBS settings file was not found."));
  return {};
}

namespace {

std::string versionUnbekannt(const std::string& datei) {
  return zweisprachig("Die Version dieses OBS ist nicht bekannt, und ältere und neuere OBS-Versionen lesen die Docks in "
                      "der Einstellungsdatei (" + datei + ") an verschiedenen Stellen. Es wurde nichts geändert. Starte "
                      "OBS einmal, schließe es wieder und versuche es dann nochmal.",
                      "The version of this OBS is not known, and older and newer OBS versions read the docks in the "
                      "settings file (" + datei + ") from different places. Nothing was changed. Start OBS once, close "
                      "it again and then try again.");
}

}  // namespace

std::expected<DockPlan, Fehler> planeDocks(const DockAenderung& aenderung, const Installation& ziel) {
  // Planned while OBS may still run; written only once it is closed.
  if (auto r = pruefeDatei(ziel); !r) return std::unexpected(r.error());
  const std::string& datei = ziel.Datei;

  auto ini = LeseIni(datei);
  if (!ini)
    return fehler(zweisprachig("Die Einstellungsdatei von OBS ließ sich nicht lesen (" + datei + "). Es wurde nichts geändert.",
                               "The OBS settings file could not be read (" + datei + "). Nothing was changed."));
  // A read-only mark is the user's: the file is left as it is, and the user
  // told, rather than written and left writable.
  if (ersetzbar(datei) == Ersetzbar::schreibgeschuetzt)
    return fehler(zweisprachig("Die Einstellungsdatei von OBS ist schreibgeschützt: " + datei +
                                   ". Es wurde nichts geändert. Nimm in den Eigenschaften der Datei den Haken bei "
                                   "„Schreibgeschützt“ heraus und versuche es dann nochmal.",
                               "The OBS settings file is read-only: " + datei +
                                   ". Nothing was changed. Untick “Read-only” in the file's properties, then try again."));
  // Read, changed and checked as the target's OBS reads the file; both ways
  // when its version is not known, and then only where both agree.
  DockPlan p{.leser = obsLeserFuer(ziel.Version)};
  const auto& leser = p.leser;
  if (leser.size() > 1 && docksFund(*ini, leser[0]).wert != docksFund(*ini, leser[1]).wert) return fehler(versionUnbekannt(datei));
  p.alt = LeseDocks(*ini, leser[0]);
  p.neu = aenderung(p.alt.liste, p.alt.zustand);
  p.ini = std::move(*ini);
  if (!SetzeDocks(p.ini, p.neu, leser[0]))
    return fehler(zweisprachig(
        "Die Zeile der Docks in der Einstellungsdatei (" + datei +
            ") teilt sich ihre Zeile mit anderem Text und lässt sich nicht allein ändern. Es wurde nichts geändert.",
        "The docks line in the settings file (" + datei +
            ") shares its line with other text and cannot be changed on its own. Nothing was changed."));
  std::string wert = iniMaskieren(dockJSON(p.neu));
  for (ObsLeser l : leser) {
    ObsFund f = docksFund(p.ini, l);
    if (f.wert == wert) continue;
    if (f.gestoppt)
      return fehler(zweisprachig("OBS liest die Einstellungsdatei (" + datei +
                                     ") nur bis zu einer Zeile „[]“ oder einem Nullzeichen und sähe die Docks dahinter "
                                     "nicht. Es wurde nichts geändert.",
                                 "OBS reads the settings file (" + datei +
                                     ") only up to a line “[]” or a null character and would not see the docks behind "
                                     "it. Nothing was changed."));
    return fehler(versionUnbekannt(datei));
  }
  return p;
}

std::expected<Ergebnis, Fehler> schreibeDocks(const DockAenderung& aenderung, const Installation& ziel) {
  if (auto r = pruefeZiel(ziel); !r) return std::unexpected(r.error());
  const std::string& datei = ziel.Datei;
  auto geplant = planeDocks(aenderung, ziel);
  if (!geplant) return std::unexpected(geplant.error());
  auto& [plan, alt, neu, leser] = *geplant;

  auto sicherung = SichereDatei(datei);
  if (!sicherung && sicherung.error().verweigert)
    // A guarded folder, or missing rights: say where and what to do.
    return fehler(zweisprachig("Die Sicherung der OBS-Einstellungen hat nicht geklappt: Das System hat das Schreiben in "
                               "den Ordner " + sicherungsOrdner() + " verweigert. ",
                               "Backing up the OBS settings failed: the system refused writing to the folder " +
                                   sicherungsOrdner() + ". ") +
                      (imGeschuetztenOrdner(sicherungsOrdner())
                           ? verweigertUrsache()
                           : zweisprachig("Prüfe die Rechte dieses Ordners und versuche es nochmal.",
                                          "Check the permissions of this folder and try again.")) +
                      zweisprachig(" Es wurde nichts geändert.", " Nothing was changed."),
                  sicherung.error().grund);
  if (!sicherung) {
    // A full disk or a cloud folder that did not serve the file says so.
    std::string ursache = schreibUrsache(sicherung.error(), sicherungsOrdner());
    return fehler(zweisprachig("Die Sicherung der OBS-Einstellungen hat nicht geklappt. ",
                               "Backing up the OBS settings failed. ") +
                      (ursache.empty() ? "" : ursache + " ") + zweisprachig("Es wurde nichts geändert.", "Nothing was changed."),
                  sicherung.error().grund);
  }

  if (auto r = plan.Speichern(); !r) {
    // A full disk or a cloud folder says so instead; a guarded folder's
    // likely cause comes after what holds a file most often.
    std::string ursache = schreibUrsache(r.error(), datei);
    if (!ursache.empty() && (r.error().voll || r.error().cloud))
      return fehler(zweisprachig("Die Einstellungsdatei von OBS ließ sich nicht schreiben: " + datei +
                                     ". Es wurde nichts geändert. ",
                                 "The OBS settings file could not be written: " + datei + ". Nothing was changed. ") +
                        ursache,
                    r.error().grund.empty() ? r.error().text : r.error().grund);
    return fehler(zweisprachig("Die Einstellungsdatei von OBS ließ sich nicht schreiben: " + datei +
                                   ". Es wurde nichts geändert. Schließe Programme, die die Datei offen halten könnten "
                                   "(OBS, einen Editor, ein Sicherungsprogramm), prüfe in den Eigenschaften der Datei, dass "
                                   "sie nicht schreibgeschützt ist, und versuche es dann nochmal.",
                               "The OBS settings file could not be written: " + datei +
                                   ". Nothing was changed. Close programs that may hold the file open (OBS, an editor, a "
                                   "backup tool), check in the file's properties that it is not read-only, and then try "
                                   "again.") +
                      (ursache.empty() ? "" : " " + ursache),
                  r.error().grund.empty() ? r.error().text : r.error().grund);
  }

  if (!PruefeDocks(datei, neu, leser)) {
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
  e.Sicherung = *sicherung;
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
