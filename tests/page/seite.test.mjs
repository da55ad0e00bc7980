// The page in a real headless Chromium against the real program binary, with
// the OBS folders and the saved connection laid out by each test. Screenshots
// of every state at 620 × 880 and 520 × 640 land in build/seite/.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { DIENST, ordner, obsOrdner, verbunden, starte, seite, bilder, bilderHier, text, polls, layoutFehler, GROESSEN } from "./hilfen.mjs";

test("not connected, no OBS: German and English, while searching and after", async () => {
  const d = ordner();
  const prog = await starte(d);
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForSelector("#obsListe .box.gelb");
    assert.equal(await p.getAttribute("html", "lang"), "de");
    assert.equal(await text(p, "#titel1"), "Mit Vantiro verbinden");
    assert.equal(await text(p, "#badge1"), "1");
    assert.match(await text(p, "#obsListe"), /Auf diesem PC wurde kein OBS gefunden/);
    // Before connecting, connecting is the one main action.
    assert.equal(await text(p, "#hauptknopf"), "Mit Vantiro verbinden");
    assert.equal(await p.isEnabled("#hauptknopf"), true);
    assert.match(await text(p, "#verbindung"), /^Klicke unten auf „Mit Vantiro verbinden“\./);
    assert.equal(await text(p, "#meldungen"), "");
    assert.equal(await text(p, "#docks"), "Vantiro Feed\nFollows, Subs, Bits und Raids, mit „Nochmal abspielen“\nVantiro Chat\nChat zum Mitlesen");
    assert.match(await text(p, "#version"), /^Version 0\.1\.0$/);
    await zu();
    await bilder("nicht-verbunden-kein-obs", prog.adresse);

    const en = await seite(prog.adresse, { sprache: "en-US" });
    await en.p.waitForSelector("#obsListe .box.gelb");
    assert.equal(await en.p.getAttribute("html", "lang"), "en");
    assert.equal(await text(en.p, "#hauptknopf"), "Connect to Vantiro");
    assert.match(await text(en.p, "#obsListe"), /No OBS was found on this PC/);
    assert.match(await text(en.p, "#intro"), /^This sets up “Vantiro für OBS”/);
    await en.zu();
    await bilder("nicht-verbunden-kein-obs-en", prog.adresse, { sprache: "en-US" });

    // While the search still runs the box is neutral.
    const suche = (s) => ({ ...s, sucheFertig: false, installationen: null });
    const s = await seite(prog.adresse, { umschreiben: suche });
    assert.equal(await text(s.p, "#obsListe"), "OBS wird gesucht …");
    await s.zu();
    await bilder("obs-wird-gesucht", prog.adresse, { umschreiben: suche });
  } finally { prog.ende(); }
});

// The address the user's browser got carries a code, never the token: the
// page exchanges it once, drops it from the address bar and keeps working
// through a reload; the same address loaded again is refused with its reason.
test("the browser's address is good for one load", async () => {
  const d = ordner();
  const prog = await starte(d, { tauschen: false });
  try {
    const { p, zu } = await seite(prog.browserAdresse);
    await p.waitForSelector("#obsListe .box.gelb");
    assert.equal(new URL(p.url()).hash, "", "the code leaves the address bar");
    await p.reload();
    await p.waitForSelector("#obsListe .box.gelb");
    assert.equal(await text(p, "#hauptknopf"), "Mit Vantiro verbinden");
    await zu();
    const zweite = await seite(prog.browserAdresse);
    await zweite.p.waitForSelector("#adresseUngueltig");
    assert.match(await text(zweite.p, "#adresseUngueltig"), /^Diese Adresse gilt nur für einen Aufruf kurz nach dem Start/);
    await zweite.zu();
  } finally { prog.ende(); }
});

test("waiting for confirmation shows the code word", async () => {
  const d = ordner();
  const prog = await starte(d);
  try {
    const r = await fetch(prog.basis + "api/verbinden", { method: "POST", headers: { "X-Fenster": prog.token }, body: "{}" });
    assert.equal(r.status, 200);
    const stand = await (await fetch(prog.basis + "api/stand", { headers: { "X-Fenster": prog.token } })).json();
    const { p, zu } = await seite(prog.adresse);
    assert.equal(await text(p, "#verbindung .kennwort"), stand.kennwort);
    assert.match(await text(p, "#verbindung"), /^Dein Browser ist offen\./);
    await zu();
    await bilder("wartet", prog.adresse);
  } finally { prog.ende(); }
});

