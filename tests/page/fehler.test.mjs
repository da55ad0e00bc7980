// The page when something fails or takes long: a browser that does not open
// while pairing, a disconnect the system refuses, errors with the system's
// reason, the faint text's contrast, and a slow plugin download.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  ordner, obsOrdner, verbunden, starte, seite, text, bilderHier, polls, warte, steuere, legeAb, signiert, sha256, zip,
  GROESSEN, layoutFehler, antworte, klickbar,
} from "./hilfen.mjs";

test("a browser that does not open while pairing: one sentence, the link to copy, the code, a waiting line; the pairing finishes by hand", async () => {
  const d = ordner();
  // The opener opens the page but fails for the service's confirmation page.
  fs.writeFileSync(path.join(d, "bin", "xdg-open"),
    `#!/bin/sh\ncase "$1" in *verbinden*) echo "kein Browser" >&2; exit 3;; esac\nprintf '%s\\n' "$1" >> "${d}/geoeffnet.txt"\n`,
    { mode: 0o755 });
  const prog = await starte(d);
  // One page at a time: the program answers in the language of its latest request.
  let offen = null, adresse = "";
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      offen = await seite(prog.adresse, { sprache, testzertifikat: true, breite: 520, hoehe: 640 });
      const { p } = offen;
      await p.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: prog.basis.replace(/\/$/, "") });
      // The second click reuses the waiting pairing; its browser fails just the same.
      await p.click("#hauptknopf");
      await p.waitForSelector("#verbindung .kennwort");
      const de = sprache === "de-DE";
      await p.waitForFunction(() => /(Bestätige|Confirm) im|in your browser/.test(document.getElementById("verbindung").textContent));
      assert.match(await text(p, "#verbindung"), de
        ? /^Der Browser ließ sich nicht öffnen\. Öffne diese Adresse selbst und klicke dort einmal auf „Verbinden“: https:\/\/\S+\/obs\/verbinden\?code=\S+ ?Kopieren\nDort steht derselbe Vergleichscode wie hier: \S+\nBestätige im Browser … dieses Fenster wartet darauf\.$/
        : /^The browser could not be opened\. Open this address yourself and click “Connect” there once: https:\/\/\S+\/obs\/verbinden\?code=\S+ ?Copy\nIt shows the same comparison code as here: \S+\nConfirm in your browser … this window is waiting for it\.$/);
      // No red box, no opener's reason, the address once, and the hint below follows.
      assert.equal(await p.locator("#verbindung .rot").count(), 0);
      assert.doesNotMatch(await p.locator("main").innerText(), /kein Browser|code 3/);
      assert.equal(await p.locator("#verbindung a").count(), 1);
      // The next step is in the browser: the main button only opens it again, in the plain style.
      assert.equal(await text(p, "#meldungen"), "");
      assert.equal(await text(p, "#hauptknopf"), de ? "Browser nochmal öffnen" : "Open the browser again");
      assert.equal(await p.getAttribute("#hauptknopf", "class"), "haupt neutral");
      assert.equal(await p.getAttribute("#hauptknopf", "aria-busy"), "false", "no spinner once the code word is there");
      const link = p.locator("#verbindung a");
      assert.equal(await link.innerText(), await link.getAttribute("href"));
      if (!de) assert.equal(await link.getAttribute("href"), adresse, "the same pairing for the second click");
      adresse = await link.getAttribute("href");
      await p.click('#verbindung button[data-aktion="kopieren"]');
      await p.waitForFunction(() => /^(Kopiert|Copied)$/.test(document.querySelector('#verbindung button[data-aktion="kopieren"]').textContent));
      assert.equal(await p.evaluate(() => navigator.clipboard.readText()), adresse);
      await bilderHier(p, "verbinden-ohne-browser" + (de ? "" : "-en"));
      if (de) { await offen.zu(); offen = null; }
    }

    // The user opens the link and confirms there: the pairing finishes and the message goes.
    const { p } = offen;
    const [dienst] = await Promise.all([p.context().waitForEvent("page"), p.locator("#verbindung a").click()]);
    await dienst.waitForLoadState();
    assert.equal(await dienst.locator("b").innerText(), await text(p, "#verbindung .kennwort"), "the same code word");
    await dienst.click("button");
    await dienst.waitForSelector("text=Verbunden.");
    await p.waitForFunction(() => /^Connected to channel /.test(document.getElementById("verbindung").textContent), null, { timeout: 15000 });
    assert.match(await text(p, "#verbindung"), /^Connected to channel \S+\.$/);
  } finally {
    await offen?.zu();
    prog.ende();
  }
});

