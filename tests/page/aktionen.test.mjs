// What the page's buttons do, end to end: the real program, the service
// stand-in, OBS folders on disk and a fake obs64.exe; every view and question
// is photographed at both sizes in both languages.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  DIENST, PROGRAMM, ordner, obsOrdner, verbunden, starte, seite, bilderHier, text, polls, warte, steuere, legeAb,
  signiert, sha256, zip, beende, barrieren, prozesseVon, layoutFehler, GROESSEN, antworte, sicherungsPfad, hauptKnoepfe,
  portabel, obsLaeuft, keinPlugin, mitschnitt, ergebnisDa,
  entferneImErgebnis,
} from "./hilfen.mjs";


test("docks way: set-up, result with help picture, start of OBS, removal from the set-up view", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  const obs = portabel(d, "OBS Portabel");
  const vorher = fs.readFileSync(obs.user);
  const prog = await starte(d);
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    assert.deepEqual(await barrieren(p), []);
    const einrichten = mitschnitt(p, "einrichten");
    await p.click("#hauptknopf");
    await ergebnisDa(p);
    assert.deepEqual(einrichten, [{ ordner: obs.einstellungen, docks: ["feed", "chat"] }]);
    assert.equal(await text(p, "#ergebnisTitel"), "Fertig.");
    assert.equal(await text(p, "#ergebnisText"),
                 "Starte OBS: Die Docks „Aktivität“ und „Chat“ sind da. Zieh sie an die Stelle, wo du sie haben willst. Deine eigenen Docks sind unverändert.");
    const bild = await p.locator("#hilfe svg").textContent();
    assert.match(bild, /Datei.*Bearbeiten.*Ansicht.*Docks.*Profil.*Szenen.*Quellen.*✓Aktivität.*✓Chat/);
    // The backup line names the folder and time of the file that holds the
    // settings as they were, its whole path beneath, and shows it in Explorer.
    assert.match(await text(p, "#sicherung"), /^Sicherung deiner bisherigen Einstellungen: im Ordner „Sicherungen“, vom \d\d\.\d\d\.\d{4}, \d\d:\d\d/);
    const sicherung = await sicherungsPfad(p);
    assert.deepEqual(fs.readFileSync(sicherung), vorher);
    await p.click('#sicherung button[data-aktion="zeigen"]');
    const geoeffnet = path.join(d, "geoeffnet.txt");
    for (let i = 0; i < 100 && !fs.readFileSync(geoeffnet, "utf8").includes(path.dirname(sicherung)); i++) await warte(50);
    assert.equal(fs.readFileSync(geoeffnet, "utf8").trim().split("\n").pop(), path.dirname(sicherung), "the backup's folder opened");
    assert.equal(await text(p, "#ergebnisObs"), "Portables OBS · Desktop › OBS Portabel", "the result names the OBS");
    const user = fs.readFileSync(obs.user, "utf8");
    assert.match(user, new RegExp(`${DIENST}/dock/feed`));
    assert.match(user, new RegExp(`${DIENST}/dock/chat`));
    assert.match(user, /Mein Alert/, "the foreign dock stays");
    assert.deepEqual(await barrieren(p), []);
    await bilderHier(p, "ergebnis-docks");

    await p.click("#starten");
    await p.waitForFunction(() => document.getElementById("startMeldung").textContent !== "");
    assert.equal(await text(p, "#startMeldung"), "OBS startet. Dieses Programm kannst du jetzt schließen.");
    const aufruf = path.join(path.dirname(obs.exe), "aufruf.txt");
    for (let i = 0; i < 100 && !fs.existsSync(aufruf); i++) await warte(50);
    assert.equal(fs.readFileSync(aufruf, "utf8").split("\n")[1], "--portable");
    // A second click while it runs starts no second OBS and says so.
    fs.rmSync(aufruf);
    await polls();
    await p.click("#starten");
    await p.waitForFunction(() => /schon/.test(document.getElementById("startMeldung").textContent));
    assert.equal(await text(p, "#startMeldung"), "OBS läuft schon. Dieses Programm kannst du jetzt schließen.");
    await warte(500);  // a second OBS would have written its call by now
    assert.equal(fs.existsSync(aufruf), false, "no second start");
    assert.equal(prozesseVon(obs.exe).length, 1, "one OBS");
    beende(obs.exe);

    await p.click("#zurueck");
    await p.waitForSelector("#einrichten:not([hidden])");
    await p.waitForSelector('#meldungen button[data-aktion="entfernen-frage"]', { timeout: 10000 });
    assert.match(await text(p, "#meldungen"), /^In diesem OBS ist Vantiro schon eingerichtet\./);
    // A double click opens the question and does not answer it.
    const entfernen = mitschnitt(p, "entfernen");
    await p.dblclick('#meldungen button[data-aktion="entfernen-frage"]');
    assert.match(await text(p, "#meldungen"), /^Wirklich entfernen\?/);
    // Keeping everything is the default: first, in the main style, with the keyboard on it.
    assert.equal(await text(p, "#meldungen .knoepfe"), "Abbrechen\nJa, entfernen");
    assert.equal(await p.getAttribute('#meldungen button[data-aktion="entfernen-ja"]', "class"), "gefahr", "not the main violet button");
    assert.equal(await p.getAttribute('#meldungen button[data-aktion="entfernen-nein"]', "class"), "haupt");
    assert.equal(await p.evaluate(() => document.activeElement.dataset.aktion), "entfernen-nein");
    await warte(300);
    assert.deepEqual(entfernen, []);
    await bilderHier(p, "entfernen-frage");
    await antworte(p, '#meldungen button[data-aktion="entfernen-nein"]');
    await p.click('#meldungen button[data-aktion="entfernen-frage"]');
    await antworte(p, '#meldungen button[data-aktion="entfernen-ja"]');
    await ergebnisDa(p);
    assert.equal(await text(p, "#ergebnisTitel"), "Entfernt.");
    assert.equal(await text(p, "#ergebnisText"), "Vantiro ist aus diesem OBS entfernt. Deine eigenen Docks sind unverändert.");
    assert.equal(await p.isHidden("#hilfe"), true);
    assert.equal(await p.locator("#entfernenZeile button").count(), 0);
    assert.match(await text(p, "#sicherung"), /^Sicherung deiner bisherigen Einstellungen: im Ordner „Sicherungen“/);
    assert.deepEqual(fs.readFileSync(obs.user), vorher, "the settings file is back to its bytes");
    await bilderHier(p, "ergebnis-entfernt");
    await zu();
  } finally { prog.ende(); beende(obs.exe); }
});