test("connected with one OBS: no radio, step 2 open until set up, the button on; unticking every dock turns it off", async () => {
  const d = ordner();
  verbunden(d);
  const installiert = obsOrdner(path.join(d, "roaming", "obs-studio"), { version: "31.0.0" });
  const prog = await starte(d, { installiert });
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForSelector("#obsListe .zeile");
    assert.equal(await p.locator("#obsListe input").count(), 0);
    assert.equal(await text(p, "#badge1"), "✓");
    assert.equal(await text(p, "#badge2"), "2", "no check mark before anything is set up");
    assert.match(await text(p, "#verbindung"), /^Verbunden mit dem Kanal MeinKanal\.$/);
    assert.equal(await p.isVisible("#anderes"), true);
    assert.match(await text(p, "#obsListe"), /Installiertes OBS\nVersion 31\.0\.0/);
    assert.match(await text(p, "#meldungen"), /^Ein Klick genügt\./);
    assert.equal(await p.isEnabled("#hauptknopf"), true);

    // A redraw with unchanged content keeps the same elements.
    const box = await p.$("#docks input");
    const zeile = await p.$("#obsListe .zeile");
    await polls();
    assert.equal(await p.evaluate(([a, b]) => a === document.querySelector("#docks input") &&
                                               b === document.querySelector("#obsListe .zeile"), [box, zeile]), true);

    for (const b of await p.$$("#docks input")) await b.uncheck();
    assert.equal(await p.isDisabled("#hauptknopf"), true);
    assert.equal(await text(p, "#badge2"), "2");
    await polls();
    assert.equal(await p.locator("#docks input:checked").count(), 0, "the choice survives the polls");
    await p.locator("#docks input").first().check();
    assert.equal(await p.isEnabled("#hauptknopf"), true);
    await zu();
    await bilder("verbunden-ein-obs", prog.adresse);
    await bilder("keine-docks-angehakt", prog.adresse, {}, async (s) => {
      await s.waitForSelector("#docks input");
      for (const b of await s.$$("#docks input")) await b.uncheck();
    });
  } finally { prog.ende(); }
});