// A connected program with one portable OBS 31 and no plugin release (the docks way).
async function verbundenMitPortablemObs() {
  await steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
  const d = ordner();
  verbunden(d);
  const wurzel = obsOrdner(path.join(d, "home", "Desktop", "OBS Portabel"), { version: "31.0.2", portabel: true });
  return { user: path.join(wurzel, "config", "obs-studio", "user.ini"), prog: await starte(d) };
}

test("an action whose answer is lost while the program does it: no error beside the banner, then the result the program kept", async () => {
  const { user, prog } = await verbundenMitPortablemObs();
  try {
    const { p, zu } = await seite(prog.adresse, { sprache: "en-US" });
    await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
    await p.click("#hauptknopf");
    await p.waitForSelector("#ergebnisAnsicht:not([hidden])", { timeout: 60000 });
    // The removal reaches the program and is done; its answer never reaches the page.
    await p.route("**/api/entfernen", async (route) => { await route.fetch(); await route.abort("connectionreset"); });
    await p.click('#entfernenZeile button[data-aktion="entfernen-frage"]');
    await antworte(p, '#entfernenZeile button[data-aktion="entfernen-ja"]');
    await p.waitForFunction(() => document.getElementById("ergebnisTitel").textContent === "Removed.", null, { timeout: 15000 });
    assert.equal(await p.locator("#meldungenFertig .box.rot").count(), 0, "no second message");
    assert.equal(await p.isHidden("#verloren"), true, "the banner goes once the status answers");
    assert.doesNotMatch(fs.readFileSync(user, "utf8"), /dock\/feed/, "it was removed");
    await zu();
  } finally { prog.ende(); }
});

test("the program stops answering: a banner in the page's language, gone when it answers again; it stays once the program has ended", async () => {
  const { prog } = await verbundenMitPortablemObs();
  let offen = null;
  const roh = /Failed to fetch|NetworkError|TypeError|aborted|signal/i;
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      const de = sprache === "de-DE";
      offen = await seite(prog.adresse, { sprache });
      const { p } = offen;
      await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
      assert.equal(await p.isHidden("#verloren"), true);
      // Stopped in the middle of a set-up: the page cannot tell what happens.
      process.kill(prog.pid, "SIGSTOP");
      try {
        await p.click("#hauptknopf");
        await p.waitForSelector("#verloren:not([hidden])", { timeout: 20000 });
        assert.equal(await text(p, "#verloren"), de ? "Vantiro für OBS antwortet nicht mehr, vermutlich wurde es beendet. Starte es neu."
                                                     : "Vantiro für OBS is not answering any more; it was probably closed. Start it again.");
        assert.doesNotMatch(await p.locator("main").innerText(), roh);
        // Opaque over the scrolled page, and nothing on the page can be clicked meanwhile.
        await p.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
        assert.match(await p.locator("#verloren").evaluate((e) => getComputedStyle(e).backgroundColor), /^rgb\(/);
        assert.deepEqual(await klickbar(p), []);
        await bilderHier(p, "programm-antwortet-nicht" + (de ? "" : "-en"));
      } finally { process.kill(prog.pid, "SIGCONT"); }
      // It answers again: the banner goes and the view is what the program did meanwhile.
      await p.waitForSelector("#verloren", { state: "hidden", timeout: 20000 });
      await p.waitForSelector("#ergebnisAnsicht:not([hidden])", { timeout: 30000 });
      assert.equal(await text(p, "#ergebnisTitel"), de ? "Fertig." : "Done.");
      if (de) { await offen.zu(); offen = null; }
    }
    // Ended: a click says that the program is gone, in the page's words, and the banner stays.
    const { p } = offen;
    prog.ende();
    await p.click("#starten");
    await p.waitForSelector("#verloren:not([hidden])", { timeout: 20000 });
    await polls();
    assert.equal(await p.isVisible("#verloren"), true);
    assert.equal(await text(p, "#verloren"), "Vantiro für OBS is not answering any more; it was probably closed. Start it again.");
    assert.doesNotMatch(await p.locator("main").innerText(), roh);
    await bilderHier(p, "programm-beendet-en");
  } finally {
    await offen?.zu();
    prog.ende();
  }
});