test("a result survives a reload of the page until it is left; a new page starts without it", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  portabel(d, "OBS Portabel");
  const prog = await starte(d);
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    await p.click("#hauptknopf");
    await ergebnisDa(p);
    await p.reload();
    await ergebnisDa(p);
    assert.equal(await text(p, "#ergebnisTitel"), "Fertig.");
    assert.match(await text(p, "#ergebnisText"), /Die Docks „Aktivität“ und „Chat“ sind da\./);
    assert.match(await text(p, "#sicherung"), /^Sicherung deiner bisherigen Einstellungen: .+/);
    const zweite = await seite(prog.adresse);
    await zweite.p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    await warte(1600);  // a poll
    assert.equal(await zweite.p.isHidden("#ergebnisAnsicht"), true, "a new page shows the set-up view");
    await zweite.zu();
    await p.click("#zurueck");
    await p.waitForSelector("#einrichten:not([hidden])");
    await p.reload();
    await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    await warte(1600);
    assert.equal(await p.isHidden("#ergebnisAnsicht"), true, "a result that was left does not come back");
    await zu();
  } finally { prog.ende(); }
});

test("plugin way in English with one dock; removal from the result view sends the result's folder", async () => {
  const paket = zip([["vantiro/", ""], ["vantiro/bin/64bit/vantiro.dll", "MZ dll"], ["vantiro/data/locale/", ""],
                     ["vantiro/data/locale/en-US.ini", "Titel=Activity\n"]]);
  await legeAb("/uploads/obs-plugin/stand.json", signiert(JSON.stringify(
    { version: "1.2.0", datei: "vantiro-seite.zip", sha256: sha256(paket), obsMin: "28.0", obsMax: "" })));
  await legeAb("/uploads/obs-plugin/vantiro-seite.zip", paket);
  const d = ordner();
  verbunden(d);
  const a = portabel(d, "OBS A"), b = portabel(d, "OBS B");
  const prog = await starte(d);
  try {
    // Once set up, the status lists neither OBS: no OBS is active any more.
    let ohneObs = false;
    const { p, zu } = await seite(prog.adresse, { sprache: "en-US", umschreiben: (s) => (ohneObs ? { ...s, installationen: [] } : s) });
    await p.waitForFunction(() => document.querySelectorAll("#obsListe .zeile").length === 2, null, { timeout: 15000 });
    await p.locator("#obsListe .zeile", { hasText: "OBS B" }).locator("input").check();
    await p.locator("#docks input").nth(1).uncheck();
    await p.click("#hauptknopf");
    await ergebnisDa(p);
    assert.equal(await text(p, "#ergebnisTitel"), "Done.");
    assert.equal(await text(p, "#ergebnisText"),
                 "The plugin “Vantiro für OBS” is installed. The next time OBS starts, the dock “Aktivität” is there. Drag it to where you want it. Your own docks are untouched.");
    assert.ok(fs.existsSync(path.join(b.wurzel, "obs-plugins", "64bit", "vantiro.dll")));
    assert.ok(fs.existsSync(path.join(b.wurzel, "data", "obs-plugins", "vantiro", "einrichter.json")));
    assert.ok(!fs.existsSync(path.join(a.wurzel, "obs-plugins")), "only the chosen OBS");
    const bild = await p.locator("#hilfe svg").textContent();
    assert.match(bild, /File.*Edit.*View.*Docks.*Profile.*Scenes.*Sources.*✓Aktivität$/);
    assert.equal(await p.locator("#hilfe svg text", { hasText: "Edit" }).getAttribute("x"), "44");
    assert.equal(await p.locator("#hilfe svg text", { hasText: "View" }).getAttribute("x"), "80");
    await bilderHier(p, "ergebnis-plugin-en");

    ohneObs = true;
    await p.waitForFunction(() => !document.querySelector("#obsListe .zeile"), null, { timeout: 10000 });
    const entfernen = mitschnitt(p, "entfernen");
    await p.click('#entfernenZeile button[data-aktion="entfernen-frage"]');
    assert.equal(await text(p, "#entfernenZeile"), "Really remove?\nCancel\nYes, remove");
    assert.deepEqual(await hauptKnoepfe(p), ["entfernen-nein"], "Start OBS steps back while the question is open");
    await bilderHier(p, "ergebnis-entfernen-frage-en");
    await antworte(p, '#entfernenZeile button[data-aktion="entfernen-ja"]');
    await p.waitForFunction(() => document.getElementById("ergebnisTitel").textContent === "Removed.", null, { timeout: 60000 });
    assert.deepEqual(entfernen, [{ ordner: b.einstellungen, docks: ["feed"] }]);
    assert.ok(!fs.existsSync(path.join(b.wurzel, "obs-plugins", "64bit", "vantiro.dll")));
    assert.equal(await text(p, "#ergebnisText"), "Vantiro has been removed from this OBS. Your own docks are untouched.");
    await zu();
  } finally { prog.ende(); }
});