test("several OBS: none chosen says so, the choice is kept across polls, and when the chosen one disappears the only fitting one is chosen", async () => {
  const d = ordner();
  verbunden(d, "Kanal <b>&\"x\"", [["feed", "Feed <i>&"], ["chat", "Chat"], ["umfrage", "Umfrage"]]);
  const installiert = obsOrdner(path.join(d, "roaming", "obs-studio"), {
    version: "30.2.3",
    user: "",
  });
  fs.writeFileSync(path.join(installiert, "global.ini"),
    `[BasicWindow]\nExtraBrowserDocks=[{"title": "Feed", "url": "${DIENST}/dock/feed", "uuid": "7b2d94c13a856f4c94208f3914600c1d"}]\n`);
  const desktop = path.join(d, "home", "Desktop");
  const a = obsOrdner(path.join(desktop, "OBS <b>&'A'"), { version: "31.0.2", portabel: true });
  obsOrdner(path.join(desktop, "OBS alt"), { version: "27.2.4", portabel: true });
  const prog = await starte(d, { installiert });
  try {
    const { p, zu } = await seite(prog.adresse);
    await p.waitForFunction(() => document.querySelectorAll("#obsListe .zeile").length === 3, null, { timeout: 15000 });
    assert.equal(await p.locator("#obsListe input[type=radio]").count(), 3);
    assert.equal(await p.locator("#obsListe input:checked").count(), 0);
    assert.equal(await p.isDisabled("#hauptknopf"), true, "no OBS chosen yet");
    assert.equal(await text(p, "#hauptGrund"), "Wähle oben aus, in welchem OBS Vantiro eingerichtet werden soll.", "says why");
    // The list to choose from is in sight, above the bar, at every size.
    for (const [breite, hoehe] of GROESSEN) {
      await p.setViewportSize({ width: breite, height: hoehe });
      await p.evaluate(() => { window.scrollTo(0, 0); auswahlGezeigt = false; zeichne(); });
      assert.deepEqual(await layoutFehler(p, ["#obsListe .zeile:first-child", "#hauptknopf"], { wieSie: true }), [], `${breite} × ${hoehe}`);
    }
    await p.setViewportSize({ width: 620, height: 880 });
    assert.equal(await text(p, "#badge2"), "2");
    // What comes from the status is text, never markup.
    assert.equal(await p.locator("#verbindung b").innerText(), 'Kanal <b>&"x"');
    assert.equal(await p.locator("#verbindung b b").count(), 0);
    assert.equal(await p.locator("#docks i, #obsListe b").count(), 0);
    assert.match(await text(p, "#obsListe"), /OBS <b>&'A'/);
    assert.match(await text(p, "#docks"), /Feed <i>&/);
    // A third dock without a description.
    assert.equal(await text(p, "#docks label:nth-child(3)"), "Umfrage");
    // The old OBS carries its reason in amber; the installed one has the docks already.
    const alt = p.locator("#obsListe .zeile", { hasText: "OBS alt" });
    assert.match(await alt.locator(".grund").innerText(), /^Dieses OBS ist Version 27\.2\.4\. Die Docks brauchen OBS 28/);
    assert.equal(await alt.locator(".grund").evaluate((e) => getComputedStyle(e).color), "rgb(251, 191, 36)");
    assert.match(await text(p, "#obsListe .zeile:nth-child(1)"), /Version 30\.2\.3 · Vantiro ist hier schon eingerichtet/);

    await alt.locator("input").check();
    assert.equal(await p.isDisabled("#hauptknopf"), true, "an OBS with a reason");
    await p.locator("#obsListe .zeile:nth-child(1) input").check();
    assert.match(await text(p, "#meldungen"), /^In diesem OBS ist Vantiro schon eingerichtet\./);
    assert.equal(await text(p, "#badge2"), "✓", "done where Vantiro is set up");
    await p.locator("#obsListe .zeile", { hasText: "OBS <b>" }).locator("input").check();
    assert.equal(await p.isEnabled("#hauptknopf"), true);
    await polls();
    assert.equal(await p.locator("#obsListe .zeile", { hasText: "OBS <b>" }).locator("input").isChecked(), true);
    await bilder("mehrere-obs", prog.adresse, {}, async (s) => {
      await s.waitForFunction(() => document.querySelectorAll("#obsListe .zeile").length === 3, null, { timeout: 15000 });
    });

    // The chosen one goes: the only one left that can be set up is chosen for the user.
    fs.rmSync(a, { recursive: true });
    await p.waitForFunction(() => document.querySelectorAll("#obsListe .zeile").length === 2, null, { timeout: 10000 });
    assert.equal(await p.locator("#obsListe input:checked").count(), 1);
    assert.equal(await p.locator("#obsListe .zeile:nth-child(1) input").isChecked(), true);
    assert.equal(await p.isEnabled("#hauptknopf"), true);
    await zu();
  } finally { prog.ende(); }
});

test("an OBS's row says what its next start loaded, in both languages", async () => {
  const d = ordner();
  verbunden(d);
  const installiert = obsOrdner(path.join(d, "roaming", "obs-studio"), { version: "31.0.0" });
  const prog = await starte(d, { installiert });
  let bestaetigt = null;
  const umschreiben = (s) => ({ ...s, installationen: (s.installationen || []).map((i) => ({ ...i, vorhanden: ["feed", "chat"], plugin: "1.2.0", bestaetigt })) });
  try {
    for (const [sprache, geladen, nicht] of [
      ["de-DE", /Vantiro ist hier schon eingerichtet · von OBS geladen/,
       "Beim letzten Start hat OBS das Vantiro-Plugin nicht geladen (im Plugin-Manager von OBS ausgeschaltet). Klicke auf „Aktualisieren“: Dann kommen die Docks als Browser-Docks."],
      ["en-US", /Vantiro is already set up here · loaded by OBS/,
       "At its last start OBS did not load the Vantiro plugin (switched off in OBS's plugin manager). Click “Refresh in OBS” to set the docks up as browser docks."]]) {
      const { p, zu } = await seite(prog.adresse, { sprache, umschreiben });
      await p.waitForSelector("#obsListe .zeile");
      bestaetigt = { stand: "geladen", grund: "" };
      await p.waitForFunction(() => /geladen|loaded/.test(document.getElementById("obsListe").textContent), null, { timeout: 10000 });
      assert.match(await text(p, "#obsListe"), geladen);
      bestaetigt = { stand: "nicht-geladen", grund: sprache === "de-DE" ? "im Plugin-Manager von OBS ausgeschaltet" : "switched off in OBS's plugin manager" };
      await p.waitForSelector("#obsListe .grund", { timeout: 10000 });
      assert.equal(await text(p, "#obsListe .grund"), nicht);
      await bilderHier(p, "obs-nicht-geladen" + (sprache === "de-DE" ? "" : "-en"));
      bestaetigt = null;
      await zu();
    }
  } finally { prog.ende(); }
});