test("another account: the connection goes and a new pairing starts at once", async () => {
  const d = ordner();
  verbunden(d);
  const prog = await starte(d);
  try {
    const { p, zu } = await seite(prog.adresse, { sprache: "en-US" });
    await p.waitForSelector("#anderes:not([hidden])");
    const vorher = fs.readFileSync(path.join(d, "geoeffnet.txt"), "utf8");
    await p.click("#anderes");
    await p.waitForSelector("#verbindung .kennwort", { timeout: 15000 });
    assert.match(await text(p, "#verbindung"), /^Your browser is open\. Click “Connect” there once\. The page shows the same comparison code as here: \S+/);
    const geoeffnet = fs.readFileSync(path.join(d, "geoeffnet.txt"), "utf8").slice(vorher.length);
    assert.match(geoeffnet, /^https:\/\/\S+\/obs\/verbinden\?code=\S+\n$/, "the browser opened the pairing");
    assert.equal(await text(p, "#hauptknopf"), "Open the browser again");
    assert.equal(fs.existsSync(path.join(d, "konfig", "vantiro-fuer-OBS", "verbindung.json")), false, "the old connection is gone");
    await bilderHier(p, "anderes-konto-en");
    await zu();
  } finally { prog.ende(); }
});

test("a removal that fails in the result view: its own heading instead of \"Done.\", the file, the reason apart, what to do", async (t) => {
  const { user, prog } = await verbundenMitPortablemObs();
  let gesperrt = false;
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      const de = sprache === "de-DE";
      const { p, zu } = await seite(prog.adresse, { sprache });
      await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
      await p.click("#hauptknopf");
      await p.waitForSelector("#ergebnisAnsicht:not([hidden])", { timeout: 60000 });
      try { sperre(user, true); gesperrt = true; } catch (e) { t.skip("the file cannot be locked here: " + e.message); await zu(); return; }
      await p.click('#entfernenZeile button[data-aktion="entfernen-frage"]');
      await antworte(p, '#entfernenZeile button[data-aktion="entfernen-ja"]');
      await p.waitForSelector("#meldungenFertig .box.rot", { timeout: 30000 });
      assert.equal(await text(p, "#ergebnisTitel"), de ? "Entfernen hat nicht geklappt" : "Removal failed");
      assert.doesNotMatch(await p.locator("#ergebnisAnsicht").innerText(), /Fertig\.|Done\./);
      assert.equal(await p.locator("#haken").isVisible(), false, "no green check mark");
      const box = await text(p, "#meldungenFertig .box.rot");
      assert.ok(box.includes(user), box);
      assert.match(box, de ? /Schließe Programme, die die Datei offen halten könnten.*schreibgeschützt/s : /Close programs that may hold the file open.*read-only/s);
      assert.ok((await p.locator("#meldungenFertig .grundzeile").textContent()).replace(/^Details/, "").length > 0, "the system's reason behind Details");
      // Everything that belongs to it within the window at every size.
      for (const [breite, hoehe] of GROESSEN) {
        await p.setViewportSize({ width: breite, height: hoehe });
        assert.deepEqual(await layoutFehler(p, ["#ergebnisTitel", "#meldungenFertig .box.rot"]), [], `${breite} × ${hoehe}`);
      }
      await bilderHier(p, "ergebnis-entfernen-fehler" + (de ? "" : "-en"));
      sperre(user, false); gesperrt = false;
      // The retry from the message works, and the heading is the removal's own again.
      await p.click('#meldungenFertig button[data-aktion="nochmal"]');
      await p.waitForFunction((t) => document.getElementById("ergebnisTitel").textContent === t, de ? "Entfernt." : "Removed.", { timeout: 30000 });
      await p.click("#zurueck");
      await zu();
    }
  } finally {
    if (gesperrt) sperre(user, false);
    prog.ende();
  }
});