test("the questions about a running OBS repeat the action with their flags", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  const obs = portabel(d, "OBS Portabel");
  const log = path.join(obs.einstellungen, "logs", "2025-03-07 09-01-10.txt");
  const vorher = fs.readFileSync(obs.user);
  const prog = await starte(d);
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      const de = sprache === "de-DE";
      const { p, zu } = await seite(prog.adresse, { sprache });
      await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
      const einrichten = mitschnitt(p, "einrichten");

      // Streaming: nothing is changed, and there is nothing to click.
      fs.appendFileSync(log, "09:30:00.000: ==== Streaming Start ===============================================\n");
      await obsLaeuft(obs);
      await p.click("#hauptknopf");
      await p.waitForSelector("#meldungen .box.gelb");
      // The output the log shows is named.
      assert.equal(await text(p, "#meldungen"), de
        ? "Du bist gerade live. Deshalb wird OBS jetzt nicht geschlossen und nichts geändert. Klicke danach nochmal auf „In OBS einrichten“."
        : "You are live right now. So OBS will not be closed and nothing is changed. Click “Set up in OBS” again once it has ended.");
      assert.equal(await p.locator("#meldungen button").count(), 0);
      assert.deepEqual(fs.readFileSync(obs.user), vorher, "nothing changed");
      assert.equal(prozesseVon(obs.exe).length > 0, true, "OBS is not closed");
      await bilderHier(p, "frage-sendung" + (de ? "" : "-en"));

      // Running, log safe: close and set up.
      fs.appendFileSync(log, "09:40:00.000: ==== Streaming Stop ================================================\n");
      await p.click("#hauptknopf");
      await p.waitForSelector('#meldungen button[data-aktion="schliessen"]');
      assert.equal(await text(p, "#meldungen .knoepfe"), de ? "Nicht jetzt\nOBS jetzt schließen und einrichten" : "Not now\nClose OBS now and set up");
      assert.deepEqual(await hauptKnoepfe(p), ["abbrechen"], "the safe answer is the one main button");
      assert.deepEqual(await barrieren(p), []);
      await bilderHier(p, "frage-obs-laeuft" + (de ? "" : "-en"));
      await antworte(p, '#meldungen button[data-aktion="schliessen"]');
      await ergebnisDa(p);
      assert.deepEqual(einrichten.map((k) => [k.schliessen, k.keinStream]),
                       [[undefined, undefined], [undefined, undefined], [true, undefined]]);

      const entfernen = mitschnitt(p, "entfernen");
      // Removal from the result view during a stream: nothing happens.
      fs.appendFileSync(log, "09:45:00.000: ==== Recording Start ===============================================\n");
      await obsLaeuft(obs);
      await p.click('#entfernenZeile button[data-aktion="entfernen-frage"]');
      await antworte(p, '#entfernenZeile button[data-aktion="entfernen-ja"]');
      await p.waitForSelector("#meldungenFertig .box.gelb");
      // Refused for the recording: no "Done." above it, and the button to try again is in the message.
      assert.equal(await text(p, "#meldungenFertig"), de
        ? "In OBS läuft gerade die Aufnahme. Deshalb wird OBS jetzt nicht geschlossen und nichts geändert. Klicke danach hier nochmal auf „Entfernen“.\nEntfernen"
        : "OBS is running the recording right now. So OBS will not be closed and nothing is changed. Click “Remove” here again once it has ended.\nRemove");
      assert.equal(await text(p, "#ergebnisTitel"), de ? "Noch nicht entfernt" : "Not removed yet");
      for (const sel of ["#haken", "#ergebnisText", "#starten", "#hilfe", "#sicherung"]) assert.equal(await p.isVisible(sel), false, sel);
      await bilderHier(p, "ergebnis-frage-sendung" + (de ? "" : "-en"));
      fs.appendFileSync(log, "09:46:00.000: ==== Recording Stop ================================================\n");
      beende(obs.exe);

      // Removal from the result view with OBS running and a log that cannot tell.
      fs.appendFileSync(log, "09:50:00.000: ==== Shutting down ==================================================\n");
      await obsLaeuft(obs);
      await p.click('#meldungenFertig button[data-aktion="nochmal"]');
      await p.waitForSelector('#meldungenFertig button[data-aktion="schliessen"]');
      assert.match(await text(p, "#meldungenFertig"), de ? /^OBS läuft gerade\. Zum Entfernen/ : /^OBS is running\. It has to close briefly for the removal\./);
      assert.equal(await text(p, '#meldungenFertig button[data-aktion="schliessen"]'), de ? "OBS jetzt schließen und entfernen" : "Close OBS now and remove");
      await bilderHier(p, "ergebnis-frage-obs-laeuft" + (de ? "" : "-en"));
      await antworte(p, '#meldungenFertig button[data-aktion="schliessen"]');
      await p.waitForSelector('#meldungenFertig button[data-aktion="kein-stream"]', { timeout: 30000 });
      assert.equal(await text(p, "#meldungenFertig .knoepfe"), de ? "Ich bin live – später\nIch bin nicht live, OBS schließen" : "I'm live – later\nI'm not live, close OBS");
      await bilderHier(p, "ergebnis-frage-nachfragen" + (de ? "" : "-en"));
      await antworte(p, '#meldungenFertig button[data-aktion="abbrechen"]');
      assert.equal(await text(p, "#meldungenFertig"), "");
      await p.click('#entfernenZeile button[data-aktion="entfernen-frage"]');
      await antworte(p, '#entfernenZeile button[data-aktion="entfernen-ja"]');
      await antworte(p, '#meldungenFertig button[data-aktion="schliessen"]');
      await antworte(p, '#meldungenFertig button[data-aktion="kein-stream"]');
      await p.waitForFunction((t) => document.getElementById("ergebnisTitel").textContent === t, de ? "Entfernt." : "Removed.", { timeout: 60000 });
      assert.deepEqual(entfernen.map((k) => [k.schliessen, k.keinStream]),
                       [[undefined, undefined], [undefined, undefined], [true, undefined], [undefined, undefined], [true, undefined], [true, true]]);
      // The set-up view's own "nachfragen" question.
      await p.click("#zurueck");
      await obsLaeuft(obs);
      await p.click("#hauptknopf");
      await antworte(p, '#meldungen button[data-aktion="schliessen"]');
      await p.waitForSelector('#meldungen button[data-aktion="kein-stream"]', { timeout: 30000 });
      assert.match(await text(p, "#meldungen"), de ? /Wird OBS jetzt geschlossen, endet ein laufender Stream\./ : /Closing OBS now would end a running stream\./);
      await bilderHier(p, "frage-nachfragen" + (de ? "" : "-en"));
      await antworte(p, '#meldungen button[data-aktion="kein-stream"]');
      await ergebnisDa(p);
      assert.deepEqual(einrichten.slice(-3).map((k) => [k.schliessen, k.keinStream]),
                       [[undefined, undefined], [true, undefined], [true, true]]);
      // Back to a log that tells, and without our docks, for the next language.
      await entferneImErgebnis(p);
      fs.writeFileSync(log, "09:01:10.123: OBS 31.0.2 (64-bit, windows)\n");
      await zu();
    }
  } finally { prog.ende(); beende(obs.exe); }
});

