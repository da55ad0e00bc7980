// A slip of the hand never closes OBS or undoes work: questions whose safe
// answer is the default, a page reloaded while work runs, a failure that
// survives a reload, and ticks that show what is set up. The real program,
// the service stand-in and a fake obs64.exe.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  DIENST, ordner, verbunden, starte, seite, text, warte, bilderHier, beende, prozesseVon, antworte, hauptKnoepfe,
  portabel, obsLaeuft, keinPlugin, mitschnitt, ergebnisDa, klickbar,
  entferneImErgebnis,
} from "./hilfen.mjs";

// The page has settled: no request under way, no work, and an open question takes clicks again.
const ruhig = (p) => p.waitForFunction(() => unterwegs.size === 0 && !arbeitet && performance.now() - frageSeit >= 500);

// OBS runs and its log cannot tell whether it streams.
function unsicher(obs) {
  fs.appendFileSync(path.join(obs.einstellungen, "logs", "2025-03-07 09-01-10.txt"),
                    "09:50:00.000: ==== Shutting down ==================================================\n");
}

test("a double click into the uncertain question, three Enter presses and Escape leave OBS running", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  const obs = portabel(d, "OBS Portabel");
  unsicher(obs);
  const vorher = fs.readFileSync(obs.user);
  const prog = await starte(d);
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      const de = sprache === "de-DE";
      await obsLaeuft(obs);
      const { p, zu } = await seite(prog.adresse, { sprache, breite: 520, hoehe: 640 });
      await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
      const einrichten = mitschnitt(p, "einrichten");
      const schliessen = '#meldungen button[data-aktion="schliessen"]', keinStream = '#meldungen button[data-aktion="kein-stream"]';

      // A double click on "close OBS": the uncertain question comes up where the second click lands.
      await p.click("#hauptknopf");
      await p.waitForSelector(schliessen);
      await p.waitForFunction(() => performance.now() - frageSeit >= 500);
      const b = await p.locator(schliessen).boundingBox();
      const [x, y] = [b.x + b.width / 2, b.y + b.height / 2];
      const geklickt = await p.evaluate(() => performance.now());
      await p.mouse.click(x, y);
      await p.waitForSelector(keinStream, { timeout: 30000 });
      assert.ok(await p.evaluate((t) => frageSeit > t, geklickt), "the new question takes no click for its first half second");
      // In its first half second the question takes no click, not even on its closing answer…
      assert.equal(await p.evaluate(() => {
        frageSeit = performance.now();
        document.querySelector('#meldungen button[data-aktion="kein-stream"]').click();
        return unterwegs.size;
      }), 0, "no request from a click right after the question came up");
      // …and its closing answer is not where the second click of the double click lands.
      assert.notEqual(await p.evaluate(([x, y]) => document.elementFromPoint(x, y)?.dataset.aktion, [x, y]), "kein-stream",
                      "the closing answer is not under the pointer");
      await p.mouse.click(x, y, { clickCount: 2 });
      await ruhig(p);
      assert.equal(await p.evaluate(() => document.activeElement.dataset.aktion), "abbrechen", "the keyboard is on the safe answer");
      assert.deepEqual(await hauptKnoepfe(p), ["abbrechen"]);
      assert.equal(await text(p, "#meldungen .knoepfe"), de ? "Ich bin live – später\nIch bin nicht live, OBS schließen" : "I'm live – later\nI'm not live, close OBS");
      await bilderHier(p, "vorsicht-doppelklick" + (de ? "" : "-en"));
      // Escape is the safe answer.
      await p.keyboard.press("Escape");
      assert.equal(await p.locator(keinStream).count(), 0);
      assert.equal(await p.evaluate(() => document.activeElement.id), "hauptknopf");

      // Enter, Enter, Enter on the main button, fast and slow: the questions' default is to keep OBS.
      for (const abstand of [120, 700]) {
        for (let i = 0; i < 3; i++) { await p.keyboard.press("Enter"); await warte(abstand); }
        await ruhig(p);
        await p.keyboard.press("Escape");
        await p.focus("#hauptknopf");
      }
      assert.ok(einrichten.length >= 3, JSON.stringify(einrichten));
      assert.deepEqual(einrichten.filter((k) => k.keinStream), [], "never answered “not live”");
      assert.equal(einrichten.filter((k) => k.schliessen).length, 1, "only the one click that meant it");
      assert.ok(prozesseVon(obs.exe).length > 0, "OBS still runs");
      assert.deepEqual(fs.readFileSync(obs.user), vorher, "nothing changed");
      await zu();
    }
  } finally { prog.ende(); beende(obs.exe); }
});

