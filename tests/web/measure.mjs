// Figures of the web pages in chromium (not a test: numbers to read):
//   - download size of each program (raw and gzip-compressed);
//   - time from navigation start to the first frame drawn;
//   - the processor time chromium spends while the viewer waits for a key
//     in a background tab, before and after its sound has started;
//   - the time a frame takes to render and copy, while the viewer scrolls;
//   - audio underruns while a tune plays for SECONDS seconds.
//
// Usage: node tests/web/measure.mjs [SECONDS] (scripts/measure-web.sh builds
// the site first). Processor times come from chromium itself
// (SystemInfo.getProcessInfo: every process's CPU time).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.join(root, 'build-web/site');
const seconds = Number(process.argv[2] || 60);

function findChromium() {
  if (process.env.ZL_CHROMIUM) return process.env.ZL_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const p = path.join(dir, 'chromium');
    if (fs.existsSync(p)) return p;
  }
  throw new Error('no chromium on PATH (set ZL_CHROMIUM)');
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css' };
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
  const file = path.join(site, path.normalize(name));
  if (!file.startsWith(site) || !fs.existsSync(file)) {
    res.writeHead(404);
    return res.end();
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

// --- Sizes ---------------------------------------------------------------------------
const files = {
  viewer: ['viewer.html', 'page.js', 'site.css', 'pack.js', 'viewer.js', 'viewer.wasm'],
  apply: ['apply.html', 'page.js', 'site.css', 'apply.js', 'apply.wasm'],
};
for (const [program, list] of Object.entries(files)) {
  let raw = 0, gz = 0;
  const parts = [];
  for (const f of list) {
    const b = fs.readFileSync(path.join(site, f));
    const z = zlib.gzipSync(b, { level: 9 }).length;
    raw += b.length;
    gz += z;
    parts.push(`${f} ${b.length}/${z}`);
  }
  console.log(`size ${program}: ${raw} bytes, ${gz} gzip-compressed (${parts.join(', ')})`);
}

const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
         '--disable-quic'],
});
const cdp = await browser.newBrowserCDPSession();
async function cpuSeconds() {
  const info = await cdp.send('SystemInfo.getProcessInfo');
  const by = {};
  let total = 0;
  for (const p of info.processInfo) {
    by[p.type] = (by[p.type] || 0) + p.cpuTime;
    total += p.cpuTime;
  }
  return { total, by };
}
async function cpuOver(ms) {
  const a = await cpuSeconds();
  await new Promise((r) => setTimeout(r, ms));
  const b = await cpuSeconds();
  const by = {};
  for (const k of Object.keys(b.by)) by[k] = ((b.by[k] - (a.by[k] || 0)) / (ms / 1000) * 100).toFixed(2) + '%';
  return { percent: (b.total - a.total) / (ms / 1000) * 100, by };
}

const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, deviceScaleFactor: 1 });

// --- Time to the first frame -----------------------------------------------------------
for (const program of ['viewer', 'apply']) {
  const times = [];
  for (let i = 0; i < 5; i++) {
    const page = await context.newPage();
    await page.goto(base + program + '.html?mute');
    await page.waitForFunction(() => window.zlPage && zlPage.stats.firstFrameMs !== null);
    times.push(await page.evaluate(() => zlPage.stats.firstFrameMs));
    await page.close();
  }
  times.sort((a, b) => a - b);
  console.log(`first frame ${program}: median ${times[2].toFixed(0)} ms (of 5: ${times.map((t) => t.toFixed(0)).join(' ')})`);
}