test("the plugin download is cancelled from the working notice: nothing changed, OBS never closed", async () => {
  // 4 MiB at 80 KiB/s: it runs for a minute, steadily, never counted as stalled.
  const paket = Buffer.alloc(4 << 20, "x");
  const datei = "/uploads/obs-plugin/vantiro-abbruch.zip";
  await legeAb("/uploads/obs-plugin/stand.json", signiert(JSON.stringify(
    { version: "1.2.0", datei: "vantiro-abbruch.zip", sha256: sha256(paket), obsMin: "28.0", obsMax: "" })));
  await legeAb(datei, paket);
  await steuere("POST", `/steuer/art?pfad=${datei}&art=langsam:8192:100`);
  const d = ordner();
  verbunden(d);
  const obs = portabel(d, "OBS Portabel");
  const vorher = fs.readFileSync(obs.user);
  const prog = await starte(d);
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      const de = sprache === "de-DE";
      const { p, zu } = await seite(prog.adresse, { sprache });
      await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
      await obsLaeuft(obs);
      await p.click("#hauptknopf");
      await antworte(p, '#meldungen button[data-aktion="schliessen"]');
      const knopf = '#meldungen button[data-aktion="download-abbrechen"]';
      await p.waitForSelector(knopf, { timeout: 30000 });
      assert.ok(prozesseVon(obs.exe).length > 0, "OBS runs while the plugin downloads");
      assert.equal(await text(p, knopf), de ? "Abbrechen" : "Cancel");
      assert.equal(await p.isEnabled(knopf), true, "the one button that works while the set-up runs");
      await bilderHier(p, "download-abbrechen" + (de ? "" : "-en"));
      await p.click(knopf);
      await p.waitForFunction((t) => document.getElementById("meldungen").textContent === t,
                              de ? "Abgebrochen. Es wurde nichts geändert." : "Cancelled. Nothing was changed.", { timeout: 30000 });
      assert.deepEqual(fs.readFileSync(obs.user), vorher, "nothing changed");
      assert.ok(!fs.existsSync(path.join(obs.wurzel, "obs-plugins")), "no plugin");
      assert.ok(prozesseVon(obs.exe).length > 0, "OBS never closed");
      assert.equal(await p.isEnabled("#hauptknopf"), true);
      beende(obs.exe);
      await zu();
    }
  } finally {
    prog.ende();
    beende(obs.exe);
    await keinPlugin();
    await steuere("DELETE", `/steuer/datei?pfad=${datei}`);
  }
});

test("errors land in the red box of the visible view; one click, one request, and the buttons show the work", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  const obs = portabel(d, "OBS Portabel");
  const prog = await starte(d);
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    // A slow, failing set-up: its message is text, never markup.
    let anfragen = 0, freigeben;
    const frei = new Promise((r) => { freigeben = r; });
    await p.route("**/api/einrichten", async (route) => {
      anfragen++;
      await frei;
      route.fulfill({ status: 400, contentType: "application/json", body: JSON.stringify({ fehler: "Nichts geändert: <b>kaputt</b> & so" }) });
    });
    await p.dblclick("#hauptknopf");
    await p.click("#hauptknopf", { force: true }).catch(() => {});
    assert.equal(await p.isDisabled("#hauptknopf"), true);
    assert.equal(await p.getAttribute("#hauptknopf", "aria-busy"), "true");
    assert.match(await text(p, "#meldungen"), /^Einen Moment, „Vantiro für OBS“ wird eingerichtet …$/);
    await bilderHier(p, "arbeitet");
    freigeben();
    await p.waitForSelector("#meldungen .box.rot");
    assert.equal(anfragen, 1);
    // The message names its action first; what came from the program is text.
    assert.equal(await text(p, "#meldungen .box.rot"), "Einrichten hat nicht geklappt. Nichts geändert: <b>kaputt</b> & so");
    assert.equal(await p.locator("#meldungen .box.rot b").count(), 1);
    assert.equal(await p.locator("#meldungen .box.rot b", { hasText: "kaputt" }).count(), 0);
    assert.equal(await p.getAttribute("#hauptknopf", "aria-busy"), "false");
    await bilderHier(p, "fehler");
    await p.unroute("**/api/einrichten");

    // The same in the result view.
    await p.click("#hauptknopf");
    await ergebnisDa(p);
    // A start that fails tells why beneath the button; a double click starts once.
    let starts = 0;
    await p.route("**/api/obs-starten", async (route) => {
      starts++;
      await warte(800);
      route.fulfill({ status: 400, contentType: "application/json", body: JSON.stringify({ fehler: "OBS ließ sich nicht starten. Starte OBS bitte selbst." }) });
    });
    await p.dblclick("#starten");
    await p.waitForFunction(() => document.getElementById("startMeldung").textContent !== "");
    assert.equal(starts, 1);
    assert.equal(await text(p, "#startMeldung"), "OBS ließ sich nicht starten. Starte OBS bitte selbst.");
    let entfernenFrei;
    const entfernenWartet = new Promise((r) => { entfernenFrei = r; });
    await p.route("**/api/entfernen", async (route) => {
      await entfernenWartet;
      route.fulfill({ status: 400, contentType: "application/json", body: JSON.stringify({ fehler: "Entfernen ging nicht." }) });
    });
    await p.click('#entfernenZeile button[data-aktion="entfernen-frage"]');
    await antworte(p, '#entfernenZeile button[data-aktion="entfernen-ja"]');
    // While it runs, nothing in the result view can start anything else.
    await p.waitForSelector("#meldungenFertig .box.info");
    for (const sel of ["#starten", "#zurueck", "#entfernenZeile button"]) assert.equal(await p.isDisabled(sel), true, sel);
    await bilderHier(p, "ergebnis-arbeitet");
    entfernenFrei();
    await p.waitForSelector("#meldungenFertig .box.rot");
    // Under its own heading, with its button to try again, and nothing of the earlier success.
    assert.equal(await text(p, "#ergebnisTitel"), "Entfernen hat nicht geklappt");
    assert.equal(await text(p, "#meldungenFertig"), "Entfernen ging nicht.\nEntfernen");
    for (const sel of ["#starten", "#startMeldung", "#hilfe", "#sicherung", "#entfernenZeile button"]) assert.equal(await p.isVisible(sel), false, sel);
    await bilderHier(p, "ergebnis-fehler");
    await zu();
  } finally { prog.ende(); }
});