test("a page reloaded while OBS closes shows the running work with every action disabled; a second set-up is refused", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  const obs = portabel(d, "OBS Portabel");
  // OBS does not heed the first close request: it runs until the test ends it.
  fs.writeFileSync(path.join(path.dirname(obs.exe), "verhalten.txt"), "1 0");
  const prog = await starte(d);
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      const de = sprache === "de-DE";
      await obsLaeuft(obs);
      const { p, zu } = await seite(prog.adresse, { sprache });
      await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
      await p.click("#hauptknopf");
      await antworte(p, '#meldungen button[data-aktion="schliessen"]');
      await p.waitForFunction(() => stand && stand.arbeit && stand.arbeit.schritt === "obs-schliessen", null, { timeout: 15000 });
      await p.reload();
      await p.waitForFunction((t) => document.getElementById("meldungen").textContent.startsWith(t),
                              de ? "Einen Moment, „Vantiro für OBS“ wird eingerichtet …" : "One moment, setting up “Vantiro für OBS” …");
      assert.match(await text(p, "#meldungen"), de ? /OBS wird geschlossen … \d+ s/ : /Closing OBS … \d+ s/);
      assert.deepEqual(await klickbar(p), [], "nothing can be clicked while the work runs");
      assert.equal(await text(p, "#hauptGrund"), de ? "Warte, bis die laufende Arbeit fertig ist." : "Wait until the running work has finished.");
      // A request that comes anyway is refused with its sentence, at once.
      const r = await fetch(prog.basis + "api/einrichten", { method: "POST", body: JSON.stringify({ ordner: obs.einstellungen, docks: ["feed"] }),
                                                            headers: { "X-Fenster": prog.token, "X-Sprache": sprache.slice(0, 2) } });
      assert.equal(r.status, 400);
      assert.equal((await r.json()).fehler, de
        ? "Gerade wird Vantiro in OBS eingerichtet. Warte, bis das fertig ist, und versuch es dann nochmal. Es wurde nichts geändert."
        : "Vantiro is being set up in OBS right now. Wait until it has finished, then try again. Nothing was changed.");
      // OBS closes: the reloaded page shows what the work came to, and that OBS was closed for it.
      beende(obs.exe);
      await ergebnisDa(p);
      assert.equal(await text(p, "#ergebnisTitel"), de ? "Fertig." : "Done.");
      assert.equal(await text(p, "#ergebnisObs"), de ? "Portables OBS · Desktop › OBS Portabel · OBS wurde dafür geschlossen."
                                                       : "Portable OBS · Desktop › OBS Portabel · OBS was closed for this.");
      // Back to a set-up without our docks, for the next language.
      await entferneImErgebnis(p);
      await zu();
    }
  } finally { prog.ende(); beende(obs.exe); }
});

