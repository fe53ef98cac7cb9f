// The web pages in a real browser (Debian's chromium driven by
// playwright-core), checked against the headless runs of the same programs:
// keys typed as real key events give the same text memory as a key script,
// the canvas shows the renderer's frame pixel for pixel, a tune sounds in the
// audio worklet, and apply's answers file downloads with the headless run's
// bytes.
//
// Needs the site (scripts/web.sh) and the native programs in build/bin;
// scripts/web-test.sh builds both and runs this. ZL_CHROMIUM names the
// browser when it is not "chromium" on PATH.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { root, site, serveSite, launch } from './browser.mjs';

const bin = path.join(root, 'build/bin');

let server, browser, base, work, served;  // served: the tests' files, under /extra/

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'viewer.html')), 'no site: run scripts/web.sh first');
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'zl-web-'));
  served = path.join(work, 'served');
  fs.mkdirSync(served);
  ({ server, base } = await serveSite(served));
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work && !process.env.ZL_KEEP) fs.rmSync(work, { recursive: true, force: true });
  if (work && process.env.ZL_KEEP) console.log('kept', work);
});

// --- Key scripts ----------------------------------------------------------------------
const named = {
  Enter: 'Enter', Esc: 'Escape', Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight',
  PgUp: 'PageUp', PgDn: 'PageDown', Home: 'Home', End: 'End', Tab: 'Tab', Backspace: 'Backspace',
  Del: 'Delete', Ins: 'Insert',
};
// The keys of a key script (plain characters and {Name} keys only), as
// the browser's key names.
function keysOf(script) {
  const keys = [];
  for (let i = 0; i < script.length; i++) {
    if (script[i] !== '{') {
      keys.push({ text: script[i] });
      continue;
    }
    const end = script.indexOf('}', i);
    const name = script.slice(i + 1, end);
    assert.ok(named[name], `no browser key for {${name}}`);
    keys.push({ key: named[name] });
    i = end;
  }
  return keys;
}

async function waitFor(page, fn, arg, what, timeout = 10000) {
  try {
    await page.waitForFunction(fn, arg, { timeout, polling: 20 });
  } catch (e) {
    throw new Error(`timed out waiting for ${what}`);
  }
}

// Types the script's keys as real key events, each when the program asks
// for input, as the headless runner hands a script's keys over on demand.
async function type(page, script) {
  for (const k of keysOf(script)) {
    await waitFor(page, () => window.zlPage && zlPage.waitingForInput(), null, 'the program to ask for a key');
    if (k.key) await page.keyboard.press(k.key);
    else await page.keyboard.type(k.text);
  }
}

// The viewer in the page has its pack as the whole file system: the
// native run of the same pack in `dir` is told so.
const rootedAt = (program, dir) => (program === 'viewer' ? ['--root', dir] : []);

// Runs the native program headless on a key script in `dir`.
function headless(program, dir, script) {
  const keys = path.join(work, program + '-' + path.basename(dir) + '.keys');
  fs.writeFileSync(keys, script);
  const r = spawnSync(path.join(bin, program), ['--frontend=headless', '--mute', ...rootedAt(program, dir), '--keys', keys],
                      { cwd: dir });
  // A key script that runs dry ends the run with 3; a program's own end is 0.
  assert.ok(r.status === 0 || r.status === 3, `headless ${program}: exit ${r.status}: ${r.stderr}`);
}

function copyDemo(name) {
  const dir = path.join(work, name);
  fs.cpSync(path.join(root, 'demo'), dir, { recursive: true });
  return dir;
}

async function open(query, program) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, deviceScaleFactor: 1,
                                             acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(base + program + '.html' + query);
  await waitFor(page, () => window.zlPage && zlPage.stats.frames > 0, null, 'the first frame');
  return { page, context, errors };
}

// --- The tests -------------------------------------------------------------------------

test('viewer: typed keys give the headless text memory, and the canvas its frame', async () => {
  // Into MUSIC (first in the list at the top of the pack), then
  // PLASMA.ANS in it.
  const script = '{Enter}{Down}{Down}{Enter}';
  const dir = copyDemo('viewer-snap');
  const snap = path.join(work, 'viewer.snap'), shot = path.join(work, 'viewer.png');
  headless('viewer', dir, `${script}{snap ${snap}}{shot ${shot}}`);
  const expected = [...fs.readFileSync(snap)];

  const { page, context, errors } = await open('?scale=1&mute', 'viewer');
  await type(page, script);
  await waitFor(page, (want) => zlPage.waitingForInput() && JSON.stringify(zlPage.textMemory()) === want,
                JSON.stringify(expected), 'the text memory of the headless run');

  // The canvas at scale 1 is the frame itself; after the next animation
  // frame it shows the state just compared.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const box = await page.locator('#screen').boundingBox();
  assert.deepEqual([box.width, box.height, box.x % 1, box.y % 1], [720, 400, 0, 0],
                   'the canvas sits on whole pixels at 1:1');
  const got = path.join(work, 'viewer-canvas.png');
  await page.locator('#screen').screenshot({ path: got });
  const diff = spawnSync('compare', ['-metric', 'AE', shot, got, 'null:'], { encoding: 'utf8' });
  assert.equal(diff.stderr.trim(), '0', `canvas and renderer differ in ${diff.stderr.trim()} pixels`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: sound starts with the first key, pauses in silence and comes back for a tune', async () => {
  const { page, context, errors } = await open('', 'viewer');
  // Before any key or click the page says how to get sound.
  assert.equal(await page.locator('#hint').isVisible(), true);
  await type(page, '{Enter}');  // into MUSIC
  await waitFor(page, () => zlPage.audioState() === 'running', null, 'the audio to run');
  assert.equal(await page.locator('#hint').isVisible(), false);
  // Nothing plays in the list: after two seconds of silence the audio is
  // suspended and the clock runs the ticks.
  await waitFor(page, () => zlPage.audioState() === 'suspended' && zlPage.audioPauses() === 1, null,
                'the silent audio to pause');
  await type(page, '{Down}{Enter}');  // ORBIT.RAD
  await waitFor(page, () => zlPage.audioState() === 'running', null, 'the audio to resume');
  const ticks = await page.evaluate(() => zlPage.ticks());
  await waitFor(page, () => zlPage.audioStats().peak > 0.02, null, 'non-silent samples in the worklet');
  await page.waitForTimeout(500);
  assert.ok(await page.evaluate(() => zlPage.ticks()) > ticks, 'timer ticks run from the audio stream');
  assert.equal(await page.evaluate(() => zlPage.audioPauses()), 1, 'no pause while the tune plays');
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: muted by the URL, the timer still ticks', async () => {
  const { page, context } = await open('?mute', 'viewer');
  assert.equal(await page.evaluate(() => zlPage.audioState()), 'none');
  assert.equal(await page.locator('#hint').isVisible(), false);
  const t0 = await page.evaluate(() => zlPage.ticks());
  await page.waitForTimeout(600);
  // 18.2 ticks a second at the PIT's default rate, 50 with a tune.
  assert.ok(await page.evaluate(() => zlPage.ticks()) >= t0 + 5);
  await context.close();
});

// An artist's application: a few answers typed, the rest left empty.
const field = (s) => s + '{Enter}';
const applyScript =
  '{Right}{Enter}' +                                          // the menu: artist
  field('vexel') + field('Ada') + field('vx') +          // handle, real name, abbreviation
  '5551234567' + '{Enter}{Enter}{Enter}' +                     // voice phone (full parts), data phone (empty)
  field('v@x.io') + field('') + field('') + field('19') + field('') + field('') +
  field('') + field('') + 'n' + field('web') +                 // no BBS; the file name's prefix
  field('2') + field('6') + field('ansi, art') + field('') + field('') + field('') + field('80x25') +
  field('logos') + field('') +                                 // the artist's section
  field('hi, web') + field('').repeat(7) +     // other information
  '{Right}{Down}{Enter}';                                      // exit

test('apply: the answers file downloads with the bytes of the headless run', async () => {
  const dir = path.join(work, 'apply-run');
  fs.mkdirSync(dir);
  headless('apply', dir, applyScript);
  const names = fs.readdirSync(dir);
  assert.equal(names.length, 1, `headless apply wrote ${names}`);
  const expected = fs.readFileSync(path.join(dir, names[0]));

  const { page, context, errors } = await open('?mute', 'apply');
  await type(page, applyScript);
  await waitFor(page, () => zlPage.stats.ended !== null, null, 'apply to end');
  assert.equal(await page.evaluate(() => zlPage.stats.ended.code), 0);
  const link = page.locator('#downloads a');
  await link.waitFor();
  const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
  assert.equal(download.suggestedFilename(), names[0]);
  const got = path.join(work, 'download');
  await download.saveAs(got);
  assert.deepEqual(fs.readFileSync(got), expected);
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: files dropped on the page open in a folder of their own', async () => {
  const art = Buffer.from('\x1b[1;31mhello \x1b[33mfrom a drop\r\n');
  const dir = path.join(work, 'drop');
  fs.mkdirSync(path.join(dir, 'ADDED'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'ADDED', 'HELLO.ANS'), art);
  fs.writeFileSync(path.join(dir, 'ADDED', 'NOTE.NFO'), 'plain text\r\n');
  const snap = path.join(work, 'drop.snap');
  const keys = path.join(work, 'drop.keys');
  fs.writeFileSync(keys, `{snap ${snap}}`);
  spawnSync(path.join(bin, 'viewer'), ['--frontend=headless', '--mute', ...rootedAt('viewer', dir), '--keys', keys, 'ADDED/'],
            { cwd: dir });
  const expected = [...fs.readFileSync(snap)];

  const { page, context, errors } = await open('?mute', 'viewer');
  await waitFor(page, () => zlPage.waitingForInput(), null, 'the viewer to wait for a key');
  // A drop as the browser delivers one: a DataTransfer with the files.
  await page.evaluate(([a, b]) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(a)], 'HELLO.ANS'));
    dt.items.add(new File([new Uint8Array(b)], 'NOTE.NFO'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, [[...art], [...Buffer.from('plain text\r\n')]]);
  await waitFor(page, (want) => zlPage.waitingForInput() && JSON.stringify(zlPage.textMemory()) === want,
                JSON.stringify(expected), 'the viewer started in the dropped files');
  assert.match(await page.locator('#status').textContent(), /added 2 files in ADDED/);
  assert.equal(await page.locator('#downloads a').count(), 0, 'added files are not offered as downloads');
  assert.deepEqual(errors, []);
  await context.close();
});