test("picking a folder adds a portable OBS and chooses it", async () => {
  const d = ordner();
  verbunden(d);
  const installiert = obsOrdner(path.join(d, "roaming", "obs-studio"), { version: "31.0.0" });
  const obs = obsOrdner(path.join(d, "Irgendwo", "Mein OBS"), { version: "31.0.2", portabel: true });
  fs.writeFileSync(path.join(d, "bin", "zenity"), `#!/bin/sh\nprintf '%s\\n' "${obs}/bin/64bit"\n`, { mode: 0o755 });
  const prog = await starte(d, { installiert });
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForSelector("#obsListe .zeile");
    await p.click("#ordnerLink");
    await p.waitForFunction(() => document.querySelectorAll("#obsListe .zeile").length === 2, null, { timeout: 10000 });
    assert.equal(await p.locator("#obsListe .zeile", { hasText: "Mein OBS" }).locator("input").isChecked(), true);
    assert.equal(await p.isEnabled("#hauptknopf"), true);

    fs.writeFileSync(path.join(d, "bin", "zenity"), `#!/bin/sh\nprintf '%s\\n' "${d}"\n`, { mode: 0o755 });
    await p.click("#ordnerLink");
    // The error stands beside the link that caused it, inside the window.
    await p.waitForSelector("#ordnerMeldung .box.rot");
    assert.match(await text(p, "#ordnerMeldung"), /^In diesem Ordner liegt kein portables OBS\./);
    for (const [breite, hoehe] of GROESSEN) {
      await p.setViewportSize({ width: breite, height: hoehe });
      await p.evaluate(() => { ordnerFehlerGezeigt = null; zeigeOrdnerFehler(); });
      assert.deepEqual(await layoutFehler(p, ["#ordnerLink", "#ordnerMeldung .box"], { wieSie: true }), [], `${breite} × ${hoehe}`);
    }
    await zu();
  } finally { prog.ende(); }
});

test("keyboard: every control is reached with Tab, shows its focus and works with Space and Enter", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  portabel(d, "OBS A");
  portabel(d, "OBS B");
  const prog = await starte(d);
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForFunction(() => document.querySelectorAll("#obsListe .zeile").length === 2, null, { timeout: 15000 });
    const erreicht = [];
    for (let i = 0; i < 12; i++) {
      await p.keyboard.press("Tab");
      erreicht.push(await p.evaluate(() => {
        const e = document.activeElement;
        const stil = getComputedStyle(e.closest(".zeile") || e);
        return { id: e.id || e.dataset.dock || e.type, fokus: stil.outlineStyle !== "none" };
      }));
    }
    const ids = erreicht.map((e) => e.id);
    for (const erwartet of ["anderes", "feed", "chat", "radio", "ordnerLink"]) assert.ok(ids.includes(erwartet), `${erwartet} in ${ids}`);
    assert.ok(erreicht.filter((e) => e.id !== undefined).every((e) => e.fokus), JSON.stringify(erreicht));

    // Space ticks a dock, the arrow keys choose an OBS, Enter sets up.
    await p.focus('#docks input[data-dock="chat"]');
    await p.keyboard.press("Space");
    assert.equal(await p.locator('#docks input[data-dock="chat"]').isChecked(), false);
    await p.keyboard.press("Space");
    await p.focus("#obsListe input >> nth=0");
    await p.keyboard.press("Space");
    assert.equal(await p.isEnabled("#hauptknopf"), true);
    await p.focus("#hauptknopf");
    await p.keyboard.press("Enter");
    await ergebnisDa(p);
    assert.equal(await p.evaluate(() => document.activeElement.id), "ergebnisTitel", "the keyboard moves to the result");
    assert.deepEqual(await barrieren(p), []);
    const imErgebnis = [];
    for (let i = 0; i < 3; i++) {
      await p.keyboard.press("Tab");
      imErgebnis.push(await p.evaluate(() => {
        const e = document.activeElement;
        return [e.id || e.dataset.aktion, getComputedStyle(e).outlineStyle !== "none"];
      }));
    }
    assert.deepEqual(imErgebnis, [["starten", true], ["zurueck", true], ["entfernen-frage", true]]);
    await p.keyboard.press("Space");
    assert.equal(await p.evaluate(() => document.activeElement.dataset.aktion), "entfernen-nein", "the keyboard is on the safe answer");
    await p.waitForFunction(() => performance.now() - frageSeit >= 500);
    await p.keyboard.press("Enter");
    assert.equal(await p.evaluate(() => document.activeElement.dataset.aktion), "entfernen-frage");
    await p.focus("#zurueck");
    await p.keyboard.press("Enter");
    await p.waitForSelector("#einrichten:not([hidden])");
    // The new view's start has the keyboard: the next Tab lands on its first control.
    await p.waitForFunction(() => document.activeElement.id === "intro");
    await p.keyboard.press("Tab");
    assert.equal(await p.evaluate(() => document.activeElement.id), "anderes");
    await zu();
  } finally { prog.ende(); }
});

test("a newer release: the banner, one update request, then the old version goes on and says why", async () => {
  await keinPlugin();
  const d = ordner();
  // A copy: should the update ever go through, it replaces the copy only.
  const programm = path.join(d, "vantiro-fuer-OBS");
  fs.copyFileSync(PROGRAMM, programm);
  fs.chmodSync(programm, 0o755);
  await steuere("DELETE", "/steuer/datei?pfad=/uploads/tarnel/vantiro-fuer-OBS.exe");
  await legeAb("/uploads/tarnel/stand.json", signiert(JSON.stringify({ version: "0.2.0", sha256: "a".repeat(64) })));
  verbunden(d);
  portabel(d, "OBS Portabel");
  const prog = await starte(d, { programm });
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      let updates = [];
      // The page goes on seeing the release: it still asks only once.
      // The download fails at once here: the request is held a moment so
      // that the banner can be seen before the error replaces it.
      const vorher = async (p) => {
        updates = mitschnitt(p, "selbst-update");
        if (sprache === "de-DE")
          await p.route("**/api/selbst-update", async (r) => { await new Promise((f) => setTimeout(f, 1500)); await r.continue(); });
      };
      const { p, zu } = await seite(prog.adresse, { sprache, vorher,
                                                    umschreiben: (s) => ({ ...s, update: true }) });
      if (sprache === "de-DE") {
        await p.waitForFunction(() => /neuere Fassung/.test(document.getElementById("meldungen").textContent), null, { timeout: 15000 });
        await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
        assert.equal(await p.isDisabled("#hauptknopf"), true, "no set-up while the update runs");
        await bilderHier(p, "update");
        await p.waitForFunction(() => !/neuere Fassung/.test(document.getElementById("meldungen").textContent), null, { timeout: 15000 });
        assert.equal(await text(p, "#meldungen"), "Das Update hat nicht geklappt. Download unvollständig", "why the update did not happen");
        assert.equal(await p.isEnabled("#hauptknopf"), true);
        await polls();
        assert.equal(updates.length, 1, "asked for at most once");
        const stand = await (await fetch(prog.basis + "api/stand", { headers: { "X-Fenster": prog.token } })).json();
        assert.equal(stand.update, false);
      } else {
        // The English banner, while its request is held.
        await p.route("**/api/selbst-update", () => {});
        await p.evaluate(() => { updateGefragt = false; zeichne(); });
        assert.match(await text(p, "#meldungen"), /^There is a newer version of this program\./);
        await bilderHier(p, "update-en");
      }
      await zu();
    }
  } finally {
    prog.ende();
    await steuere("DELETE", "/steuer/datei?pfad=/uploads/tarnel/stand.json");
  }
});

