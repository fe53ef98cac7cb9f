// Figures of the web pages in chromium (not a test: numbers to read):
//   - download size of each program (raw and gzip-compressed);
//   - time from navigation start to the first frame drawn;
//   - the processor time chromium spends while the viewer waits for a key,
//     before and after its sound has started (the tab visible: see
//     scripts/measure-web.sh for a hidden one);
//   - the time a frame takes to render and copy, while the viewer scrolls;
//   - audio underruns while a tune plays for SECONDS seconds.
//
// Usage: node tests/web/measure.mjs [SECONDS] (scripts/measure-web.sh builds
// the site first, then measures a hidden tab on its own). Processor times
// come from chromium itself (SystemInfo.getProcessInfo: every process's CPU
// time).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { root, site, serveSite, launch } from './browser.mjs';

const seconds = Number(process.argv[2] || 60);
const { server, base } = await serveSite();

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

const browser = await launch();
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

// --- Idle ------------------------------------------------------------------------------
// (Playwright keeps its pages focused and visible; scripts/measure-web.sh
// measures a really hidden tab without it.)
{
  const page = await context.newPage();
  await page.goto(base + 'viewer.html');
  await page.waitForFunction(() => window.zlPage && zlPage.waitingForInput());
  await page.waitForTimeout(2000);
  const before = await cpuOver(20000);
  console.log(`cpu viewer waiting for a key (tab visible), sound not started: ` +
              `${before.percent.toFixed(2)}% of a core ${JSON.stringify(before.by)}`);
  // A key starts the sound; with nothing playing it is suspended again
  // after two seconds.
  await page.keyboard.press('Home');
  await page.waitForFunction(() => zlPage.audioState() === 'running');
  await page.waitForFunction(() => zlPage.audioState() === 'suspended', null, { timeout: 10000 });
  const after = await cpuOver(20000);
  console.log(`cpu viewer waiting for a key (tab visible), sound started and paused in silence: ` +
              `${after.percent.toFixed(2)}% of a core ${JSON.stringify(after.by)}`);
  await page.close();
}

// --- Frame time while scrolling --------------------------------------------------------------
{
  const page = await context.newPage();
  await page.goto(base + 'viewer.html?mute');
  const waitKey = () => page.waitForFunction(() => zlPage.waitingForInput());
  await waitKey();
  // NIGHTFAL.ANS, the longest piece of the pack, alone in a folder added
  // as a drop adds it; scrolled with Down held.
  const art = [...fs.readFileSync(path.join(root, 'demo/NIGHTFAL.ANS'))];
  await page.evaluate((bytes) => zlPage.addFiles([{ path: 'SCROLL/NIGHTFAL.ANS', bytes }]), art);
  await page.waitForFunction(() => zlPage.waitingForInput() &&
                                   String.fromCharCode(...zlPage.textMemory().filter((_, i) => i % 2 === 0)).includes('NIGHTFAL'));
  await page.waitForTimeout(1500);
  await waitKey();
  await page.keyboard.press('ArrowDown');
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
for (const where of ['visible']) {
  const page = await context.newPage();
  await page.goto(base + 'viewer.html');
  const waitKey = () => page.waitForFunction(() => zlPage.waitingForInput());
  for (const k of ['ArrowDown', 'Enter', 'ArrowDown', 'Enter']) {  // MUSIC/ORBIT.RAD
    await waitKey();
    await page.keyboard.press(k);
  }
  await page.waitForFunction(() => zlPage.audioState() === 'running' && zlPage.audioStats().played > 0);

  const a = await page.evaluate(() => zlPage.audioStats());
  const cpu = await cpuOver(seconds * 1000);
  await page.waitForTimeout(600);  // the worklet's next report
  const b = await page.evaluate(() => zlPage.audioStats());
  console.log(`audio ${where} tab, ${seconds} s of ORBIT.RAD: ${b.underruns - a.underruns} underruns, ` +
              `${b.played - a.played} frames played, peak ${b.peak.toFixed(3)}, cpu ${cpu.percent.toFixed(1)}% of a core`);
  await page.close();
}

await browser.close();
server.close();