test('both pages run from file://, where the page loads scripts only', async () => {
  for (const program of ['viewer', 'apply']) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto('file://' + path.join(site, program + '.html') + '?mute');
    await waitFor(page, () => window.zlPage && zlPage.stats.frames > 0 && zlPage.waitingForInput(), null,
                  `${program}'s first frame from file://`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('viewer: a double click on a folder in the list opens it, as Enter on it does', async () => {
  const dir = copyDemo('viewer-click');
  const snap = path.join(work, 'click.snap');
  headless('viewer', dir, `{Enter}{snap ${snap}}`);
  const expected = [...fs.readFileSync(snap)];

  const { page, context, errors } = await open('?scale=1&mute', 'viewer');
  await waitFor(page, () => zlPage.waitingForInput(), null, 'the list');
  // Where MUSIC stands in the list (the list screen is not scrolled).
  const at = await page.evaluate(() => {
    const t = zlPage.textMemory();
    const text = String.fromCharCode(...t.filter((_, i) => i % 2 === 0));
    const i = text.indexOf('MUSIC');
    return { row: Math.floor(i / 80), column: i % 80 };
  });
  assert.ok(at.row > 0, 'MUSIC is in the list');
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.dblclick(box.x + at.column * 9 + 4, box.y + at.row * 16 + 8);
  await waitFor(page, (want) => zlPage.waitingForInput() && JSON.stringify(zlPage.textMemory()) === want,
                JSON.stringify(expected), 'the MUSIC folder listed');
  assert.match(await page.title(), /^viewer/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: a wheel notch down over the list moves the highlight three rows', async () => {
  const { page, context, errors } = await open('?scale=1&mute', 'viewer');
  await waitFor(page, () => zlPage.waitingForInput(), null, 'the list');
  // The colour of each row's fifth cell: the highlight bar changes two rows.
  const colours = () => page.evaluate(() => {
    const t = zlPage.textMemory();
    return Array.from({ length: 25 }, (_, r) => t[r * 160 + 2 * 4 + 1]);
  });
  const before = await colours();
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.move(box.x + 300, box.y + 300);
  await page.mouse.wheel(0, 100);
  await waitFor(page, (b) => {
    const t = zlPage.textMemory();
    return zlPage.waitingForInput() && b.some((c, r) => t[r * 160 + 9] !== c);
  }, before, 'the highlight to move');
  await page.waitForTimeout(300);
  const after = await colours();
  const changed = before.map((c, r) => (c !== after[r] ? r : -1)).filter((r) => r >= 0);
  assert.equal(changed.length, 2, `rows changed: ${changed}`);
  assert.equal(changed[1] - changed[0], 3);
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: a tune dropped while the sound is paused in silence brings the sound back', async () => {
  const { page, context, errors } = await open('', 'viewer');
  await type(page, '{Home}');  // the first key starts the sound
  await waitFor(page, () => zlPage.audioState() === 'suspended' && zlPage.audioPauses() === 1, null,
                'the silent audio to pause');
  const tune = [...fs.readFileSync(path.join(root, 'demo/MUSIC/ORBIT.RAD'))];
  await page.evaluate((bytes) => zlPage.addFiles([{ path: 'TUNES/ORBIT.RAD', bytes }]), tune);
  await waitFor(page, () => zlPage.waitingForInput() &&
                  String.fromCharCode(...zlPage.textMemory().filter((_, i) => i % 2 === 0)).includes('ORBIT.RAD'),
                null, 'the viewer started in the dropped folder');
  await type(page, '{Down}{Enter}');
  await waitFor(page, () => zlPage.audioState() === 'running' && zlPage.audioStats().peak > 0.02, null,
                'the tune to sound');
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: dropped names are cleaned as archive names are, and what was not added is said', async () => {
  const { page, context, errors } = await open('?mute', 'viewer');
  await waitFor(page, () => zlPage.waitingForInput(), null, 'the viewer to wait for a key');
  const rootBefore = await page.evaluate(() => Module.FS.readdir('/'));
  const art = [...Buffer.from('\x1b[1;32mdropped\r\n')];
  const drop = (names) => page.evaluate(([ns, bytes]) => zlPage.addFiles(ns.map((p) => ({ path: p, bytes }))),
                                        [names, art]);
  const settled = (text) => waitFor(page, (t) => document.getElementById('status').textContent.includes(t) &&
                                      zlPage.waitingForInput(), text, `the status to say "${text}"`);
  // Loose files: each keeps its last part, in ADDED.
  await drop(['../OUT.ANS', 'sub/../../UP.ANS', 'C:\\ART\\X.ANS', '', '.', '..']);
  await settled('added 3 files in ADDED');
  const exists = (p) => page.evaluate((q) => Module.FS.analyzePath(q).exists, p);
  const isDir = (p) => page.evaluate((q) => Module.FS.isDir(Module.FS.stat(q).mode), p);
  for (const name of ['OUT.ANS', 'UP.ANS', 'X.ANS']) assert.ok(await exists('/pack/ADDED/' + name), name);
  for (const p of ['/OUT.ANS', '/UP.ANS', '/pack/OUT.ANS', '/pack/UP.ANS']) assert.equal(await exists(p), false, p);
  assert.ok(await isDir('/pack/ADDED'), 'ADDED stays a folder');
  const said = await page.locator('#status').textContent();
  for (const name of ['(no name)', '.', '..']) assert.ok(said.includes(name + ' (no name left once cleaned)'), said);

  // A folder whose names collide with each other and with what is there.
  await drop(['ADDED/./Q.ANS', 'ADDED/Q.ANS', 'ADDED/X.ANS/IN.ANS', 'ADDED/../ADDED/R.ANS']);
  await settled('added 2 files in ADDED');
  const again = await page.locator('#status').textContent();
  assert.match(again, /ADDED\/Q\.ANS \(same name as ADDED\/\.\/Q\.ANS\)/);
  assert.match(again, /ADDED\/X\.ANS\/IN\.ANS \(a file has the name of its folder X\.ANS\)/);
  // ".." is dropped, not followed: the name's other parts stay.
  assert.ok(await exists('/pack/ADDED/ADDED/R.ANS'));
  assert.deepEqual(await page.evaluate(() => Module.FS.readdir('/')), rootBefore, 'nothing new at the root');

  // Nothing usable: the viewer goes on where it was.
  await drop(['..', '/']);
  await settled('nothing added; not added: ..');
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: the pack is the whole file system, without drives or the page\'s folders', async () => {
  const { page, context, errors } = await open('?mute', 'viewer');
  // The list's window (rows 15 to 20).
  const list = async () => {
    await waitFor(page, () => zlPage.waitingForInput(), null, 'the list');
    const text = await page.evaluate(() => String.fromCharCode(...zlPage.textMemory().filter((_, i) => i % 2 === 0)));
    return text.slice(14 * 80, 20 * 80);
  };
  const internals = /\.\.|Drive|\b(dev|tmp|proc|home|pack)\b/;
  const top = await list();
  assert.match(top, /MUSIC/);
  assert.doesNotMatch(top, internals, 'the first entries');
  // The last entries, where the drives would be.
  await type(page, '{End}');
  assert.doesNotMatch(await list(), internals, 'the last entries');
  // Into MUSIC, whose ".." leads back to the top, where Home and Enter
  // open MUSIC again rather than anything above.
  await type(page, '{Home}{Enter}');
  assert.match(await list(), /\.\.[\s\S]*ORBIT\.RAD/);
  await type(page, '{Home}{Enter}');
  assert.equal(await list(), top);
  await type(page, '{Home}{Enter}');
  assert.match(await list(), /ORBIT\.RAD/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: the canvas takes the largest whole-number scale that fits, and shrinks on a phone', async () => {
  const cases = [
    { width: 1200, height: 800, want: [720, 400] },
    { width: 1600, height: 1000, want: [1440, 800] },
    { width: 2400, height: 1400, want: [2160, 1200] },
    { width: 375, height: 667, fits: true },   // a phone upright
    { width: 667, height: 375, fits: true },   // and on its side
  ];
  for (const c of cases) {
    const context = await browser.newContext({ viewport: { width: c.width, height: c.height }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    await page.goto(base + 'viewer.html?mute');
    await waitFor(page, () => window.zlPage && zlPage.stats.frames > 0, null, 'the first frame');
    const box = await page.locator('#screen').boundingBox();
    const size = `${c.width}x${c.height}: ${box.width}x${box.height}`;
    if (c.want) {
      assert.deepEqual([box.width, box.height], c.want, size);
    } else {
      assert.ok(box.x >= 0 && box.x + box.width <= c.width && box.y + box.height <= c.height, size);
      assert.ok(Math.abs(box.width / box.height - 720 / 400) < 0.01, size);
      assert.ok(box.width >= c.width - 16 - 2 || box.height >= c.height - 80 - 2, `${size}: as large as fits`);
    }
    await context.close();
  }
});

test('viewer: the 4:3 shape keeps pixels sharp, a whole number of device pixels across or down', async () => {
  // [viewport, device pixels per CSS pixel, the picture's size in device
  // pixels, how it is drawn]: 3 x 4 device pixels per frame pixel where it
  // fits (2160 x 1600, 1.25% off 4:3); else whole across (720 x 540) or
  // whole down (2 rows each: 1067 x 800 on a phone of three device pixels
  // per CSS pixel), whichever is larger; a phone screen smaller than the
  // frame gets the 4:3 box that fits, shrunk smoothly.
  const cases = [
    [[1200, 800], 1, [720, 540], 'pixelated'],
    [[2400, 1700], 1, [2160, 1600], 'pixelated'],
    [[390, 844], 3, [1067, 800], 'pixelated'],
    [[390, 844], 1, [374, 280], 'auto'],
  ];
  for (const [[width, height], dpr, want, rendering] of cases) {
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: dpr });
    const page = await context.newPage();
    await page.goto(base + 'viewer.html?mute&aspect');
    await waitFor(page, () => window.zlPage && zlPage.stats.frames > 0, null, 'the first frame');
    const box = await page.locator('#screen').boundingBox();
    const size = `${width}x${height}@${dpr}: ${box.width}x${box.height}`;
    assert.deepEqual([Math.round(box.width * dpr), Math.round(box.height * dpr)], want, size);
    assert.ok(Math.abs(box.width / box.height / (4 / 3) - 1) < 0.015, `${size}: 4:3`);
    assert.ok(box.x >= 0 && box.x + box.width <= width && box.y + box.height <= height, `${size}: in the window`);
    assert.equal(await page.evaluate(() => document.getElementById('screen').style.imageRendering), rendering, size);
    await context.close();
  }
});

test('viewer: a piece whose SAUCE asks for the 4:3 shape is shown in it, and the list is not', async () => {
  const { page, context, errors } = await open('?mute', 'viewer');
  await waitFor(page, () => zlPage.waitingForInput(), null, 'the viewer to wait for a key');
  // Its SAUCE flags' aspect-ratio bits: 01, stretched as on a CRT.
  const art = withSauce('\x1b[1;36ma piece for a CRT\r\n', { title: 'Tall', flags: 1 << 3 });
  await page.evaluate((files) => zlPage.addFiles(files), [{ path: 'CRT.ANS', bytes: [...art] }]);
  await waitFor(page, () => zlPage.waitingForInput() && zlPage.spoken() === '.., folder', null, 'the dropped piece');
  const shown = async () => {
    const box = await page.locator('#screen').boundingBox();
    return [box.width, box.height];
  };
  assert.deepEqual(await shown(), [720, 400]);
  await type(page, '{End}{Enter}');
  await waitFor(page, () => document.getElementById('screen').getBoundingClientRect().height === 540, null,
                'the piece in 4:3');
  assert.deepEqual(await shown(), [720, 540]);
  await type(page, '{Esc}');
  await waitFor(page, () => document.getElementById('screen').getBoundingClientRect().height === 400, null,
                'the list in its own shape');
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: from file:// the sound plays too', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('file://' + path.join(site, 'viewer.html'));
  await waitFor(page, () => window.zlPage && zlPage.waitingForInput(), null, 'the viewer from file://');
  await type(page, '{Home}');
  await waitFor(page, () => zlPage.audioState() === 'running', null, 'the audio to run');
  assert.equal(await page.locator('#status').isVisible(), false);
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: ?pack=URL opens the pack at the address, and a failed fetch says why', async () => {
  const art = Buffer.from('\x1b[1;36mfetched \x1b[35mby address\r\n');
  fs.writeFileSync(path.join(served, 'FETCHED.ANS'), art);
  fs.writeFileSync(path.join(served, 'page.html'), '<!doctype html><p>not a pack</p>');
  const dir = path.join(work, 'by-address');
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'FETCHED.ANS'), art);
  const snap = path.join(work, 'by-address.snap');
  const keys = path.join(work, 'by-address.keys');
  fs.writeFileSync(keys, `{snap ${snap}}`);
  spawnSync(path.join(bin, 'viewer'), ['--frontend=headless', '--mute', ...rootedAt('viewer', dir), '--keys', keys,
                                       'FETCHED.ANS'], { cwd: dir });
  const expected = [...fs.readFileSync(snap)];

  let { page, context, errors } = await open('?mute&pack=extra/FETCHED.ANS', 'viewer');
  await waitFor(page, (want) => zlPage.waitingForInput() && JSON.stringify(zlPage.textMemory()) === want,
                JSON.stringify(expected), 'the fetched file shown');
  assert.equal(await page.evaluate(() => Module.FS.readdir('/pack').includes('MUSIC')), false, 'no demo pack');
  assert.deepEqual(errors, []);
  await context.close();

  // An archive, opened on a piece inside it (&file=), as natively.
  makeZips(served, [{ name: 'BY-URL.ZIP', members: { 'ART/INSIDE.ANS': '\x1b[1;32mfrom inside the archive\r\n' } }]);
  fs.copyFileSync(path.join(served, 'BY-URL.ZIP'), path.join(dir, 'BY-URL.ZIP'));
  const inside = path.join(work, 'by-address-zip.snap');
  fs.writeFileSync(keys, `{snap ${inside}}`);
  spawnSync(path.join(bin, 'viewer'), ['--frontend=headless', '--mute', ...rootedAt('viewer', dir), '--keys', keys,
                                       'BY-URL.ZIP/ART/INSIDE.ANS'], { cwd: dir });
  ({ page, context, errors } = await open('?mute&pack=extra/BY-URL.ZIP&file=ART/INSIDE.ANS', 'viewer'));
  await waitFor(page, (want) => zlPage.waitingForInput() && JSON.stringify(zlPage.textMemory()) === want,
                JSON.stringify([...fs.readFileSync(inside)]), 'the piece inside the fetched archive');
  assert.match(await page.evaluate(() => String.fromCharCode(...zlPage.textMemory().filter((_, i) => i % 2 === 0))),
               /from inside the archive/);
  assert.deepEqual(errors, []);
  await context.close();

  const failures = [
    ['extra/MISSING.ZIP', /the server answered 404/],
    ['extra/page.html', /answered a web page \(text\/html\), not a pack/],
    ['javascript:alert(1)', /only http: and https: addresses/],
    ['http://127.0.0.1:1/PACK.ZIP', /no answer/],
  ];
  for (const [address, says] of failures) {
    ({ page, context, errors } = await open('?mute&pack=' + encodeURIComponent(address), 'viewer'));
    const status = await page.locator('#status').textContent();
    assert.match(status, says, address);
    assert.ok(status.includes('could not open the pack at ' + address), status);
    // The demo pack instead, and a viewer that goes on.
    await waitFor(page, () => zlPage.waitingForInput(), null, 'the viewer on the demo pack');
    assert.equal(await page.evaluate(() => Module.FS.readdir('/pack').includes('MUSIC')), true, address);
    assert.deepEqual(errors, [], address);
    await context.close();
  }
});

test('viewer: F1 shows the help panel over the picture with the page\'s keys, and any key closes it', async () => {
  const { page, context, errors } = await open('?scale=1&mute', 'viewer');
  await waitFor(page, () => zlPage.waitingForInput(), null, 'the list');
  const memory = await page.evaluate(() => JSON.stringify(zlPage.textMemory()));
  const before = await page.locator('#screen').screenshot();
  await page.keyboard.press('F1');
  await waitFor(page, () => zlPage.helpText() !== '', null, 'the help panel');
  const help = await page.evaluate(() => zlPage.helpText());
  for (const line of ['viewer keys', 'F1: this help; any key closes it', 'drop files, a folder: on the page: view them',
                      'F11: the browser\'s full screen', 'Tab: ']) {
    assert.ok(help.includes(line), `"${line}" in\n${help}`);
  }
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const shown = await page.locator('#screen').screenshot();
  assert.notDeepEqual(shown, before, 'the panel is on the canvas');
  // Drawn over the picture, never into the program's text memory; the
  // key that closes it goes no further (Down would move the highlight).
  assert.equal(await page.evaluate(() => JSON.stringify(zlPage.textMemory())), memory);
  await page.keyboard.press('ArrowDown');
  await waitFor(page, () => zlPage.helpText() === '', null, 'the panel to close');
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.deepEqual(await page.locator('#screen').screenshot(), before, 'the picture as it was');
  assert.equal(await page.evaluate(() => JSON.stringify(zlPage.textMemory())), memory, 'no key reached the list');
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: a text layer beside the canvas says the highlighted entry, the SAUCE panel, the help and the rows', async () => {
  const { page, context, errors } = await open('?mute', 'viewer');
  const tree = () => page.ariaSnapshot();
  const spoken = () => page.evaluate(() => zlPage.spoken());
  const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await waitFor(page, () => zlPage.waitingForInput() && zlPage.spoken() !== '', null, 'the list in words');
  assert.equal(await spoken(), 'MUSIC, folder');
  assert.match(await tree(), /- status: MUSIC, folder/);
  // Down to the first entry with a SAUCE title and author: the words carry
  // what its list row shows.
  let said = '';
  for (let i = 0; i < 12 && !said.includes(', author: '); i++) {
    await type(page, '{Down}');
    await settle();
    said = await spoken();
  }
  const [, name, title, author] = said.match(/^(\S+), title: (.*), author: (.*)$/) || [];
  assert.ok(name, `an entry with a title and an author: "${said}"`);
  const row = await page.evaluate((n) => {
    const text = String.fromCharCode(...zlPage.textMemory().filter((_, i) => i % 2 === 0));
    // The list's rows on the screen (its window is rows 18 to 23).
    return text.slice(0, 25 * 80).match(/.{80}/g).find((r) => r.includes(n));
  }, name);
  assert.ok(row.includes(title) && row.includes(author), `${row} / ${said}`);
  assert.ok((await tree()).includes('- status: "' + said + '"'), await tree());

  // The SAUCE panel's fields, then the entry again once it closes.
  await type(page, '{Tab}');
  await waitFor(page, (n) => zlPage.spoken().startsWith('SAUCE details of ' + n), name, 'the panel in words');
  const panel = await spoken();
  assert.ok(panel.includes('title: ' + title) && panel.includes(author), panel);
  await type(page, '{Esc}');
  await waitFor(page, (s) => zlPage.spoken() === s, said, 'the entry in words again');

  // F1's help while it shows.
  await page.keyboard.press('F1');
  await waitFor(page, () => zlPage.spoken().includes('around the program'), null, 'the help in words');
  assert.match(await tree(), /F1: this help; any key closes it/);
  await page.keyboard.press('Escape');
  await waitFor(page, (s) => zlPage.spoken() === s, said, 'the entry after the help');

  // F2: the rows on view as text, in the accessibility tree too; the list
  // does not see the key.
  const memory = await page.evaluate(() => JSON.stringify(zlPage.textMemory()));
  await page.keyboard.press('F2');
  const rows = await page.locator('#rows').textContent();
  assert.equal(rows.split('\n').length, 26, '25 rows and the last line end');
  assert.ok(rows.split('\n').some((r) => /filename\s+title\s+author/.test(r)) && rows.includes(name), rows);
  assert.match(await tree(), /filename\s+title\s+author/);
  assert.equal(await page.evaluate(() => JSON.stringify(zlPage.textMemory())), memory);
  assert.deepEqual(errors, []);
  await context.close();
});

// ZIP files made by Python's zipfile: [{name, members: {path: bytes}}] in
// `dir`, members that name another archive of the list hold its bytes.
function makeZips(dir, zips) {
  const script = `
import io, json, sys, zipfile
made = {}
for z in json.loads(sys.argv[1]):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as f:
        for path, data in z['members'].items():
            f.writestr(path, made[data] if data in made else data.encode('latin-1'))
    made[z['name']] = buf.getvalue()
    open(sys.argv[2] + '/' + z['name'], 'wb').write(made[z['name']])
`;
  const r = spawnSync('python3', ['-c', script, JSON.stringify(zips), dir], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
}

// Drops the archives `names` (in dir/ADDED) on the page and types `steps`
// there; after each step the text memory is the native viewer's, started
// in ADDED/ on the same keys. Returns the screen's text after each step.
async function browseDropped(dir, names, steps) {
  const snaps = [];
  let keys = '';
  steps.forEach((step, i) => {
    const snap = path.join(work, `${path.basename(dir)}-${i}.snap`);
    keys += `${step}{snap ${snap}}`;
    snaps.push(snap);
  });
  const keyFile = path.join(work, `${path.basename(dir)}.keys`);
  fs.writeFileSync(keyFile, keys);
  spawnSync(path.join(bin, 'viewer'), ['--frontend=headless', '--mute', ...rootedAt('viewer', dir), '--keys', keyFile,
                                       'ADDED/'], { cwd: dir });
  const expected = snaps.map((s) => JSON.stringify([...fs.readFileSync(s)]));

  const { page, context, errors } = await open('?mute', 'viewer');
  await waitFor(page, () => zlPage.waitingForInput(), null, 'the viewer to wait for a key');
  await page.evaluate((files) => zlPage.addFiles(files),
                      names.map((n) => ({ path: n, bytes: [...fs.readFileSync(path.join(dir, 'ADDED', n))] })));
  await waitFor(page, () => zlPage.waitingForInput() && zlPage.spoken() === '.., folder', null,
                'the viewer in the dropped archives');
  const texts = [];
  for (let i = 0; i < steps.length; i++) {
    await type(page, steps[i]);
    await waitFor(page, (want) => zlPage.waitingForInput() && JSON.stringify(zlPage.textMemory()) === want,
                  expected[i], `step ${i + 1} as natively (${steps[i]})`);
    texts.push(await page.evaluate(() => String.fromCharCode(...zlPage.textMemory().filter((_, i) => i % 2 === 0))));
  }
  assert.deepEqual(errors, []);
  await context.close();
  return texts;
}

test('viewer: a dropped ZIP is browsed as a folder, into a ZIP inside it, as natively', async () => {
  const dir = path.join(work, 'zips');
  fs.mkdirSync(path.join(dir, 'ADDED'), { recursive: true });
  makeZips(path.join(dir, 'ADDED'), [
    { name: 'INNER.ZIP', members: { 'DEEP.ANS': '\x1b[1;35mthe inner piece\r\n' } },
    { name: 'OUTER.ZIP', members: { 'INNER.ZIP': 'INNER.ZIP', 'ART/TOP.ANS': '\x1b[1;33mtop\r\n' } },
  ]);
  // The outer archive cut short: the reader's own message.
  const outer = fs.readFileSync(path.join(dir, 'ADDED', 'OUTER.ZIP'));
  fs.writeFileSync(path.join(dir, 'ADDED', 'CUT.ZIP'), outer.subarray(0, outer.length >> 1));
  fs.rmSync(path.join(dir, 'ADDED', 'INNER.ZIP'));
  // In OUTER.ZIP, in INNER.ZIP inside it, DEEP.ANS shown, then back up and
  // into CUT.ZIP.
  const texts = await browseDropped(dir, ['OUTER.ZIP', 'CUT.ZIP'],
                                    ['{End}{Enter}', '{End}{Enter}', '{End}{Enter}',
                                     '{Esc}{Home}{Enter}{Home}{Enter}{Up}{Enter}']);
  assert.match(texts[0], /INNER\.ZIP/);
  assert.match(texts[2], /the inner piece/);
});

// Packs compressed with LZMA, LZMA2, Deflate, xz and bzip2, made by bsdtar (Debian's
// libarchive-tools): each holds its art and a ZIP with a piece inside.
test('viewer: dropped 7z (LZMA2, LZMA, Deflate), .tar.xz and .tar.bz2 packs are browsed into a ZIP inside them', async () => {
  const dir = path.join(work, 'sevenz');
  const staging = path.join(dir, 'staging');
  fs.mkdirSync(path.join(staging, 'ART'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'ADDED'));
  makeZips(staging, [{ name: 'INNER.ZIP', members: { 'DEEP.ANS': '\x1b[1;35mthe inner piece\r\n' } }]);
  fs.writeFileSync(path.join(staging, 'ART', 'TOP.ANS'), '\x1b[1;33mtop of the pack\r\n'.repeat(40));
  const packs = [
    ['LZMA2.7Z', ['--format', '7zip', '--options', '7zip:compression=lzma2']],
    ['LZMA1.7Z', ['--format', '7zip', '--options', '7zip:compression=lzma1']],
    ['DEFLATE.7Z', ['--format', '7zip', '--options', '7zip:compression=deflate']],
    ['PACK.TAR.XZ', ['--format', 'ustar', '--xz']],
    ['PACK.TAR.BZ2', ['--format', 'ustar', '--bzip2']],
  ];
  for (const [name, how] of packs) {
    const r = spawnSync('bsdtar', ['-c', ...how, '-f', path.join(dir, 'ADDED', name), '-C', staging, 'INNER.ZIP', 'ART'],
                        { encoding: 'utf8' });
    assert.equal(r.status, 0, `bsdtar ${name}: ${r.stderr}`);
  }
  // Each pack in turn (the list: .., then the packs by name): into it,
  // into INNER.ZIP, DEEP.ANS shown; back to the list and out of the pack.
  const steps = [];
  const order = packs.map(([name]) => name).sort();
  for (let i = 0; i < order.length; i++) {
    steps.push(`{Home}${'{Down}'.repeat(i + 1)}{Enter}`, '{End}{Enter}', '{End}{Enter}', '{Esc}{Home}{Enter}{Home}{Enter}');
  }
  const texts = await browseDropped(dir, order, steps);
  for (let i = 0; i < order.length; i++) {
    assert.match(texts[4 * i], /INNER\.ZIP/, order[i]);
    assert.match(texts[4 * i + 2], /the inner piece/, order[i]);
  }
});

// Archives that ask a lot of the page, made by Python's zipfile in
// served/heavy/ADDED once: MANY.ZIP holds 100,001 entries, one past the
// entry limit; CLAIMS.ZIP has an entry that says it unpacks to 2 GiB (past
// the ratio of unpacked to packed bytes); LIAR.ZIP has one that says 100,000
// bytes and unpacks to 100 MiB (past the entry size).
let heavy = null;
function heavyZips() {
  if (heavy) return heavy;
  const dir = path.join(served, 'heavy');
  fs.mkdirSync(path.join(dir, 'ADDED'), { recursive: true });
  const script = `
import struct, sys, zipfile
d = sys.argv[1]
with zipfile.ZipFile(d + '/MANY.ZIP', 'w') as z:
    for i in range(100001):
        z.writestr('F%06d.ANS' % i, '\\x1b[1;3%dmpiece %d\\r\\n' % (i % 8, i))
def lying(name, entry, data, size):
    with zipfile.ZipFile(d + '/' + name, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(entry, data)
    b = bytearray(open(d + '/' + name, 'rb').read())
    struct.pack_into('<I', b, 22, size)  # the local header's unpacked size
    struct.pack_into('<I', b, b.rfind(b'PK\\x01\\x02') + 24, size)  # the central directory's
    open(d + '/' + name, 'wb').write(b)
lying('CLAIMS.ZIP', 'CLAIMS.ANS', b'\\x1b[1;31mclaims\\r\\n', 0x7fffffff)
lying('LIAR.ZIP', 'ZEROS.ANS', b'\\x1b[1;31mtop\\r\\n' + bytes(100 << 20), 100000)
`;
  const r = spawnSync('python3', ['-c', script, path.join(dir, 'ADDED')], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  heavy = dir;
  return dir;
}

// Native snapshots of the viewer started in a folder ADDED/ of the named
// heavy archives, one after each step of keys.
function nativeSteps(names, name, steps) {
  const dir = path.join(work, name);
  fs.mkdirSync(path.join(dir, 'ADDED'), { recursive: true });
  for (const n of names) fs.copyFileSync(path.join(heavyZips(), 'ADDED', n), path.join(dir, 'ADDED', n));
  let keys = '';
  const snaps = steps.map((step, i) => {
    const snap = path.join(work, `${name}-${i}.snap`);
    keys += `${step}{snap ${snap}}`;
    return snap;
  });
  const keyFile = path.join(work, name + '.keys');
  fs.writeFileSync(keyFile, keys);
  spawnSync(path.join(bin, 'viewer'), ['--frontend=headless', '--mute', ...rootedAt('viewer', dir), '--keys', keyFile,
                                       'ADDED/'], { cwd: dir });
  return snaps.map((s) => JSON.stringify([...fs.readFileSync(s)]));
}

// The page with the heavy archives dropped on it (fetched from the tests'
// server, so that their bytes do not go through the test's protocol).
async function openWithHeavy(names) {
  heavyZips();
  const opened = await open('?mute', 'viewer');
  const { page } = opened;
  await waitFor(page, () => zlPage.waitingForInput(), null, 'the viewer to wait for a key');
  await page.evaluate(async (names) => zlPage.addFiles(await Promise.all(names.map(async (n) => (
    { path: n, bytes: new Uint8Array(await (await fetch('extra/heavy/ADDED/' + n)).arrayBuffer()) })))), names);
  await waitFor(page, () => zlPage.waitingForInput() && zlPage.spoken() === '.., folder', null,
                'the viewer in the dropped archives', 30000);
  return opened;
}

// A timer beside the program's work: the longest the page's thread went
// without running it, from startProbe to stopProbe (which counts the gap
// still open then). Keys pressed meanwhile are counted when the program was
// not waiting for one.
const startProbe = (page) => page.evaluate(() => {
  const probe = { longest: 0, last: performance.now(), start: performance.now(), keysWhileBusy: 0 };
  probe.timer = setInterval(() => {
    const now = performance.now();
    probe.longest = Math.max(probe.longest, now - probe.last);
    probe.last = now;
  }, 4);
  probe.onKey = () => { if (!zlPage.waitingForInput()) probe.keysWhileBusy++; };
  document.addEventListener('keydown', probe.onKey, true);
  window.zlProbe = probe;
});
const stopProbe = (page) => page.evaluate(() => {
  const probe = window.zlProbe;
  clearInterval(probe.timer);
  document.removeEventListener('keydown', probe.onKey, true);
  const now = performance.now();
  return { longestMs: Math.max(probe.longest, now - probe.last), ms: now - probe.start, keysWhileBusy: probe.keysWhileBusy };
});
const screenText = (page) => page.evaluate(() => String.fromCharCode(...zlPage.textMemory().filter((_, i) => i % 2 === 0)));
// A generous bound: the page gives way every few milliseconds, and before it
// did, opening MANY.ZIP held the thread for the whole open (0.5 to 1 s here).
const kLongestGapMs = 250;

test('viewer: a 100,000-entry ZIP opens in steps, the page answering meanwhile, keys kept for the list', async () => {
  // Natively: MANY.ZIP (the last entry) opened, then two Downs.
  const [expected] = nativeSteps(['MANY.ZIP'], 'many', ['{End}{Enter}{Down}{Down}']);
  const { page, context, errors } = await openWithHeavy(['MANY.ZIP']);
  await type(page, '{End}');
  await waitFor(page, () => zlPage.waitingForInput() && zlPage.spoken().startsWith('MANY.ZIP'), null, 'MANY.ZIP highlighted');
  await startProbe(page);
  // The Downs come while the archive is still being read: they wait in the
  // queue and move the highlight once the list is there, as natively.
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await waitFor(page, (want) => zlPage.waitingForInput() && JSON.stringify(zlPage.textMemory()) === want, expected,
                'the archive listed as natively', 60000);
  const probe = await stopProbe(page);
  assert.ok(probe.longestMs < kLongestGapMs, `the page's thread was held ${probe.longestMs} ms (open: ${probe.ms} ms)`);
  assert.equal(probe.keysWhileBusy, 2, 'both keys came while the archive was read');
  assert.match(await screenText(page), /only the first 100,000 entries/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: ZIP bombs are refused in the page as natively, the page answering, a drop meanwhile kept for after', async () => {
  // CLAIMS.ZIP refused; into LIAR.ZIP (whose list looks for ZEROS.ANS's
  // record), ZEROS.ANS refused.
  const steps = ['{Down}{Enter}', '{Enter}{End}{Enter}', '{End}{Enter}'];
  const expected = nativeSteps(['CLAIMS.ZIP', 'LIAR.ZIP'], 'bombs', steps);
  const { page, context, errors } = await openWithHeavy(['CLAIMS.ZIP', 'LIAR.ZIP']);
  for (let i = 0; i < steps.length; i++) {
    await startProbe(page);
    await type(page, steps[i]);
    await waitFor(page, (want) => zlPage.waitingForInput() && JSON.stringify(zlPage.textMemory()) === want,
                  expected[i], `step ${i + 1} as natively (${steps[i]})`, 30000);
    const probe = await stopProbe(page);
    assert.ok(probe.longestMs < kLongestGapMs, `step ${i + 1}: the page's thread was held ${probe.longestMs} ms`);
  }
  assert.match(await screenText(page), /ZEROS\.ANS: refused: unpacks to more than 64 MiB/);
  // A file dropped while ZEROS.ANS is unpacked again is written only once
  // that is over: the refusal is on the screen before the file is there.
  await type(page, '{Enter}');
  await waitFor(page, () => zlPage.waitingForInput() && zlPage.spoken().startsWith('ZEROS.ANS'), null, 'ZEROS.ANS highlighted');
  await page.evaluate(() => {
    window.zlOrder = [];
    // The notice takes the top row; the list leaves it blank.
    const refused = () => String.fromCharCode(...zlPage.textMemory().slice(0, 160).filter((_, i) => i % 2 === 0))
      .includes('refused');
    const watch = setInterval(() => {
      if (!zlOrder.includes('refused') && refused()) zlOrder.push('refused');
      if (Module.FS.analyzePath('/pack/ADDED/LATE.ANS').exists) {
        zlOrder.push('written');
        clearInterval(watch);
      }
    }, 1);
  });
  await page.keyboard.press('Enter');
  await page.evaluate(() => zlPage.addFiles([{ path: 'LATE.ANS', bytes: [...new TextEncoder().encode('late\r\n')] }]));
  await waitFor(page, () => zlOrder.includes('written'), null, 'the dropped file written');
  assert.deepEqual(await page.evaluate(() => zlOrder), ['refused', 'written']);
  await waitFor(page, () => zlPage.waitingForInput() && /LATE\.ANS/.test(
    String.fromCharCode(...zlPage.textMemory().filter((_, i) => i % 2 === 0))), null, 'the viewer started again with the drop');
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: a dropped file past what the page holds is named and not taken, the viewer going on', async () => {
  const { page, context, errors } = await open('?mute', 'viewer');
  await waitFor(page, () => zlPage.waitingForInput(), null, 'the viewer to wait for a key');
  const before = await page.evaluate(() => JSON.stringify(zlPage.textMemory()));
  // 300 MiB standing in for a disk image of gigabytes: one MiB repeated, so
  // that the test itself holds little.
  await page.evaluate(() => {
    const mib = new Blob([new Uint8Array(1 << 20)]);
    const dt = new DataTransfer();
    dt.items.add(new File(Array(300).fill(mib), 'HUGE.IMG'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  await page.locator('#status:not([hidden])').waitFor();
  assert.equal(await page.locator('#status').textContent(),
               'too much to add: 314572800 bytes (the page holds up to 268435456)');
  assert.ok(await page.evaluate(() => zlPage.waitingForInput()));
  assert.equal(await page.evaluate(() => JSON.stringify(zlPage.textMemory())), before);
  assert.deepEqual(errors, []);
  await context.close();
});

// A SAUCE record (with the EOF mark before it) for `art`.
// `width` is the record's TInfo1 (columns), `flags` its TFlags (1: iCE colours).
function withSauce(art, { title = '', author = '', group = '', date = '', width = 0, flags = 0 }) {
  const field = (s, n) => Buffer.from(s.padEnd(n, ' ').slice(0, n), 'latin1');
  const tinfo = Buffer.alloc(8);
  tinfo.writeUInt16LE(width, 0);
  const record = Buffer.concat([Buffer.from('SAUCE00'), field(title, 35), field(author, 20), field(group, 20),
                                field(date, 8), Buffer.alloc(4), Buffer.from([1, 1]), tinfo,
                                Buffer.from([0, flags]), Buffer.alloc(22)]);
  return Buffer.concat([Buffer.from(art, 'latin1'), Buffer.from([0x1a]), record]);
}

test('gallery: a static site of the pack, from file://, every thumbnail opening its piece; markup stays text', async () => {
  const pack = path.join(work, 'gallery-pack');
  fs.mkdirSync(path.join(pack, 'SUB'), { recursive: true });
  const hostile = '<script>alert(1)</script>';
  fs.writeFileSync(path.join(pack, 'SUN.ANS'),
                   withSauce('\x1b[1;33msun\r\n', { title: 'Sundown', author: 'ember', group: 'zl', date: '19960704' }));
  fs.writeFileSync(path.join(pack, '<b>MARK.ANS'), withSauce('\x1b[1;31mmarked\r\n', { title: hostile, author: '"q" & a' }));
  fs.writeFileSync(path.join(pack, 'SUB', 'DEEP.ASC'), 'plain ascii\r\n');
  fs.writeFileSync(path.join(pack, 'FILE_ID.DIZ'), 'the pack <i>described</i>\r\n');
  fs.copyFileSync(path.join(root, 'demo/MUSIC/ORBIT.RAD'), path.join(pack, 'ORBIT.RAD'));
  const out = path.join(work, 'gallery');
  const r = spawnSync(path.join(bin, 'viewer'), ['--export', pack, '-o', out, '--gallery', '--web', site],
                      { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);

  for (const width of [360, 1280]) {
    const context = await browser.newContext({ viewport: { width, height: 800 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('dialog', (d) => { errors.push('dialog: ' + d.message()); d.dismiss(); });
    await page.goto('file://' + path.join(out, 'index.html'));
    // Markup from names and SAUCE is text: no script element, the title
    // and the name as written.
    assert.equal(await page.locator('script').count(), 0);
    assert.equal(await page.locator('b').count(), 0);
    const body = await page.locator('main').textContent();
    for (const text of [hostile, '<b>MARK.ANS', '"q" & a', 'Sundown', '1996-07-04', 'the pack <i>described</i>',
                        'ORBIT.RAD']) {
      assert.ok(body.includes(text), `"${text}" in the page at ${width}`);
    }
    assert.equal(await page.getByRole('img', { name: hostile + ' by "q" & a' }).count(), 1, 'alt text from SAUCE');
    assert.equal(await page.getByRole('img', { name: 'Sundown by ember' }).count(), 1);
    // Every thumbnail shows, within the page's width.
    const imgs = page.locator('ul.pieces img');
    assert.equal(await imgs.count(), 3);
    for (let i = 0; i < 3; i++) {
      const box = await imgs.nth(i).boundingBox();
      assert.ok(box.width > 0 && box.x + box.width <= width, `thumbnail ${i} at ${width}: ${JSON.stringify(box)}`);
      assert.ok(await imgs.nth(i).evaluate((img) => img.complete && img.naturalWidth > 0));
    }
    const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(scrollWidth <= width, `no sideways scrolling at ${width}: ${scrollWidth}`);
    assert.deepEqual(errors, []);
    await context.close();
  }

  // Each thumbnail's link, and the tune's, opens the live page on it.
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto('file://' + path.join(out, 'index.html'));
  const links = await page.locator('ul.pieces figure > a, #music ~ ul a').evaluateAll((as) => as.map((a) => a.href));
  assert.equal(links.length, 4);
  for (const [i, link] of links.entries()) {
    const live = await context.newPage();
    const errors = [];
    live.on('pageerror', (e) => errors.push(e.message));
    await live.goto(link + '&mute');
    const name = decodeURIComponent(new URL(link).searchParams.get('file')).split('/').pop();
    await waitFor(live, (n) => window.zlPage && zlPage.stats.frames > 0 && zlPage.spoken().includes(n), name,
                  `${name} open in the live page`);
    assert.match(await live.evaluate(() => zlPage.spoken()), /, (shown|playing)$/, link);
    assert.equal(await live.locator('#status').isVisible(), false, `${link}: ${await live.locator('#status').textContent()}`);
    assert.deepEqual(errors, [], link + ' ' + i);
    await live.close();
  }
  await context.close();
});

test('viewer: a tune stands still under the help panel and goes on when it closes', async () => {
  const { page, context, errors } = await open('', 'viewer');
  await type(page, '{Enter}{Down}{Enter}');  // MUSIC, ORBIT.RAD
  await waitFor(page, () => zlPage.audioState() === 'running' && zlPage.audioStats().peak > 0.02, null,
                'the tune to sound');
  await page.keyboard.press('F1');
  await waitFor(page, () => zlPage.helpText() !== '', null, 'the help panel');
  await page.waitForTimeout(200);
  const held = await page.evaluate(() => zlPage.ticks());
  await page.waitForTimeout(600);
  assert.equal(await page.evaluate(() => zlPage.ticks()), held, 'no timer ticks under the panel');
  assert.equal(await page.evaluate(() => zlPage.audioState()), 'running', 'the audio plays silence meanwhile');
  await page.keyboard.press('Space');
  await waitFor(page, (t) => zlPage.helpText() === '' && zlPage.ticks() > t + 5, held, 'the tune to go on');
  assert.deepEqual(errors, []);
  await context.close();
});

// A VGM capture for a YM3812 (version 1.51, data at 0x80): a sine note keyed
// on for three seconds, then the end.
function noteVgm() {
  const cmds = [];
  for (const [reg, value] of [[0x20, 0x01], [0x23, 0x01], [0x40, 0x10], [0x43, 0x00], [0x60, 0xf0], [0x63, 0xf0],
                              [0x80, 0x77], [0x83, 0x77], [0xa0, 0x41], [0xb0, 0x32]]) {
    cmds.push(0x5a, reg, value);
  }
  for (let i = 0; i < 3; i++) cmds.push(0x61, 0x44, 0xac);  // wait 44100 samples
  cmds.push(0x66);
  const bytes = new Uint8Array(0x80 + cmds.length);
  const v = new DataView(bytes.buffer);
  bytes.set([0x56, 0x67, 0x6d, 0x20]);  // "Vgm "
  v.setUint32(0x04, bytes.length - 4, true);
  v.setUint32(0x08, 0x151, true);
  v.setUint32(0x18, 3 * 44100, true);
  v.setUint32(0x34, 0x80 - 0x34, true);
  v.setUint32(0x50, 3579545, true);  // the YM3812's clock
  bytes.set(cmds, 0x80);
  return Array.from(bytes);
}

test('viewer: an OPL2 capture plays through the page\'s chip, also after the sound paused in silence', async () => {
  const { page, context, errors } = await open('', 'viewer');
  await type(page, '{Home}');  // the first key starts the sound
  await waitFor(page, () => zlPage.audioState() === 'suspended' && zlPage.audioPauses() === 1, null,
                'the silent audio to pause');
  await page.evaluate((bytes) => zlPage.addFiles([{ path: 'CAPTURES/NOTE.VGM', bytes }]), noteVgm());
  await waitFor(page, () => zlPage.waitingForInput() &&
                  String.fromCharCode(...zlPage.textMemory().filter((_, i) => i % 2 === 0)).includes('NOTE.VGM'),
                null, 'the viewer started in the dropped folder');
  await type(page, '{Down}{Enter}');
  await waitFor(page, () => zlPage.audioState() === 'running' && zlPage.audioStats().peak > 0.02, null,
                'the capture to sound');
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: a tracker module plays through the page\'s libopenmpt until a key', async () => {
  const { page, context, errors } = await open('', 'viewer');
  await type(page, '{Home}');  // the first key starts the sound
  const mod = [...fs.readFileSync(path.join(root, 'demo/TRACKS/NIGHTRUN.MOD'))];
  await page.evaluate((bytes) => zlPage.addFiles([{ path: 'TRACKS/NIGHTRUN.MOD', bytes }]), mod);
  await waitFor(page, () => zlPage.waitingForInput() &&
                  String.fromCharCode(...zlPage.textMemory().filter((_, i) => i % 2 === 0)).includes('NIGHTRUN.MOD'),
                null, 'the viewer started in the dropped folder');
  await type(page, '{Down}{Enter}');
  await waitFor(page, () => zlPage.tracker().state === 'playing' && zlPage.tracker().title === 'night run' &&
                  zlPage.tracker().position > 0.5, null, 'the module to play');
  await type(page, 'x');
  await waitFor(page, () => zlPage.tracker().state === 'stopped', null, 'the module to stop');
  assert.deepEqual(errors, []);
  await context.close();
});

test('viewer: F3 and the export button download the piece as the native export writes it, .png and .ans', async () => {
  // A piece the export's options show in: 100 columns by its record, iCE
  // colours (bright backgrounds), taller than a screen; the same inside a
  // ZIP; a damaged XBin; and a tune, which is no art.
  let art = '';
  for (let r = 0; r < 30; r++) art += `\x1b[${40 + (r % 8)};${r % 2 ? 5 : 1};3${r % 8}m` + `row ${r} `.repeat(12) + '\r\n';
  const wide = withSauce(art, { title: 'Wide', width: 100, flags: 1 });
  const dir = path.join(work, 'export');
  fs.mkdirSync(path.join(dir, 'ADDED'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'ADDED', 'WIDE.ANS'), wide);
  makeZips(path.join(dir, 'ADDED'), [{ name: 'PACK.ZIP', members: { 'ART/IN ZIP.ANS': '\x1b[1;36min a zip\r\n' } }]);
  fs.writeFileSync(path.join(dir, 'ADDED', 'BAD.XB'), Buffer.from('XBIN\x1a\x50\x00'));
  const native = (file, ext) => {
    const out = path.join(work, 'export-native.' + ext);
    const r = spawnSync(path.join(bin, 'viewer'), ['--export', file, out, '--full', '--sauce'], { cwd: dir, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    return fs.readFileSync(out);
  };

  const { page, context, errors } = await open('?mute', 'viewer');
  await waitFor(page, () => zlPage.waitingForInput(), null, 'the viewer to wait for a key');
  await page.evaluate((files) => zlPage.addFiles(files), ['WIDE.ANS', 'PACK.ZIP', 'BAD.XB'].map((n) => (
    { path: n, bytes: [...fs.readFileSync(path.join(dir, 'ADDED', n))] })));
  await waitFor(page, () => zlPage.waitingForInput() && zlPage.spoken() === '.., folder', null, 'the added files');
  // A key, and the program's answer to it.
  const press = async (keys) => {
    await type(page, keys);
    await waitFor(page, () => zlPage.waitingForInput(), null, 'the program to take ' + keys);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  };
  // From the top of the list down to the entry `name`.
  const highlight = async (name) => {
    await press('{Home}');
    for (let i = 0; i < 8 && !(await page.evaluate(() => zlPage.spoken())).startsWith(name); i++) await press('{Down}');
    const said = await page.evaluate(() => zlPage.spoken());
    assert.ok(said.startsWith(name), `${name}: "${said}"`);
  };
  const downloads = [];
  page.on('download', (d) => downloads.push(d));
  // Both downloads of one export, by name, with their bytes.
  const exported = async (act) => {
    downloads.length = 0;
    await act();
    await waitFor(page, () => document.getElementById('status').textContent.startsWith('exported'), null, 'the export');
    while (downloads.length < 2) await page.waitForTimeout(20);
    const got = {};
    for (const d of downloads) got[d.suggestedFilename()] = fs.readFileSync(await d.path());
    return got;
  };

  // Highlighted in the list: F3.
  await highlight('WIDE.ANS');
  const wideGot = await exported(() => page.keyboard.press('F3'));
  assert.deepEqual(Object.keys(wideGot).sort(), ['WIDE.ans', 'WIDE.png']);
  assert.ok(wideGot['WIDE.png'].equals(native('ADDED/WIDE.ANS', 'png')), 'the .png as natively');
  assert.ok(wideGot['WIDE.ans'].equals(native('ADDED/WIDE.ANS', 'ans')), 'the .ans as natively');

  // Shown, inside an archive: the button, by the keyboard.
  await highlight('PACK.ZIP');
  await type(page, '{Enter}');
  await highlight('ART');
  await type(page, '{Enter}');
  await highlight('IN ZIP.ANS');
  await type(page, '{Enter}');
  await waitFor(page, () => zlPage.spoken().endsWith(', shown'), null, 'the piece shown');
  const zipGot = await exported(async () => {
    await page.locator('#export').focus();
    await page.keyboard.press('Enter');
  });
  assert.ok(zipGot['IN ZIP.png'].equals(native('ADDED/PACK.ZIP/ART/IN ZIP.ANS', 'png')), 'the archived .png');
  assert.ok(zipGot['IN ZIP.ans'].equals(native('ADDED/PACK.ZIP/ART/IN ZIP.ANS', 'ans')), 'the archived .ans');

  // Nothing to export, and a damaged piece: said on the page, nothing downloaded.
  downloads.length = 0;
  await page.locator('#screen').focus();
  await type(page, '{Esc}');
  await highlight('..');
  await page.keyboard.press('F3');
  assert.match(await page.locator('#status').textContent(), /^nothing to export: \.\. is not a piece of art/);
  await type(page, '{Enter}');  // PACK.ZIP's top
  await highlight('..');
  await type(page, '{Enter}');  // ADDED
  await highlight('BAD.XB');
  await page.keyboard.press('F3');
  assert.match(await page.locator('#status').textContent(), /^could not export BAD\.XB: viewer: ADDED\/BAD\.XB: \S/);
  await page.waitForTimeout(200);
  assert.equal(downloads.length, 0);
  assert.equal(await page.getByRole('button', { name: 'export' }).count(), 1);
  assert.deepEqual(errors, []);
  await context.close();
});