test("a release waits while work runs, also another page's; one the program does not install itself offers its download", async () => {
  const d = ordner();
  verbunden(d);
  portabel(d, "OBS Portabel");
  const prog = await starte(d);
  try {
    let arbeitet = true;
    let hindernis = null;
    let updates = [];
    const vorher = async (p) => {
      updates = mitschnitt(p, "selbst-update");
      await p.route("**/api/selbst-update", (r) => r.fulfill({ json: { ok: false } }));
    };
    const { p, zu } = await seite(prog.adresse, { vorher, umschreiben: (s) => ({ ...s, update: !hindernis, arbeitet,
                                                                                    ...(hindernis ? { updateHindernis: hindernis } : {}) }) });
    await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    await polls();
    assert.equal(updates.length, 0, "not while another page's set-up runs");
    arbeitet = false;
    await p.waitForFunction(() => !updateLaeuft && updateGefragt, null, { timeout: 15000 });
    assert.equal(updates.length, 1, "asked for once the work is done");

    hindernis = { art: "ordner", version: "0.2.0", grund: "C:\\Program Files\\Vantiro\\vantiro-fuer-OBS.exe",
                  adresse: "https://vantiro.example/uploads/tarnel/vantiro-fuer-OBS.exe" };
    await p.waitForFunction(() => /nicht selbst ersetzen/.test(document.getElementById("meldungen").textContent), null, { timeout: 15000 });
    assert.equal(await p.getAttribute("#meldungen a", "href"), hindernis.adresse);
    assert.match(await text(p, "#meldungen"), /Program Files/);
    await bilderHier(p, "update-ordner");
    await zu();
  } finally { prog.ende(); }
});

test("a set-up after a cut-off plugin installation names where the plugin from before it lies", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  const obs = portabel(d, "OBS Portabel");
  // A plugin installation that was killed half-way, with the backup of the plugin it replaced.
  const alt = path.join(d, "daten", "Sicherungen", "plugin-2026-12-16_09-00-00.000");
  fs.mkdirSync(alt, { recursive: true });
  const daten = path.join(obs.wurzel, "data", "obs-plugins", "vantiro");
  fs.mkdirSync(daten, { recursive: true });
  fs.writeFileSync(path.join(daten, "einrichter.json"), JSON.stringify({ version: "1.1.0", dateien: [], sicherung: alt, unfertig: true }));
  const prog = await starte(d);
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    await p.click("#hauptknopf");
    await ergebnisDa(p);
    const zeilen = (await text(p, "#sicherung")).split("\n");
    assert.match(zeilen[0], /^Sicherung deiner bisherigen Einstellungen: .+/);
    assert.equal(zeilen.at(-1), `Das Plugin von vor der unterbrochenen Installation liegt in: ${alt}`);
    await zu();
  } finally { prog.ende(); }
});

test("result texts: singular and plural, both ways, both languages", async () => {
  const d = ordner();
  const prog = await starte(d);
  const faelle = [
    ["de-DE", "docks", ["A"], 0, "Starte OBS: Das Dock „A“ ist da. Zieh es an die Stelle, wo du es haben willst."],
    ["de-DE", "plugin", ["A", "B", "C"], 2,
     "Das Plugin „Vantiro für OBS“ ist installiert. Beim nächsten Start von OBS sind die Docks „A“, „B“ und „C“ da. Zieh sie an die Stelle, wo du sie haben willst. Deine eigenen Docks sind unverändert."],
    ["de-DE", "plugin", ["A"], 0,
     "Das Plugin „Vantiro für OBS“ ist installiert. Beim nächsten Start von OBS ist das Dock „A“ da. Zieh es an die Stelle, wo du es haben willst."],
    ["en-US", "docks", ["A", "B"], 1, "Start OBS: the docks “A” and “B” are there. Drag them to where you want them. Your own docks are untouched."],
    ["en-US", "docks", ["A"], 0, "Start OBS: the dock “A” is there. Drag it to where you want it."],
    ["en-US", "plugin", ["A", "B"], 0,
     "The plugin “Vantiro für OBS” is installed. The next time OBS starts, the docks “A” and “B” are there. Drag them to where you want them."],
    ["en-US", "docks", ['A <b>&"', "<i>B"], 0, 'Start OBS: the docks “A <b>&"” and “<i>B” are there. Drag them to where you want them.'],
    // Why the plugin way was not taken, as the program's reply says it, first.
    ["de-DE", "docks", ["A"], 0,
     "Der Download <b>kam</b> nicht voran. Starte OBS: Das Dock „A“ ist da. Zieh es an die Stelle, wo du es haben willst.",
     "Der Download <b>kam</b> nicht voran."],
  ];
  try {
    for (const [sprache, weg, docks, fremdDocks, erwartet, hinweis = ""] of faelle) {
      const { p, zu } = await seite(prog.adresse, { sprache });
      await p.evaluate(([weg, docks, fremdDocks, hinweis]) => {
        ergebnis = { art: "eingerichtet", ordner: "x", hinweis, e: { weg, docks, fremdDocks, sicherung: "" } };
        zeichne();
      }, [weg, docks, fremdDocks, hinweis]);
      assert.equal(await text(p, "#ergebnisText"), erwartet);
      assert.equal(await text(p, "#sicherung"), "", "no backup, no line");
      assert.equal(await p.locator("#ergebnisText b, #ergebnisText i, #hilfe svg b, #hilfe svg i").count(), 0, "names are text");
      // A set-up that took a cut-off plugin installation away says where the plugin from before it lies.
      const s = "C:\\Users\\Sam\\AppData\\Roaming\\Vantiro für OBS\\Sicherungen\\user-2027-01-04_07-51-18.304.ini";
      await p.evaluate((s) => { ergebnis.e = { ...ergebnis.e, sicherung: s, altesPlugin: "S/plugin-1" }; zeichne(); }, s);
      assert.equal(await text(p, "#sicherung"), sprache === "de-DE"
        ? "Sicherung deiner bisherigen Einstellungen: im Ordner „Sicherungen“, vom 04.01.2027, 07:51 Im Explorer zeigen Details\nDas Plugin von vor der unterbrochenen Installation liegt in: S/plugin-1"
        : "Backup of your previous settings: in the folder “Sicherungen”, from 4 Jan 2027, 07:51 Show in Explorer Details\nThe plugin from before the interrupted installation is in: S/plugin-1");
      assert.equal(await sicherungsPfad(p), s, "the whole path behind Details");
      // Docks the set-up took out because they were unticked are named after it.
      await p.evaluate(() => { ergebnis.entfernt = ["X"]; zeichne(); });
      assert.match(await text(p, "#ergebnisText"), sprache === "de-DE" ? /\. „X“ wurde aus OBS entfernt\.$/ : /\. “X” was removed from OBS\.$/);
      assert.ok((await p.locator("#hilfe svg text").allTextContents()).includes(docks[0]), "the first name in the picture");
      await zu();
    }
  } finally { prog.ende(); }
});