// --- Idle in a background tab --------------------------------------------------------------
{
  const blank = await context.newPage();
  await blank.goto('about:blank');
  console.log(`cpu with one blank tab: ${(await cpuOver(10000)).percent.toFixed(2)}% of a core`);
  const page = await context.newPage();
  await page.goto(base + 'viewer.html');
  await page.waitForFunction(() => window.zlPage && zlPage.waitingForInput());
  await blank.bringToFront();
  await page.waitForTimeout(2000);
  const hidden = await page.evaluate(() => document.visibilityState);
  const before = await cpuOver(30000);
  console.log(`cpu viewer waiting in a background tab (${hidden}), sound not started: ` +
              `${before.percent.toFixed(2)}% of a core ${JSON.stringify(before.by)}`);
  // A key starts the sound (the worklet then runs, playing silence).
  await page.bringToFront();
  await page.keyboard.press('Home');
  await page.waitForFunction(() => zlPage.audioState() === 'running');
  await blank.bringToFront();
  await page.waitForTimeout(2000);
  const after = await cpuOver(30000);
  console.log(`cpu viewer waiting in a background tab, sound started: ${after.percent.toFixed(2)}% of a core ` +
              `${JSON.stringify(after.by)}`);
  await page.close();
  await blank.close();
}

// --- Frame time while scrolling --------------------------------------------------------------
{
  const page = await context.newPage();
  await page.goto(base + 'viewer.html?mute');
  const waitKey = () => page.waitForFunction(() => zlPage.waitingForInput());
  await waitKey();
  // NIGHTFAL.ANS: the longest piece of the pack; scrolled with Down held.
  const names = await page.evaluate(() => {
    const t = zlPage.textMemory();
    return String.fromCharCode(...t.filter((_, i) => i % 2 === 0));
  });
  const list = ['..', 'MUSIC'];
  for (const f of fs.readdirSync(path.join(root, 'demo')).sort()) {
    if (!fs.statSync(path.join(root, 'demo', f)).isDirectory()) list.push(f);
  }
  void names;
  await page.evaluate(() => { zlPage.stats.frames = 0; zlPage.stats.drawMsTotal = 0; zlPage.stats.drawMsMax = 0; });
  const index = list.indexOf('NIGHTFAL.ANS');
  for (let i = 0; i < index; i++) {
    await waitKey();
    await page.keyboard.press('ArrowDown');
  }
  await waitKey();
  await page.keyboard.press('Enter');
  await page.waitForTimeout(1500);
  await page.evaluate(() => { zlPage.stats.frames = 0; zlPage.stats.drawMsTotal = 0; zlPage.stats.drawMsMax = 0; });
  const t0 = Date.now();
  await page.keyboard.down('ArrowDown');
  await page.waitForTimeout(4000);
  await page.keyboard.up('ArrowDown');
  const s = await page.evaluate(() => zlPage.stats);
  const elapsed = (Date.now() - t0) / 1000;
  console.log(`frames while scrolling: ${s.frames} in ${elapsed.toFixed(1)} s (${(s.frames / elapsed).toFixed(1)} a second), ` +
              `render + copy ${(s.drawMsTotal / Math.max(1, s.frames)).toFixed(2)} ms a frame on average, ` +
              `${s.drawMsMax.toFixed(2)} ms at most`);
  await page.close();
}

// --- Audio underruns over a long play ---------------------------------------------------------
for (const where of ['front', 'background']) {
  const page = await context.newPage();
  await page.goto(base + 'viewer.html');
  const waitKey = () => page.waitForFunction(() => zlPage.waitingForInput());
  for (const k of ['ArrowDown', 'Enter', 'ArrowDown', 'Enter']) {  // MUSIC/ORBIT.RAD
    await waitKey();
    await page.keyboard.press(k);
  }
  await page.waitForFunction(() => zlPage.audioState() === 'running' && zlPage.audioStats().played > 0);
  let other = null;
  if (where === 'background') {
    other = await context.newPage();
    await other.goto('about:blank');
    await other.bringToFront();
  }
  const a = await page.evaluate(() => zlPage.audioStats());
  const cpu = await cpuOver(seconds * 1000);
  await page.waitForTimeout(600);  // the worklet's next report
  const b = await page.evaluate(() => zlPage.audioStats());
  const rate = await page.evaluate(() => 48000);
  void rate;
  console.log(`audio ${where} tab, ${seconds} s of ORBIT.RAD: ${b.underruns - a.underruns} underruns, ` +
              `${b.played - a.played} frames played, peak ${b.peak.toFixed(3)}, cpu ${cpu.percent.toFixed(1)}% of a core`);
  if (other) await other.close();
  await page.close();
}

await browser.close();
server.close();