// The connection file cannot be deleted: immutable for root, a read-only folder otherwise.
function sperre(datei, an) {
  if (process.getuid() === 0) {
    execFileSync("chattr", [an ? "+i" : "-i", datei]);
  } else {
    fs.chmodSync(path.dirname(datei), an ? 0o555 : 0o755);
  }
}

test("a disconnect that fails: the error in card 1 with its reason apart, the connection and the ticks stay", async (t) => {
  const d = ordner();
  verbunden(d);
  const datei = path.join(d, "konfig", "vantiro-fuer-OBS", "verbindung.json");
  try { sperre(datei, true); } catch (e) { t.skip("the file cannot be locked here: " + e.message); return; }
  const prog = await starte(d);
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      const de = sprache === "de-DE";
      const { p, zu } = await seite(prog.adresse, { sprache });
      await p.waitForSelector("#anderes:not([hidden])");
      await p.locator('#docks input[data-dock="chat"]').uncheck();
      await p.click("#anderes");
      await p.waitForSelector("#verbindung .rot");
      assert.equal(await p.locator("#verbindung .rot").evaluate((e) => e.firstChild.textContent), de
        ? `Die gespeicherte Verbindung ließ sich nicht löschen (${datei}).`
        : `The saved connection could not be deleted (${datei}).`);
      // The system's reason on its own line, not in the sentence's brackets.
      const grund = (await p.locator("#verbindung .rot .grundzeile").textContent()).replace(/^Details/, "");
      assert.ok(grund.length > 0 && !grund.includes(datei), grund);
      assert.match(await text(p, "#verbindung"), de ? /\nVerbunden mit dem Kanal MeinKanal\.$/ : /\nConnected to channel MeinKanal\.$/);
      await polls();
      assert.ok(await p.isVisible("#verbindung .rot"), "the message stays while nothing changes");
      assert.equal(await p.locator('#docks input[data-dock="chat"]').isChecked(), false, "the user's ticks stay");
      await bilderHier(p, "trennen-fehler" + (de ? "" : "-en"));
      await zu();
    }
    assert.ok(fs.existsSync(datei));
  } finally {
    prog.ende();
    sperre(datei, false);
  }
});