test("every view and question in both languages at both sizes, with long names", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d, "EinSehrLangerKanalnameOhneLeerzeichenDerUmbrechenMuss_1234567890", [["feed", "Vantiro Feed"], ["chat", "Vantiro Chat"]]);
  portabel(d, "OBS mit einem sehr langen Ordnernamen, der in keine Zeile passt und umbrechen muss");
  const prog = await starte(d);
  const leer = { gewaehlt: ["feed", "chat"], vonHand: false, arbeitet: false, fehler: "", fehlerArt: "", fehlerFertig: "", fehlerFertigArt: "", fehlerOrdner: "", zwischen: "",
                 zwischenFuer: "einrichten", ergebnis: null, entfernenFrage: false, updateLaeuft: false, startMeldung: "",
                 ausgaben: [], fehlschlaege: 0 };
  const docks = { art: "eingerichtet", ordner: "x",
                  e: { weg: "docks", docks: ["Vantiro Feed", "Vantiro Chat"], fremdDocks: 2, sicherung: "C:\\Users\\Streamerin\\AppData\\Roaming\\Vantiro für OBS\\Sicherungen\\user-2026-12-15_16-20-00.120.ini" } };
  const zustaende = {
    "ansicht-einrichten": {},
    "ansicht-arbeitet": { arbeitet: true },
    "ansicht-arbeitet-entfernen": { arbeitet: true, zwischenFuer: "entfernen" },
    "ansicht-verloren": { fehlschlaege: 2 },
    "ansicht-ordner-fehler": { fehlerOrdner: { text: "In diesem Ordner liegt kein portables OBS. Gesucht wird der Ordner, in dem die Unterordner „bin“ und „config“ liegen." } },
    "ansicht-fehler": { fehler: "Die Datei C:\\Users\\Streamerin\\AppData\\Roaming\\obs-studio\\user.ini ließ sich nicht schreiben. Nichts wurde geändert." },
    "ansicht-fehler-grund": { fehlerArt: "entfernen", fehler: { text: "Das Plugin ließ sich nicht entfernen. Schließe OBS ganz und versuche es nochmal.",
                                        grund: "Die Datei C:\\ProgramData\\obs-studio\\plugins\\vantiro\\bin\\64bit\\vantiro.dll ließ sich nicht löschen: Zugriff verweigert" } },
    "ansicht-update": { updateLaeuft: true },
    "ansicht-obs-laeuft": { zwischen: "obs-laeuft" },
    "ansicht-obs-laeuft-entfernen": { zwischen: "obs-laeuft", zwischenFuer: "entfernen" },
    "ansicht-sendung": { zwischen: "sendung" },
    "ansicht-sendung-plugin": { zwischen: "sendung", ausgaben: ["vertical_stream_output"] },
    "ansicht-sendung-zwei": { zwischen: "sendung", ausgaben: ["stream", "aufnahme"] },
    "ansicht-sendung-entfernen": { zwischen: "sendung", zwischenFuer: "entfernen", ausgaben: ["aufnahme"] },
    "ansicht-nachfragen": { zwischen: "nachfragen" },
    "ansicht-schon-eingerichtet": { vorhanden: true },
    "ansicht-entfernen-frage": { vorhanden: true, entfernenFrage: true },
    "ansicht-dock-weg": { vorhanden: true, gewaehlt: ["feed"], vonHand: true },
    "ergebnis-docks": { ergebnis: { ...docks, name: "Portables OBS · Desktop › OBS mit einem sehr langen Ordnernamen", geschlossen: true },
                        startMeldung: "OBS startet. Dieses Programm kannst du jetzt schließen." },
    "ergebnis-plugin": { ergebnis: { ...docks, e: { ...docks.e, weg: "plugin", docks: ["Vantiro Feed"], fremdDocks: 0 } } },
    "ergebnis-entfernt": { ergebnis: { ...docks, art: "entfernt" } },
    "ergebnis-arbeitet": { ergebnis: docks, arbeitet: true },
    "ergebnis-fehler": { ergebnis: docks, fehlerFertigArt: "entfernen",
                         fehlerFertig: { text: "Die Einstellungsdatei von OBS ließ sich nicht schreiben: C:\\Users\\Streamerin\\AppData\\Roaming\\obs-studio\\user.ini. Es wurde nichts geändert. Schließe Programme, die die Datei offen halten könnten (OBS, einen Editor, ein Sicherungsprogramm), prüfe in den Eigenschaften der Datei, dass sie nicht schreibgeschützt ist, und versuche es dann nochmal.",
                                         grund: "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird." } },
    "ergebnis-entfernen-frage": { ergebnis: docks, entfernenFrage: true },
    "ergebnis-obs-laeuft": { ergebnis: docks, zwischen: "obs-laeuft", zwischenFuer: "entfernen" },
    "ergebnis-sendung": { ergebnis: docks, zwischen: "sendung", zwischenFuer: "entfernen" },
    "ergebnis-nachfragen": { ergebnis: docks, zwischen: "nachfragen", zwischenFuer: "entfernen" },
  };
  // What some views must say: each names its own action, and what runs.
  const texteDe = {
    "ansicht-arbeitet": /wird eingerichtet …/, "ansicht-arbeitet-entfernen": /die Vantiro-Docks werden aus OBS entfernt …/,
    "ansicht-obs-laeuft-entfernen": /Zum Entfernen muss OBS kurz geschlossen werden[^]*Nicht jetzt\nOBS jetzt schließen und entfernen/,
    "ansicht-sendung": /Klicke danach nochmal auf „In OBS einrichten“\./,
    "ansicht-sendung-plugin": /In OBS läuft gerade die Ausgabe „vertical_stream_output“ eines Plugins\./,
    "ansicht-sendung-zwei": /Du bist gerade live, und die Aufnahme läuft\./,
    "ansicht-sendung-entfernen": /Klicke danach hier nochmal auf „Entfernen“\.\nEntfernen/,
    "ansicht-fehler-grund": /^Entfernen hat nicht geklappt\. Das Plugin ließ sich nicht entfernen\. [^\n]*\nDetails\nEntfernen$/m,
    "ansicht-verloren": /Vantiro für OBS antwortet nicht mehr, vermutlich wurde es beendet\. Starte es neu\./,
    "ergebnis-docks": /Portables OBS · Desktop › OBS mit einem sehr langen Ordnernamen · OBS wurde dafür geschlossen\./,
    "ergebnis-fehler": /Entfernen hat nicht geklappt/, "ergebnis-entfernen-frage": /Wirklich entfernen\?/,
    "ergebnis-sendung": /Noch nicht entfernt/,
    "ansicht-schon-eingerichtet": /Mit „Aktualisieren“ unten bringst du es auf den neuesten Stand\.[^]*Aktualisieren$/,
    "ansicht-dock-weg": /„Vantiro Chat“ wird dabei aus OBS entfernt\.[^]*Änderungen übernehmen$/,
  };
  const texteEn = {
    "ansicht-arbeitet": /setting up “Vantiro für OBS” …/, "ansicht-arbeitet-entfernen": /removing the Vantiro docks from OBS …/,
    "ansicht-obs-laeuft-entfernen": /close briefly for the removal[^]*Not now\nClose OBS now and remove/,
    "ansicht-sendung-plugin": /OBS is running a plugin's output “vertical_stream_output” right now\./,
    "ansicht-sendung-zwei": /You are live right now, and the recording is running\./,
    "ansicht-sendung-entfernen": /Click “Remove” here again once it has ended\.\nRemove/,
    "ansicht-verloren": /Vantiro für OBS is not answering any more; it was probably closed\. Start it again\./,
    "ergebnis-fehler": /Removal failed/, "ergebnis-entfernen-frage": /Really remove\?/,
    "ergebnis-docks": /OBS was closed for this\.[^]*“Vantiro Feed” and “Vantiro Chat”/,
    "ergebnis-sendung": /Not removed yet/,
  };
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      let vorhanden = false;
      const { p, zu } = await seite(prog.adresse, {
        sprache, umschreiben: (s) => ({ ...s, installationen: (s.installationen || []).map((i) => ({ ...i, vorhanden: vorhanden ? ["feed", "chat"] : [] })) }) });
      await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
      for (const [name, zustand] of Object.entries(zustaende)) {
        if (vorhanden !== !!zustand.vorhanden) {
          vorhanden = !!zustand.vorhanden;
          await p.evaluate(() => lade());
        }
        await p.evaluate(([basis, z]) => {
          for (const [k, v] of Object.entries({ ...basis, ...z })) if (k !== "vorhanden") eval(k + " = v");
          zeichne();
        }, [leer, zustand]);
        // One main action a user can click, at most; none only where there is nothing to do but wait.
        const haupt = await hauptKnoepfe(p);
        const warten = zustand.arbeitet || zustand.updateLaeuft || zustand.fehlschlaege;
        assert.equal(haupt.length, warten ? 0 : 1, `${name} (${sprache}): ${haupt}`);
        // At every size: nothing runs past the column, no block is much
        // taller than its content, and without scrolling the set-up view's
        // main button and its messages, the result's controls and backup
        // line, and the error of the result view are in the window.
        for (const [breite, hoehe] of GROESSEN) {
          await p.setViewportSize({ width: breite, height: hoehe });
          // A message that asks something is scrolled into sight when it appears.
          await p.evaluate(() => { window.scrollTo(0, 0); gezeigtZuletzt = ""; zeichne(); });
          const reichweite = name.startsWith("ansicht-")
            ? ["#hauptknopf", "#meldungen .box.rot", "#meldungen .box.gelb button"]
            : ["ergebnis-docks", "ergebnis-plugin", "ergebnis-entfernt"].includes(name)
              ? ["#zurueck", "#entfernenZeile button", "#sicherung"]
              : ["#ergebnisTitel", "#meldungenFertig .box"];
          assert.deepEqual(await layoutFehler(p, reichweite, { wieSie: true }), [], `${name} (${sprache}, ${breite} × ${hoehe})`);
          // A new error of the folder choice: the page shows it beside its link.
          if (name === "ansicht-ordner-fehler") {
            await p.evaluate(() => { ordnerFehlerGezeigt = null; zeigeOrdnerFehler(); });
            assert.deepEqual(await layoutFehler(p, ["#ordnerLink", "#ordnerMeldung .box", "#hauptknopf"], { wieSie: true }), [],
                             `${name} (${sprache}, ${breite} × ${hoehe})`);
          }
        }
        const erwartet = (sprache === "de-DE" ? texteDe : texteEn)[name];
        if (erwartet) assert.match(await p.locator("main").innerText(), erwartet, `${name} (${sprache})`);
        if (name === "ergebnis-fehler") assert.doesNotMatch(await p.locator("main").innerText(), /Fertig\.|Done\./);
        await bilderHier(p, `galerie-${name}${sprache === "de-DE" ? "" : "-en"}`);
      }
      await zu();
    }
  } finally { prog.ende(); }
});
