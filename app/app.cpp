#include "app/app.h"

#include <rapidjson/document.h>

#include <sodium.h>

#include <thread>

#include "core/fortschritt.h"
#include "core/json.h"
#include "core/jsonlesen.h"
#include "core/konfig.h"
#include "core/text.h"
#include "obs/portable.h"
#include "platform/zufall.h"
#include "service/verbindung.h"
#include "targets/liste.h"
#include "update/selbst.h"
#include "update/stand.h"

namespace vantiro {

std::string_view statusText(KoppelStatus s) {
  switch (s) {
    case KoppelStatus::keiner: return "";
    case KoppelStatus::wartet: return "wartet";
    case KoppelStatus::fehler: return "fehler";
    case KoppelStatus::abgelaufen: return "abgelaufen";
  }
  return "";
}

App::~App() {
  halte(*uhr);
  std::unique_lock lock(aufgabenMu);
  aufgabenEnde.wait(lock, [this] { return aufgaben == 0; });
}

std::unique_ptr<App> NeueApp(std::shared_ptr<Uhr> uhr) {
  unsigned char bytes[16];
  zufallsBytes(bytes, sizeof bytes);
  auto app = std::make_unique<App>();
  if (uhr) app->uhr = std::move(uhr);
  app->token = hexText(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  app->kontakt = jetzt(*app->uhr);
  if (auto v = LadeVerbindung()) app->verbindung = std::make_shared<const Verbindung>(std::move(*v));
  return app;
}

void imHintergrund(App& app, std::function<void()> aufgabe) {
  auto fertig = [&app] {
    std::lock_guard lock(app.aufgabenMu);
    --app.aufgaben;
    app.aufgabenEnde.notify_all();
  };
  {
    std::lock_guard lock(app.aufgabenMu);
    ++app.aufgaben;
  }
  try {
    std::thread([aufgabe = std::move(aufgabe), fertig] {
      aufgabe();
      fertig();
    }).detach();
  } catch (const std::system_error&) {
    fertig();  // no thread: the task is lost, the App does not wait for it
  }
}

namespace {

// The status reads both under zMu: never work without its kind.
void meldeArbeitArt(App& app, std::string_view art, int aenderung) {
  std::lock_guard lock(app.zMu);
  app.arbeitArt = art;
  vantiro::meldeArbeit(aenderung);
}

}  // namespace

Arbeit::Arbeit(App& a, std::string_view art) : app(a), lock(a.mu) { meldeArbeitArt(app, art, 1); }

Arbeit::Arbeit(App& a, std::string_view art, std::try_to_lock_t) : app(a), lock(a.mu, std::try_to_lock) {
  if (lock) meldeArbeitArt(app, art, 1);
}

Arbeit::~Arbeit() {
  if (lock) meldeArbeitArt(app, "", -1);
}

Fehler arbeitBesetzt(App& app) {
  std::string art;
  {
    std::lock_guard lock(app.zMu);
    art = app.arbeitArt;
  }
  std::string was = art == "entfernen"     ? zweisprachig("Gerade werden die Vantiro-Docks aus OBS entfernt.",
                                                          "The Vantiro docks are being removed from OBS right now.")
                    : art == "obs-starten" ? zweisprachig("Gerade wird OBS gestartet.", "OBS is being started right now.")
                    : art == "update"      ? zweisprachig("Gerade wird dieses Programm aktualisiert.",
                                                          "This program is being updated right now.")
                    : art == "einrichten"  ? zweisprachig("Gerade wird Vantiro in OBS eingerichtet.",
                                                          "Vantiro is being set up in OBS right now.")
                                           // it ended just now
                                           : zweisprachig("Gerade lief noch eine andere Arbeit.",
                                                          "Other work was still running just now.");
  return {was + zweisprachig(" Warte, bis das fertig ist, und versuch es dann nochmal. Es wurde nichts geändert.",
                             " Wait until it has finished, then try again. Nothing was changed.")};
}

Zeitpunkt letzterKontakt(App& app) {
  std::lock_guard lock(app.zMu);
  return app.kontakt;
}

std::vector<Installation> installationen(App& app) {
  std::vector<std::string> extra;
  {
    std::lock_guard lock(app.zMu);
    extra = app.zusatz;
  }
  return FindeInstallationen(extra);
}

void sucheImHintergrund(App& app) {
  auto gefunden = suchePortable(portableSearchRoots(), std::chrono::seconds(4));
  std::lock_guard lock(app.zMu);
  app.zusatz.insert(app.zusatz.end(), gefunden.begin(), gefunden.end());
  app.sucheLief = true;
}

void pruefeUpdate(App& app) {
  auto s = neuererStand();
  if (!s) return;
  // A release that failed here before is not tried again by itself, and
  // one that cannot be written beside the program is not tried at all: the
  // page offers the download instead.
  std::string hindernis, grund;
  if (auto f = gescheitertesUpdate(); f && f->version == s->version) {
    hindernis = "gescheitert";
    grund = f->grund.empty() ? f->text : alsGrund(Fehler{f->text, f->grund});
  } else if (auto ersetzen = programmErsetzbar(); ersetzen != Ersetzbar::ja) {
    hindernis = ersetzen == Ersetzbar::schreibgeschuetzt ? "schreibgeschuetzt" : "ordner";
    grund = programmPfad();
  }
  std::lock_guard lock(app.zMu);
  app.update = std::make_shared<const Stand>(std::move(*s));
  app.updateHindernis = hindernis;
  app.updateGrund = grund;
}

namespace {

// The running work's kind and step; null when none runs.
std::string arbeitJSON(const std::string& art, const Fortschritt& f) {
  if (art.empty() && f.schritt.empty()) return "null";
  JsonObjekt o;
  o.feld("art", jsonString(art)).feld("schritt", jsonString(f.schritt));
  if (f.schritt == "download") o.feld("bytes", std::to_string(f.bytes)).feld("gesamt", std::to_string(f.gesamt));
  if (f.schritt == "obs-schliessen") o.feld("sekunden", std::to_string(f.sekunden));
  return o.text();
}

}  // namespace

std::string browserAdresse(App& app, const std::string& fensterAdresse, std::chrono::milliseconds gueltig) {
  unsigned char bytes[16];
  zufallsBytes(bytes, sizeof bytes);
  std::string code = hexText(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  Zeitpunkt bis = jetzt(*app.uhr) + std::chrono::duration_cast<Zeitpunkt::duration>(gueltig);
  {
    std::lock_guard lock(app.zMu);
    app.einmalCode = code;
    app.einmalBis = bis;
  }
  return fensterAdresse.substr(0, fensterAdresse.find('#')) + "#c=" + code;
}

std::expected<std::string, Fehler> einloesen(App& app, const Anfrage& a) {
  rapidjson::Document d;
  d.Parse(a.koerper.data(), a.koerper.size());
  std::string code = d.HasParseError() || !d.IsObject() ? "" : jsonTextOderLeer(d, "code");
  bool gut = false;
  {
    std::lock_guard lock(app.zMu);
    gut = !app.einmalCode.empty() && code.size() == app.einmalCode.size() &&
          sodium_memcmp(code.data(), app.einmalCode.data(), code.size()) == 0 && jetzt(*app.uhr) < app.einmalBis;
    // Used once, or tried with a wrong code: gone either way.
    if (!code.empty()) app.einmalCode.clear();
  }
  if (!gut)
    return fehler(zweisprachig("Diese Adresse gilt nur für einen Aufruf kurz nach dem Start und ist schon benutzt oder "
                               "abgelaufen. Schließe dieses Fenster und starte „Vantiro für OBS“ nochmal.",
                               "This address is good for one visit shortly after the start and has been used or has "
                               "expired. Close this window and start “Vantiro für OBS” again."));
  return JsonObjekt().feld("token", jsonString(app.token)).text();
}

std::expected<std::string, Fehler> stand(App& app, const Anfrage&) {
  auto liste = installationen(app);  // outside zMu: it may be slow
  std::lock_guard lock(app.zMu);
  std::string inst = "null";
  if (!liste.empty()) {
    std::vector<std::string> teile;
    for (const auto& i : liste) teile.push_back(installationJSON(i));
    inst = jsonArray(teile);
  }
  bool wartet = app.koppel && app.koppelStat == KoppelStatus::wartet;
  JsonObjekt o;
  o.feld("version", jsonString(programmVersion))
      .feld("installationen", inst)
      .feld("sucheFertig", jsonBool(app.sucheLief))
      .feld("koppeln", jsonString(statusText(app.koppelStat)))
      .feld("koppelText", jsonString(app.koppelText.text()))
      .feld("kennwort", jsonString(wartet ? app.koppel->kennwort : ""))
      .feld("adresse", jsonString(wartet ? app.koppel->adresse : ""))
      .feld("update", jsonBool(app.update != nullptr && app.updateHindernis.empty()))
      .feld("arbeitet", jsonBool(arbeitLaeuft()))
      .feld("letztes", app.letzteNummer == 0 ? "null"
                                             : JsonObjekt()
                                                   .feld("nummer", std::to_string(app.letzteNummer))
                                                   .feld("art", jsonString(app.letzteArt))
                                                   .feld("antwort", app.letztesErgebnis)
                                                   .text())
      .feld("arbeit", arbeitJSON(app.arbeitArt, fortschritt()));
  if (app.update && !app.updateHindernis.empty())
    o.feld("updateHindernis", JsonObjekt()
                                  .feld("art", jsonString(app.updateHindernis))
                                  .feld("version", jsonString(app.update->version))
                                  .feld("grund", jsonString(app.updateGrund))
                                  .feld("adresse", jsonString(std::string(dienstAdresse) + std::string(programmDownload)))
                                  .text());
  if (app.verbindung) {
    std::vector<std::string> docks;
    for (const auto& d : app.verbindung->docks)
      docks.push_back(JsonObjekt().feld("id", jsonString(d.id)).feld("titel", jsonString(d.titel)).text());
    o.feld("kanal", jsonString(app.verbindung->kanal)).feld("docks", jsonArray(docks));
  }
  return o.text();
}

}  // namespace vantiro
