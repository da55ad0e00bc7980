// The program's reading of dock addresses against the URL standard's
// reference parser (whatwg-url): wherever the program takes an address as a
// dock of the service, a browser (OBS's dock) must load the same host and
// the same dock path from it. Refusing an address is always allowed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { URL } from 'whatwg-url';

const dienst = new URL(process.env.DIENST);
const host = dienst.hostname;
const tabelle = JSON.parse(readFileSync(new URL('adressen.json', import.meta.url), 'utf8'))
  .map((a) => a.replaceAll('{host}', host).replaceAll('{HOST}', host.toUpperCase()).replace('{ho\nst}', host.slice(0, 2) + '\n' + host.slice(2)));

// What a browser loads for the address: the dock id, or '' for no dock of the service.
function browserDock(adresse) {
  let u;
  try {
    u = new URL(adresse);
  } catch {
    return '';
  }
  if (u.protocol !== 'https:' || (u.hostname !== host && u.hostname !== 'www.' + host)) return '';
  let teile;
  try {
    teile = decodeURIComponent(u.pathname).replace(/^\/+|\/+$/g, '').split('/');
  } catch {
    return '';
  }
  return teile.length === 2 && teile[0] === 'dock' ? teile[1] : '';
}

test('every dock the program accepts is the dock a browser loads', () => {
  const eingabe = tabelle.map((a) => Buffer.from(a, 'utf8').toString('hex')).join('\n') + '\n';
  const antworten = execFileSync(process.env.PRUEFER, { input: eingabe }).toString('utf8').split('\n');
  let angenommen = 0;
  tabelle.forEach((adresse, i) => {
    const unsere = antworten[i];
    if (unsere === '') return;
    angenommen += 1;
    assert.equal(browserDock(adresse), unsere, JSON.stringify(adresse));
  });
  assert.ok(angenommen >= 10, 'the table has addresses the program accepts');
});
