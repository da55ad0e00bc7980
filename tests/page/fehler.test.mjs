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
} from "./hilfen.mjs";

test("a browser that does not open while pairing: code word and address shown, the pairing finishes by hand", async () => {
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
      offen = await seite(prog.adresse, { sprache, testzertifikat: true });
      const { p } = offen;
      // The second click reuses the waiting pairing; its browser fails just the same.
      await p.click("#verbinden");
      await p.waitForSelector("#verbindung .rot");
      const de = sprache === "de-DE";
      assert.match(await text(p, "#verbindung .rot"), de ? /^Der Browser ließ sich nicht öffnen\./ : /^The browser could not be opened\./);
      assert.match(await text(p, "#verbindung"), de
        ? /Öffne diese Adresse in deinem Browser und klicke dort einmal auf „Verbinden“: https:\/\/\S+\/obs\/verbinden\?code=\S+\nDort steht dasselbe Kennwort wie hier: \S+$/
        : /Open this address in your browser and click “Connect” there once: https:\/\/\S+\/obs\/verbinden\?code=\S+\nIt shows the same code as here: \S+$/);
      assert.equal(await p.getAttribute("#verbinden", "aria-busy"), "false", "no spinner once the code word is there");
      const link = p.locator("#verbindung a");
      assert.equal(await link.innerText(), await link.getAttribute("href"));
      if (!de) assert.equal(await link.getAttribute("href"), adresse, "the same pairing for the second click");
      adresse = await link.getAttribute("href");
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
    await p.waitForFunction(() => /^Connected to channel /.test(document.getElementById("verbindung").textContent) &&
                                  !document.querySelector("#verbindung .rot"), null, { timeout: 15000 });
    assert.match(await text(p, "#verbindung"), /^Connected to channel \S+\.$/);
  } finally {
    await offen?.zu();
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
      const grund = await text(p, "#verbindung .rot .grundzeile");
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