test("the faint lines keep a contrast of 4.5:1 on the page's lightest and darkest background", async () => {
  const d = ordner();
  const prog = await starte(d);
  try {
    const { p, zu } = await seite(prog.adresse);
    const werte = await p.evaluate(() => {
      const rgb = (s) => s.match(/[\d.]+/g).map(Number);
      const hell = (c) => {
        const [r, g, b] = c.slice(0, 3).map((x) => { x /= 255; return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const kontrast = (a, b) => { const [x, y] = [hell(a), hell(b)].sort((m, n) => n - m); return (x + 0.05) / (y + 0.05); };
      const grund = rgb(getComputedStyle(document.documentElement).backgroundColor);
      // The top glow at its strongest: its colour laid over the background.
      const glanz = rgb(getComputedStyle(document.body).backgroundImage.match(/rgba\([^)]*\)/)[0]);
      const oben = grund.slice(0, 3).map((x, i) => x * (1 - glanz[3]) + glanz[i] * glanz[3]);
      const farbe = rgb(getComputedStyle(document.getElementById("version")).color);
      const sicherung = rgb(getComputedStyle(document.getElementById("sicherung")).color);
      return { dunkel: kontrast(farbe, grund), hell: kontrast(farbe, oben), gleich: String(farbe) === String(sicherung) };
    });
    assert.ok(werte.dunkel >= 4.5 && werte.hell >= 4.5, JSON.stringify(werte));
    assert.ok(werte.gleich, "the backup line has the same colour");
    await zu();
  } finally { prog.ende(); }
});

test("a slow plugin download shows its growing progress under the working notice, in both languages", async () => {
  const paket = zip([["vantiro/bin/64bit/vantiro.dll", "MZ dll"], ["vantiro/data/gross.bin", "x".repeat(1536 * 1024)]]);
  const datei = "/uploads/obs-plugin/vantiro-langsam.zip";
  await legeAb("/uploads/obs-plugin/stand.json", signiert(JSON.stringify(
    { version: "1.2.0", datei: "vantiro-langsam.zip", sha256: sha256(paket), obsMin: "28.0", obsMax: "" })));
  await legeAb(datei, paket);
  // 128 KiB every 600 ms, about 7 s: the page's own polls (every 1.5 s),
  // with nothing calling them from outside, see it grow.
  await steuere("POST", `/steuer/art?pfad=${datei}&art=langsam:131072:600`);
  try {
    for (const sprache of ["de-DE", "en-US"]) {
      const de = sprache === "de-DE";
      const d = ordner();
      verbunden(d);
      obsOrdner(path.join(d, "home", "Desktop", "OBS"), { version: "31.0.2", portabel: true });
      const prog = await starte(d);
      try {
        const { p, zu } = await seite(prog.adresse, { sprache });
        await p.waitForSelector("#obsListe .zeile", { timeout: 15000 });
        await p.click("#hauptknopf");
        const gesehen = [];
        for (let i = 0; await p.isHidden("#ergebnisAnsicht"); i++) {
          assert.ok(i < 600 && !(await p.isVisible("#meldungen .box.rot")), "the set-up ends, without an error");
          const wert = await p.locator("#meldungen progress").getAttribute("value", { timeout: 100 }).catch(() => null);
          if (wert !== null && !gesehen.includes(Number(wert))) {
            gesehen.push(Number(wert));
            assert.match(await text(p, "#meldungen .schritt"), de
              ? /^Das Plugin wird geladen: \d,\d von 1,5 MB$/ : /^Downloading the plugin: \d\.\d of 1\.5 MB$/);
            assert.equal(await p.locator("#meldungen progress").getAttribute("max"), String(paket.length));
            if (gesehen.length === 2) await bilderHier(p, "download-fortschritt" + (de ? "" : "-en"));
          }
          await warte(100);
        }
        assert.ok(gesehen.length >= 2, `progress seen: ${gesehen}`);
        assert.deepEqual(gesehen, [...gesehen].sort((a, b) => a - b), "it only grows");
        assert.match(await text(p, "#ergebnisText"), de ? /^Das Plugin „Vantiro für OBS“ ist installiert\./ : /^The plugin “Vantiro für OBS” is installed\./);
        const stand = await (await fetch(prog.basis + "api/stand", { headers: { "X-Fenster": prog.token } })).json();
        assert.equal(stand.arbeit, null, "no step once the work is done");
        await zu();
      } finally { prog.ende(); }
    }
  } finally {
    await steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
    await steuere("DELETE", `/steuer/datei?pfad=${datei}`);
  }
});