test("a removal that fails names its own button, offers it in the message, and its message survives a reload", async () => {
  await keinPlugin();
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
      await p.click("#hauptknopf");
      await ergebnisDa(p);
      await p.click("#zurueck");
      // An OBS that does not close when asked (a question of its own is open).
      fs.writeFileSync(path.join(path.dirname(obs.exe), "verhalten.txt"), "99 0");
      await obsLaeuft(obs);
      await p.click('#meldungen button[data-aktion="entfernen-frage"]');
      await antworte(p, '#meldungen button[data-aktion="entfernen-ja"]');
      await antworte(p, '#meldungen button[data-aktion="schliessen"]');
      const meldung = de
        ? "Entfernen hat nicht geklappt. OBS hat sich nicht schließen lassen. Vielleicht wartet in OBS noch eine Rückfrage. " +
          "Schließe OBS selbst und klicke dann nochmal auf „Entfernen“.\nEntfernen"
        : "Removal failed. OBS did not close. It may be waiting for an answer to a question. Close OBS yourself, then click " +
          "“Remove” again.\nRemove";
      await p.waitForSelector("#meldungen .box.rot", { timeout: 60000 });
      assert.equal(await text(p, "#meldungen .box.rot"), meldung);
      await p.reload();
      await p.waitForSelector("#meldungen .box.rot", { timeout: 15000 });
      assert.equal(await text(p, "#meldungen .box.rot"), meldung, "the message outlives the reload");
      await bilderHier(p, "vorsicht-entfernen-fehler" + (de ? "" : "-en"));
      // The user closes OBS and clicks the message's button: the removal, not a set-up.
      beende(obs.exe);
      const entfernen = mitschnitt(p, "entfernen");
      await p.click('#meldungen button[data-aktion="nochmal"]');
      await ergebnisDa(p);
      assert.equal(await text(p, "#ergebnisTitel"), de ? "Entfernt." : "Removed.");
      assert.deepEqual(entfernen.map((k) => k.ordner), [obs.einstellungen]);
      assert.deepEqual(fs.readFileSync(obs.user), vorher);
      fs.rmSync(path.join(path.dirname(obs.exe), "verhalten.txt"));
      await zu();
    }
  } finally { prog.ende(); beende(obs.exe); }
});

test("the ticks show what is set up; unticking a set-up dock says so before and names it after", async () => {
  await keinPlugin();
  const d = ordner();
  verbunden(d);
  const obs = portabel(d, "OBS Portabel");
  const prog = await starte(d);
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    assert.equal(await text(p, "#hauptknopf"), "In OBS einrichten");
    await p.click("#hauptknopf");
    await ergebnisDa(p);
    await p.click("#zurueck");
    await p.waitForFunction(() => document.getElementById("hauptknopf").textContent === "Aktualisieren", null, { timeout: 10000 });
    assert.equal(await p.locator("#docks input:checked").count(), 2);

    await p.locator('#docks input[data-dock="chat"]').uncheck();
    assert.equal(await text(p, "#hauptknopf"), "Änderungen übernehmen");
    assert.match(await text(p, "#meldungen"), /„Chat“ wird dabei aus OBS entfernt\./);
    await bilderHier(p, "vorsicht-dock-weg");
    await p.click("#hauptknopf");
    await ergebnisDa(p);
    assert.match(await text(p, "#ergebnisText"), /„Chat“ wurde aus OBS entfernt\.$/);
    const user = fs.readFileSync(obs.user, "utf8");
    assert.match(user, new RegExp(`${DIENST}/dock/feed`));
    assert.doesNotMatch(user, /dock\/chat/);
    await p.click("#zurueck");
    await p.waitForFunction(() => document.getElementById("hauptknopf").textContent === "Aktualisieren", null, { timeout: 10000 });
    assert.deepEqual(await p.locator("#docks input:checked").evaluateAll((l) => l.map((e) => e.dataset.dock)), ["feed"]);
    await zu();

    // A new window starts with the ticks of what is set up, in English too.
    const en = await seite(prog.adresse, { sprache: "en-US" });
    await en.p.waitForFunction(() => document.getElementById("hauptknopf").textContent === "Refresh in OBS", null, { timeout: 15000 });
    assert.deepEqual(await en.p.locator("#docks input:checked").evaluateAll((l) => l.map((e) => e.dataset.dock)), ["feed"]);
    await en.p.locator('#docks input[data-dock="chat"]').check();
    assert.equal(await text(en.p, "#hauptknopf"), "Apply changes");
    await en.p.locator('#docks input[data-dock="feed"]').uncheck();
    assert.match(await text(en.p, "#meldungen"), /“Aktivität” will be removed from OBS\./);
    await en.zu();
  } finally { prog.ende(); }
});
