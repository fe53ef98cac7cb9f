// The page around one program (viewer.html, apply.html): the canvas, the
// keyboard, the sound, the files. The program itself is PROGRAM.js/.wasm;
// what it asks of the page comes through Module.page (page_library.js), and
// what the page gives it goes through the zl_web_* functions it exports.
//
// URL options: ?mute (no sound), ?scale=N (a whole-number zoom, kept also
// for a piece made for a CRT's 4:3; default the largest that fits), ?aspect
// (stretched to the 4:3 of a CRT, as a piece made for one is without
// ?scale), and for the viewer ?cell-width=8 and ?pack=URL&file=PATH (the
// pack at URL instead of the demo pack, opened on PATH in it).
(function () {
  'use strict';

  const script = document.currentScript;
  const program = script.dataset.program;  // "viewer" or "apply"
  const query = new URLSearchParams(location.search);
  const muted = query.has('mute');
  const aspect = query.has('aspect');
  const fixedScale = Math.max(0, Math.min(16, parseInt(query.get('scale') || '0', 10) || 0));

  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  const hint = document.getElementById('hint');
  const status = document.getElementById('status');
  const downloads = document.getElementById('downloads');
  const speech = document.getElementById('speech');
  const rows = document.getElementById('rows');

  // The program's folder in the page's in-memory file system: the viewer's
  // pack (the demo pack and whatever the visitor adds), apply's answers.
  const home = program === 'viewer' ? '/pack' : '/work';

  // Measurements the page keeps for its tests and for the curious.
  const stats = {
    start: performance.now(),
    firstFrameMs: null,  // from navigation start to the first picture drawn
    frames: 0,           // pictures drawn
    drawMsTotal: 0,      // time spent rendering and copying them
    drawMsMax: 0,
    suspends: 0,         // waits of the program
    turnsGiven: 0,       // turns its long work gave the page
    ended: null,         // {code, message} once the program has ended
    files: {},           // path -> bytes of the files the program wrote
    visibility: [],      // [time, state] at each change of the page's visibility
  };
  document.addEventListener('visibilitychange', () => stats.visibility.push([performance.now(), document.visibilityState]));

  // --- Picture -------------------------------------------------------------------
  let image = null;
  let framePending = false;
  let blinkTimer = null;

  // The picture is stretched to 4:3 when the URL asks (?aspect) or the
  // program does (a piece made for a CRT's shape), unless the URL fixes the
  // zoom (?scale=N: that many device pixels per frame pixel, both ways).
  let stretched = aspect;

  // Sets the canvas's displayed size, `dw` x `dh` device pixels.
  function showAt(dw, dh, dpr, rendering) {
    canvas.style.imageRendering = rendering;
    canvas.style.width = (dw / dpr) + 'px';
    canvas.style.height = (dh / dpr) + 'px';
  }

  // Room for the picture, in device pixels: the window less the page's
  // margins, header and lines under the canvas.
  function room(dpr) {
    return [(window.innerWidth - 16) * dpr, (window.innerHeight - 80) * dpr];
  }

  // The 4:3 shape with sharp pixels, every frame pixel at least one device
  // pixel. Best, a whole number of device pixels across and down for each
  // frame pixel (720 x 400 takes 3 x 4, 2160 x 1600, within 1.25% of 4:3);
  // else whole across or whole down, whichever is larger, the other side
  // repeating pixels nearest-neighbour to the exact shape (never blurred);
  // smaller than the frame (a phone), the 4:3 box that fits, shrunk
  // smoothly, since nearest-neighbour shrinking would drop whole columns.
  function layout43(w, h, dpr) {
    const [aw, ah] = room(dpr);
    const shape = 4 / 3;
    let best = null;
    for (let sy = 1; h * sy <= ah; sy++) {
      const across = sy * h * shape / w;
      for (const sx of [Math.floor(across), Math.ceil(across)]) {
        if (sx < 1 || w * sx > aw) continue;
        if (Math.abs(w * sx / (h * sy) / shape - 1) > 0.04) continue;
        if (!best || w * sx * h * sy > best[0] * best[1]) best = [w * sx, h * sy];
      }
    }
    if (best) return showAt(best[0], best[1], dpr, 'pixelated');
    // Whole across: sx device pixels per frame column, the height to match.
    const sx = Math.floor(Math.min(aw / w, ah * shape / w));
    const acrossBox = sx >= 1 && Math.round(w * sx / shape) >= h ? [w * sx, Math.round(w * sx / shape)] : null;
    // Whole down: sy device pixels per frame row, the width to match.
    const sy = Math.floor(Math.min(ah / h, aw / shape / h));
    const downBox = sy >= 1 && Math.round(h * sy * shape) >= w ? [Math.round(h * sy * shape), h * sy] : null;
    const box = [acrossBox, downBox].filter(Boolean).sort((a, b) => b[0] * b[1] - a[0] * a[1])[0];
    if (box) return showAt(box[0], box[1], dpr, 'pixelated');
    let dw = aw, dh = Math.floor(aw / shape);
    if (dh > ah) {
      dh = ah;
      dw = Math.floor(ah * shape);
    }
    showAt(Math.max(dw, 160 * dpr), Math.max(dh, 120 * dpr), dpr, 'auto');
  }

  function layout() {
    const w = canvas.width, h = canvas.height;
    const dpr = window.devicePixelRatio || 1;
    if (stretched) return layout43(w, h, dpr);
    // A whole number of device pixels for each frame pixel.
    const [aw, ah] = room(dpr);
    const fit = Math.floor(Math.min(aw / w, ah / h));
    if (!fixedScale && fit < 1) {
      // Smaller than the frame (a phone): as large as fits, smoothly shrunk.
      const f = Math.max(0.2, Math.min((window.innerWidth - 16) / w, (window.innerHeight - 80) / h));
      canvas.style.imageRendering = 'auto';
      canvas.style.width = Math.floor(w * f) + 'px';
      canvas.style.height = Math.floor(h * f) + 'px';
      return;
    }
    const scale = fixedScale || fit;
    showAt(w * scale, h * scale, dpr, 'pixelated');
  }
  window.addEventListener('resize', layout);

  function wantFrame() {
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(drawFrame);
  }

  function drawFrame() {
    framePending = false;
    const t0 = performance.now();
    const ptr = Module._zl_web_draw();
    if (ptr) {
      const w = Module._zl_web_frame_width(), h = Module._zl_web_frame_height();
      if (!image || image.width !== w || image.height !== h) {
        canvas.width = w;
        canvas.height = h;
        image = ctx.createImageData(w, h);
        layout();
      }
      const stretch = aspect || (!fixedScale && Module._zl_web_stretch43() === 1);
      if (stretch !== stretched) {
        stretched = stretch;
        layout();
      }
      image.data.set(Module.HEAPU8.subarray(ptr, ptr + w * h * 4));
      ctx.putImageData(image, 0, 0);
      const ms = performance.now() - t0;
      stats.frames++;
      stats.drawMsTotal += ms;
      stats.drawMsMax = Math.max(stats.drawMsMax, ms);
      if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
    }
    const title = Module.UTF8ToString(Module._zl_web_title());
    if (title && document.title !== title) document.title = title;
    saySpoken();
    // Something blinks: come back when its phase turns over.
    const blink = Module._zl_web_blink_ms();
    if (blinkTimer !== null) clearTimeout(blinkTimer);
    blinkTimer = blink >= 0 ? setTimeout(() => { blinkTimer = null; wantFrame(); }, blink) : null;
  }

  // --- The program's waits ----------------------------------------------------------
  let resume = null;
  let resumeTimer = null;

  function suspend(timeoutMs, wakeUp) {
    stats.suspends++;
    resume = wakeUp;
    if (timeoutMs >= 0) resumeTimer = setTimeout(wake, timeoutMs);
    settle();
  }

  // Long work of the program (an archive opened) gives the page its turn
  // every few milliseconds: it goes on once the tasks waiting now (timers,
  // input, a frame) have run, through a message the page posts itself
  // (timers set from timers would be held back to 4 ms each). Input that
  // comes meanwhile is only queued, and wakes nothing: `resume` is not set.
  const turns = new MessageChannel();
  let turnTaken = null;  // the program's way back from giving way
  turns.port1.onmessage = () => {
    const r = turnTaken;
    turnTaken = null;
    if (r) r();
  };
  function giveWay(wakeUp) {
    stats.turnsGiven++;
    turnTaken = wakeUp;
    turns.port2.postMessage(null);
  }

  // The pack's files change only while the program waits or after it has
  // ended, never under its long work: what would change them waits for
  // that here.
  const unsettled = [];
  function settled() {
    return turnTaken ? new Promise((resolve) => unsettled.push(resolve)) : Promise.resolve();
  }
  function settle() {
    for (const resolve of unsettled.splice(0)) resolve();
  }

  // Lets the program go on from its wait (its time has come, or input came).
  function wake() {
    if (resumeTimer !== null) {
      clearTimeout(resumeTimer);
      resumeTimer = null;
    }
    const r = resume;
    resume = null;
    if (r) r();
  }

  // --- Keys ------------------------------------------------------------------------
  // Strings for the program go through one buffer in its memory.
  let strBuf = 0, strLen = 0;
  function cString(s, slot) {
    const need = Module.lengthBytesUTF8(s) + 1;
    if (need > 128) s = '';
    if (!strBuf) {
      strLen = 128;
      strBuf = Module._malloc(strLen * 2);
    }
    const at = strBuf + slot * strLen;
    Module.stringToUTF8(s, at, strLen);
    return at;
  }

  function keyFlags(e) {
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    const numLock = e.getModifierState && e.getModifierState('NumLock');
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (altGraph ? 8 : 0) | (numLock ? 16 : 0);
  }

  // The text layer beside the canvas: what the screen says in words (the
  // help panel while it shows), and on F2 the rows on view as text.
  function saySpoken() {
    const help = Module.UTF8ToString(Module._zl_web_help_text());
    const said = help || Module.UTF8ToString(Module._zl_web_spoken());
    if (speech.textContent !== said) speech.textContent = said;
  }
  function sayRows() {
    rows.textContent = Module.UTF8ToString(Module._zl_web_screen_text());
    rows.hidden = false;
  }

  function onKey(e, down) {
    startAudio();
    if (!running || e.metaKey || e.isComposing) return;
    const t = e.target;
    // F3: the viewer's export, from anywhere on the page but a text field;
    // while the help panel shows it closes the panel, as any key does.
    if (exportButton && e.code === 'F3' && !e.shiftKey && !e.ctrlKey && !e.altKey &&
        !(t && t.closest && t.closest('input, select, textarea')) && !Module.UTF8ToString(Module._zl_web_help_text())) {
      e.preventDefault();
      if (down && !e.repeat) exportPiece();
      return;
    }
    // A link or a control of the page that has the focus keeps its keys.
    if (t && t !== document.body && t !== canvas && t.closest && t.closest('a, button, input, select, textarea')) return;
    if (e.code === 'F2' && !e.shiftKey && !e.ctrlKey && !e.altKey) {
      e.preventDefault();
      if (down) sayRows();
      return;
    }
    const took = Module._zl_web_key(down ? 1 : 0, cString(e.code || '', 0), cString(e.key || '', 1), keyFlags(e));
    if (took) {
      e.preventDefault();
      wake();
      wantFrame();
    }
  }
  document.addEventListener('keydown', (e) => onKey(e, true));
  document.addEventListener('keyup', (e) => onKey(e, false));
  document.addEventListener('pointerdown', () => startAudio());
  // A left-button press on the picture: the cell under it, to the program
  // (the viewer's list takes clicks and double clicks).
  // The wheel over the picture: Up or Down held a few rows a notch.
  let wheelRest = 0;
  canvas.addEventListener('wheel', (e) => {
    if (!running) return;
    e.preventDefault();
    // A notch is 100 pixels (or 3 lines) in most browsers; fine-grained
    // touchpads add up to whole notches.
    wheelRest += e.deltaMode === 1 ? e.deltaY / 3 : e.deltaMode === 2 ? e.deltaY : e.deltaY / 100;
    const notches = Math.trunc(wheelRest);
    if (!notches) return;
    wheelRest -= notches;
    Module._zl_web_wheel(-notches);
    wake();
  }, { passive: false });
  canvas.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !running) return;
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * canvas.width / r.width);
    const y = Math.floor((e.clientY - r.top) * canvas.height / r.height);
    if (Module._zl_web_click(x, y, e.detail >= 2 ? 2 : 1)) {
      e.preventDefault();
      wake();
      wantFrame();
    }
  });

  // --- Sound -------------------------------------------------------------------------
  // The worklet plays what the program renders; it asks for more whenever
  // what it holds falls under its mark, so the rendering runs on the page's
  // thread only while sound plays, paced by the audio device.
  function workletSource() {
    const CHUNK = 512;
    const TARGET = 4096;  // frames held ahead: 85 ms at 48 kHz
    class Output extends AudioWorkletProcessor {
      constructor() {
        super();
        this.queue = [];
        this.head = 0;
        this.buffered = 0;
        this.requested = 0;
        this.started = false;
        this.underruns = 0;
        this.played = 0;
        this.peak = 0;
        this.generation = 0;
        this.port.onmessage = (e) => {
          const d = e.data;
          if (d.pause) {
            // The page suspends the audio: what was held is stale by the
            // time it resumes.
            this.generation = d.pause;
            this.queue = [];
            this.head = 0;
            this.buffered = 0;
            this.requested = 0;
            this.started = false;
          } else if (d.generation !== undefined && d.generation !== this.generation) {
            // An answer sent before the pause.
          } else if (d.samples) {
            this.queue.push(d.samples);
            this.buffered += d.samples.length;
            this.requested -= d.asked;
            this.started = true;
          } else if (d.refused) {
            this.requested -= d.refused;
          } else if (d.stats) {
            this.port.postMessage({ stats: { underruns: this.underruns, played: this.played, peak: this.peak } });
            this.peak = 0;
          }
        };
      }
      ask() {
        const want = TARGET - this.buffered - this.requested;
        if (want < CHUNK) return;
        const n = want - (want % CHUNK);
        this.requested += n;
        this.port.postMessage({ need: n });
      }
      process(inputs, outputs) {
        const out = outputs[0][0];
        let i = 0;
        while (i < out.length && this.queue.length) {
          const q = this.queue[0];
          const n = Math.min(out.length - i, q.length - this.head);
          for (let k = 0; k < n; k++) {
            const v = q[this.head + k];
            out[i + k] = v;
            const a = v < 0 ? -v : v;
            if (a > this.peak) this.peak = a;
          }
          i += n;
          this.head += n;
          this.buffered -= n;
          if (this.head === q.length) {
            this.queue.shift();
            this.head = 0;
          }
        }
        this.played += i;
        if (i < out.length) {
          out.fill(0, i);
          if (this.started) this.underruns++;
        }
        for (let c = 1; c < outputs[0].length; c++) outputs[0][c].set(out);
        this.ask();
        return true;
      }
    }
    registerProcessor('zl-output', Output);
  }

  let audio = null;  // {ctx, node, gain}
  let audioStarting = false;
  let audioStats = { underruns: 0, played: 0, peak: 0 };
  if (!muted && (window.AudioContext || window.webkitAudioContext)) {
    // Made now, so that the program knows the rate; it runs only once the
    // visitor has pressed a key or clicked (the browsers' autoplay rule).
    const Ctx = window.AudioContext || window.webkitAudioContext;
    audio = { ctx: new Ctx({ latencyHint: 'interactive' }), node: null, gain: null, generation: 0 };
  }

  function audioRate() { return audio ? audio.ctx.sampleRate : 0; }

  function showHint() {
    hint.hidden = !(audio && !audio.node && running);
  }

  async function startAudio() {
    if (!audio || audio.node || audioStarting || !running) return;
    audioStarting = true;
    try {
      await audio.ctx.resume();
      await addWorklet(audio.ctx);
      const node = new AudioWorkletNode(audio.ctx, 'zl-output', { numberOfInputs: 0, outputChannelCount: [2] });
      const gain = audio.ctx.createGain();
      node.connect(gain).connect(audio.ctx.destination);
      node.port.onmessage = (e) => {
        if (e.data.need) feed(node, e.data.need);
        else if (e.data.stats) audioStats = e.data.stats;
      };
      audio.node = node;
      audio.gain = gain;
      setInterval(() => node.port.postMessage({ stats: true }), 500);
    } catch (err) {
      console.warn('no sound:', err);
      showStatus('no sound: ' + reasonOf(err) + ' (served by a web server, over http:, the page has sound)');
      audio = null;
    }
    audioStarting = false;
    showHint();
  }

  // The worklet's code as a module: from a blob, or, where a blob's module
  // does not load (a page opened from file://, whose origin is opaque), from
  // a data: URL.
  async function addWorklet(ctx) {
    const code = '(' + workletSource.toString() + ')()';
    const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
    try {
      await ctx.audioWorklet.addModule(url);
    } catch (err) {
      await ctx.audioWorklet.addModule('data:text/javascript;charset=utf-8,' + encodeURIComponent(code));
    } finally {
      URL.revokeObjectURL(url);
    }
  }

  function feed(node, frames) {
    const ptr = audio.paused ? 0 : Module._zl_web_audio_render(frames);
    if (!ptr) {
      // Paused, or the program waits with interrupts disabled: the worklet
      // asks again.
      node.port.postMessage({ refused: frames, generation: audio.generation });
      return;
    }
    const pcm = Module.HEAP16.subarray(ptr >> 1, (ptr >> 1) + frames);
    const samples = new Float32Array(frames);
    for (let i = 0; i < frames; i++) samples[i] = pcm[i] / 32768;
    node.port.postMessage({ samples, asked: frames, generation: audio.generation }, [samples.buffer]);
    if (Module._zl_web_audio_idle()) pauseAudio();
  }

  // Long silence: the audio is suspended (the chip then costs nothing) and
  // the ticks come from the clock until something is to be heard again.
  function pauseAudio() {
    audio.generation++;
    audio.paused = true;
    audio.node.port.postMessage({ pause: audio.generation });
    audio.ctx.suspend();
    Module._zl_web_audio_pause();
    if (clockTimer === null) clockTimer = setTimeout(clock, 0);
  }

  // Without audio running, the timer ticks come from the page's clock.
  let clockTimer = null;
  function clock() {
    const ms = Module._zl_web_clock();
    clockTimer = ms >= 0 ? setTimeout(clock, ms) : null;
    if (ms === -2 && audio) {
      // Something to hear: the audio runs the ticks again.
      audio.paused = false;
      audio.ctx.resume();
    }
  }

  // --- Tracker modules ------------------------------------------------------------------
  // The viewer hands a chosen tracker module over to chiptune3 (libopenmpt in
  // an AudioWorklet, with its own audio context), loaded on first use: the
  // page's download grows only for a visitor who plays one. It loops until
  // the viewer lets it go. Muted pages play none. Served pages only: from
  // file:// the browser loads no worklet module.
  const tracker = { player: null, ready: null, state: 'none', title: '', position: 0, error: '' };
  function trackerPlayer() {
    if (!tracker.ready) {
      tracker.ready = import(new URL('chiptune3/chiptune3.js', location.href).href).then((m) => new Promise((resolve) => {
        const player = new m.ChiptuneJsPlayer({ repeatCount: -1 });
        player.onMetadata((meta) => { tracker.title = meta.title || ''; });
        player.onProgress((p) => { tracker.position = p.pos; });
        player.onError((e) => { tracker.error = String(e && e.type); });
        player.onInitialized(() => resolve(player));
      }));
    }
    return tracker.ready;
  }
  function trackerPlay(bytes) {
    if (muted) return;
    tracker.state = 'loading';
    tracker.title = '';
    tracker.position = 0;
    trackerPlayer().then((player) => {
      if (tracker.state !== 'loading') return;  // stopped meanwhile
      player.context.resume();
      player.play(bytes.buffer);
      tracker.state = 'playing';
    }).catch((err) => {
      tracker.state = 'none';
      tracker.error = String(err);
      console.warn('no tracker modules:', err);
    });
  }
  function trackerStop() {
    if (tracker.state === 'playing' && tracker.ready) tracker.ready.then((player) => player.stop());
    tracker.state = 'stopped';
  }

  // --- Export (the viewer) -------------------------------------------------------------
  // The piece on view, or the entry highlighted in the list when it is a
  // piece, written by the viewer's own export (as `viewer --export FILE OUT
  // --full --sauce` writes it natively) as .png and as clean .ans, each
  // downloaded under the piece's name with its new extension and kept as a
  // link among the downloads.
  const exportButton = document.getElementById('export');
  const exportLinks = [];
  const exportFormats = [['png', 'image/png'], ['ans', 'text/plain']];

  // A string for the program in memory of its own, for `use`, freed after.
  function withCString(s, use) {
    const size = Module.lengthBytesUTF8(s) + 1;
    const at = Module._malloc(size);
    try {
      Module.stringToUTF8(s, at, size);
      return use(at);
    } finally {
      Module._free(at);
    }
  }

  // The download's name: the piece's own with the format's extension;
  // control characters, which no saved name should hold, as "_".
  function exportName(piece, ext) {
    const name = piece.substring(piece.lastIndexOf('/') + 1).replace(/[\x00-\x1f\x7f]/g, '_');
    const dot = name.lastIndexOf('.');
    return (dot > 0 ? name.substring(0, dot) : name) + '.' + ext;
  }

  function exportPiece() {
    if (!started) return;  // the program is still loading
    if (!Module._zl_web_export) {
      showStatus('export is not part of this build of the page');
      return;
    }
    const piece = Module.UTF8ToString(Module._zl_web_piece());
    if (!piece) {
      const what = Module.UTF8ToString(Module._zl_web_status_title());
      showStatus('nothing to export: ' + (what ? what + ' is not a piece of art; ' : '') +
                 'show a piece, or highlight one in the list');
      return;
    }
    const cellWidth = parseInt(query.get('cell-width') || '0', 10) || 0;
    const made = [];
    const notes = [];
    for (const [ext, type] of exportFormats) {
      const out = '/tmp/zl-export/piece.' + ext;
      const code = withCString(piece, (p) => withCString(out, (o) => Module._zl_web_export(p, o, cellWidth)));
      const said = Module.UTF8ToString(Module._zl_web_export_message());
      if (said) notes.push(said);
      if (code !== 0) break;
      const bytes = Module.FS.readFile(out);
      Module.FS.unlink(out);
      made.push({ name: exportName(piece, ext), bytes, type });
    }
    for (const old of exportLinks.splice(0)) {
      URL.revokeObjectURL(old.href);
      old.remove();
    }
    for (const f of made) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([f.bytes], { type: f.type }));
      link.download = f.name;
      link.textContent = 'download ' + f.name + ' (' + f.bytes.length + ' bytes)';
      downloads.appendChild(link);
      downloads.hidden = false;
      exportLinks.push(link);
      link.click();
    }
    const shown = piece.substring(piece.lastIndexOf('/') + 1);
    if (made.length === exportFormats.length) {
      showStatus('exported ' + made.map((f) => f.name).join(' and ') + (notes.length ? '; ' + notes.join('; ') : ''));
    } else {
      showStatus('could not export ' + shown + ': ' + (notes.join('; ') || 'nothing was written'));
    }
  }
  if (exportButton) exportButton.addEventListener('click', exportPiece);

  // --- Files --------------------------------------------------------------------------
  function offerDownload(path) {
    const name = path.substring(path.lastIndexOf('/') + 1);
    const bytes = Module.FS.readFile(path);
    stats.files[path] = Array.from(bytes);
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    let link = downloads.querySelector('a[data-path="' + CSS.escape(path) + '"]');
    if (!link) {
      link = document.createElement('a');
      link.dataset.path = path;
      downloads.appendChild(link);
    } else {
      URL.revokeObjectURL(link.href);
    }
    link.href = url;
    link.download = name;
    link.textContent = 'download ' + name + ' (' + bytes.length + ' bytes)';
    downloads.hidden = false;
  }

  // A file the program wrote in its folder is offered for download once it
  // is closed, or renamed into place (and stays in the page's file system).
  // The offer is made after the program's own call has returned, for the
  // name the file has by then.
  const written = new Set();
  let pageWriting = false;  // the page's own writes (the pack, added files) are no downloads
  function noteWritten(path) {
    if (pageWriting || !path || !path.startsWith(home + '/')) return;
    if (!written.size) setTimeout(offerWritten, 0);
    written.add(path);
  }
  function offerWritten() {
    for (const path of written) {
      let st = null;
      try { st = Module.FS.stat(path); } catch (e) { /* renamed or removed since */ }
      if (st && Module.FS.isFile(st.mode)) offerDownload(path);
    }
    written.clear();
  }
  function watchWrites() {
    const FS = Module.FS;
    const close = FS.close, rename = FS.rename;
    FS.close = function (stream) {
      // The name the file has now (it may have been renamed while open).
      let path = stream.path;
      try { path = FS.getPath(stream.node); } catch (e) { /* not in the tree any more */ }
      const wrote = (stream.flags & 3) !== 0;  // O_WRONLY or O_RDWR
      const r = close.apply(this, arguments);
      if (wrote) noteWritten(path);
      return r;
    };
    FS.rename = function (from, to) {
      const r = rename.apply(this, arguments);
      noteWritten(FS.lookupPath(to).path);
      return r;
    };
  }

  // Writes [{path, data}] under `base` (the file system takes each data
  // array over); returns how many were written, and adds each that could
  // not be to `failed` as [path, reason].
  function writeFiles(base, files, failed = []) {
    const FS = Module.FS;
    pageWriting = true;
    let written = 0;
    try {
      for (const f of files) {
        const why = writeOne(FS, base, f);
        if (why) failed.push([f.path, why]);
        else written++;
      }
    } finally {
      pageWriting = false;
    }
    return written;
  }
  function writeOne(FS, base, f) {
    const parts = (base + '/' + f.path).split('/').filter((p) => p);
    let dir = '';
    for (let i = 0; i < parts.length - 1; i++) {
      dir += '/' + parts[i];
      const there = FS.analyzePath(dir);
      if (!there.exists) FS.mkdir(dir);
      else if (!FS.isDir(there.object.mode)) return 'a file has the name of its folder ' + parts[i];
    }
    const path = '/' + parts.join('/');
    const there = FS.analyzePath(path);
    if (there.exists && FS.isDir(there.object.mode)) return 'a folder of that name is there';
    try {
      // Kept as they are, without a copy: a dropped file may be a few
      // hundred megabytes.
      FS.writeFile(path, f.data, { canOwn: true });
    } catch (e) {
      return 'could not be written: ' + reasonOf(e);
    }
    return '';
  }

  function base64Bytes(s) {
    const bin = atob(s);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }

  // --- Files the visitor adds (the viewer) ---------------------------------------------
  // Dropped or picked files go into a folder of the pack (the dropped
  // folder's own name, or ADDED for loose files), and the viewer starts
  // again in it: the program ends through its exit path and is run anew.
  const kMaxAddedBytes = 256 << 20;
  let restartArgs = null;

  // What went wrong with a drop: [name, reason], shown to the visitor.
  function readEntry(entry, prefix, out, failed) {
    const name = prefix + entry.name;
    if (entry.isFile) {
      return new Promise((resolve) => entry.file((f) => { out.push({ path: name, file: f }); resolve(); },
                                                  (e) => { failed.push([name, reasonOf(e)]); resolve(); }));
    }
    if (!entry.isDirectory) return Promise.resolve();
    const reader = entry.createReader();
    return new Promise((resolve) => {
      const more = () => reader.readEntries(async (entries) => {
        if (!entries.length) return resolve();
        for (const e of entries) await readEntry(e, name + '/', out, failed);
        more();
      }, (e) => { failed.push([name + '/', reasonOf(e)]); resolve(); });
      more();
    });
  }

  function reasonOf(e) {
    return (e && (e.message || e.name)) || String(e);
  }

  // A dropped file's path cleaned as the viewer cleans a name inside an
  // archive: "/" and "\" both separate, empty, "." and ".." parts and a
  // leading drive letter are dropped, so that nothing lands outside the
  // pack's folder. A NUL, which no file name can hold, becomes "_".
  function cleanPath(raw) {
    const parts = String(raw).replace(/\x00/g, '_').split(/[\/\\]/);
    if (/^[A-Za-z]:/.test(parts[0])) parts[0] = parts[0].slice(2);
    return parts.filter((p) => p && p !== '.' && p !== '..');
  }

  async function addFiles(list, failed = []) {
    let total = 0;
    for (const f of list) total += f.file.size;
    if (total > kMaxAddedBytes) {
      showStatus('too much to add: ' + total + ' bytes (the page holds up to ' + kMaxAddedBytes + ')');
      return;
    }
    const named = [];
    for (const f of list) {
      const parts = cleanPath(f.path);
      if (parts.length) named.push({ parts, file: f.file, raw: f.path });
      else failed.push([f.path, 'no name left once cleaned']);
    }
    // One folder dropped: it keeps its name; loose files go into ADDED.
    const tops = new Set(named.map((f) => (f.parts.length > 1 ? f.parts[0] : '')));
    const one = tops.size === 1 && !tops.has('') ? [...tops][0] : null;
    const top = one || 'ADDED';
    const files = [];
    const taken = new Map();  // path in the pack -> the dropped name it came from
    for (const f of named) {
      const rest = one ? f.parts.slice(1) : f.parts.slice(-1);
      const at = top + '/' + rest.join('/');
      if (taken.has(at)) {
        failed.push([f.raw, 'same name as ' + taken.get(at)]);
        continue;
      }
      try {
        files.push({ path: at, data: new Uint8Array(await f.file.arrayBuffer()) });
        taken.set(at, f.raw);
      } catch (e) {
        failed.push([f.raw, 'could not be read: ' + reasonOf(e)]);
      }
    }
    await settled();
    const added = writeFiles(home, files, failed);
    let text = added ? 'added ' + added + ' file' + (added === 1 ? '' : 's') + ' in ' + top : 'nothing added';
    if (failed.length) {
      text += '; not added: ' + failed.map(([name, why]) => (name === '' ? '(no name)' : name) + ' (' + why + ')')
        .join(', ');
    }
    showStatus(text);
    if (!added) return;
    restartArgs = baseArgs.concat([top + '/']);
    if (running) {
      Module._zl_web_request_exit(0);
      wake();
    } else {
      startAgain();
    }
  }

  function showStatus(text) {
    status.textContent = text;
    status.hidden = false;
  }

  function startAgain() {
    const args = restartArgs;
    restartArgs = null;
    setTimeout(() => Module.callMain(args), 0);
  }

  if (program === 'viewer') {
    document.addEventListener('dragover', (e) => {
      e.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', async (e) => {
      e.preventDefault();
      document.body.classList.remove('dragging');
      const out = [], failed = [];
      const items = [...(e.dataTransfer.items || [])];
      const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null)).filter((x) => x);
      if (entries.length) {
        for (const entry of entries) await readEntry(entry, '', out, failed);
      } else {
        for (const f of e.dataTransfer.files) out.push({ path: f.name, file: f });
      }
      addFiles(out, failed);
    });
    const pick = document.getElementById('pick');
    const pickLink = document.getElementById('pick-link');
    if (pick && pickLink) {
      pickLink.addEventListener('click', (e) => { e.preventDefault(); pick.click(); });
      pick.addEventListener('change', () => {
        addFiles([...pick.files].map((f) => ({ path: f.webkitRelativePath || f.name, file: f })));
        pick.value = '';
      });
    }
  }

  // --- The program --------------------------------------------------------------------
  let running = false;
  let started = false;  // the program has started once: its exports may be called

  function ready() {
    running = true;
    started = true;
    stats.ended = null;
    // A program started again while the audio is paused in silence: its
    // page learns so, to bring the audio back when there is sound again.
    if (audio && audio.paused) Module._zl_web_audio_pause();
    showHint();
    if (clockTimer === null) clockTimer = setTimeout(clock, 0);
  }

  function ended(code, message) {
    running = false;
    settle();
    if (restartArgs) {
      startAgain();
      return;
    }
    stats.ended = { code, message };
    status.textContent = program + ' has ended' + (code ? ' (exit code ' + code + ')' : '') +
                         (message ? ': ' + message : '') + '. Reload the page to start it again.';
    status.hidden = false;
    showHint();
    wantFrame();
  }

  // The viewer's whole file system is the folder it starts in, its pack
  // (as --root makes it natively): no ".." above it, none of the page's own
  // folders, no drives.
  const baseArgs = [];
  if (program === 'viewer' && query.get('cell-width')) baseArgs.push('--cell-width', query.get('cell-width'));

  window.Module = {
    arguments: baseArgs.slice(),
    page: { suspend, giveWay, wantFrame, ended, audioRate, ready, trackerPlay, trackerStop },
    preRun: [function () {
      const FS = Module.FS;
      FS.mkdir(home);
      if (openedPack) writeFiles(home, [openedPack]);
      else if (demoPack) writeFiles(home, demoPack);
      FS.chdir(home);
      watchWrites();
    }],
    onAbort: (what) => {
      running = false;
      turnTaken = null;
      settle();
      status.textContent = program + ' stopped on an internal error (' + what + '). Reload the page to start it again.';
      status.hidden = false;
    },
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
  };

  // For tests and the curious: the program's state as the page sees it.
  window.zlPage = {
    program,
    stats,
    audioStats: () => audioStats,
    audioState: () => (audio ? audio.ctx.state + (audio.node ? '' : ' (no worklet yet)') : 'none'),
    audioPauses: () => (audio ? audio.generation : 0),
    ticks: () => Module._zl_web_ticks(),
    helpText: () => Module.UTF8ToString(Module._zl_web_help_text()),
    spoken: () => speech.textContent,
    waitingForInput: () => running && Module._zl_web_waiting_for_input() === 1,
    textMemory: () => {
      const ptr = Module._zl_web_text_memory();
      return ptr ? Array.from(Module.HEAPU8.subarray(ptr, ptr + 32768)) : null;
    },
    setMuted: (m) => { if (audio && audio.gain) audio.gain.gain.value = m ? 0 : 1; },
    tracker: () => ({ state: tracker.state, title: tracker.title, position: tracker.position, error: tracker.error }),
    // As a drop or a pick does: [{path, bytes}], the viewer then starts in them.
    addFiles: (files) => addFiles(files.map((f) => ({ path: f.path, file: new Blob([new Uint8Array(f.bytes)]) }))),
  };

  function load(src, then, failed = () => {}) {
    const el = document.createElement('script');
    el.src = src;
    el.onload = then;
    el.onerror = () => {
      showStatus('could not load ' + src);
      failed();
    };
    document.body.appendChild(el);
  }

  // The demo pack (pack.js beside the page), decoded while the program
  // loads and compiles: [{path, data}]. Without it the viewer starts in an
  // empty pack.
  let demoPack = null;
  function loadDemoPack() {
    return new Promise((resolve) => load('pack.js', () => {
      demoPack = (window.zlPack || []).map((f) => ({ path: f.path, data: base64Bytes(f.data) }));
      delete window.zlPack;
      resolve();
    }, resolve));
  }

  // The program's WebAssembly module, compiled as it streams in (started
  // in the page's head), or from its bytes where the server does not call
  // it application/wasm.
  function compiledProgram() {
    const url = program + '.wasm';
    const streamed = window.zlCompiling || Promise.reject(new Error('not streamed'));
    delete window.zlCompiling;
    return streamed.catch(() => fetch(url, { credentials: 'same-origin' }).then((r) => {
      if (!r.ok) throw new Error(url + ': the server answered ' + r.status + ' ' + r.statusText);
      return r.arrayBuffer();
    }).then((bytes) => WebAssembly.compile(bytes)));
  }

  // Loads the program beside its files: it starts once it is compiled and
  // `files` (the pack being fetched or decoded) has settled. Module.arguments
  // may still grow meanwhile: the program reads that array when it starts.
  function startProgram(files = Promise.resolve()) {
    // From file:// a page may load scripts but not fetch files: the
    // WebAssembly then comes as a script too.
    if (location.protocol === 'file:') {
      load(program + '.wasm.js', () => {
        Module.wasmBinary = base64Bytes(window.zlWasm);
        delete window.zlWasm;
        files.then(() => load(program + '.js'));
      });
      return;
    }
    Module.instantiateWasm = (imports, receive) => {
      Promise.all([compiledProgram(), files])
        .then(([module]) => WebAssembly.instantiate(module, imports).then((instance) => [instance, module]))
        .then(([instance, module]) => receive(instance, module),
              (e) => showStatus(program + ' could not be started: ' + reasonOf(e) + '. Reload the page to try again.'));
      return {};  // the exports come through `receive`
    };
    load(program + '.js');
  }

  // --- Open by address: viewer.html?pack=URL[&file=PATH] ---------------------------
  // The pack at URL (fetched as the browser allows: the page's own origin,
  // or another that permits it) is the viewer's whole file system in place
  // of the demo pack; the viewer starts in it (an archive is opened as a
  // folder), or on PATH inside it.
  let openedPack = null;  // {path, data}

  async function fetchPack(address) {
    let url;
    try {
      url = new URL(address, location.href);
    } catch (e) {
      throw new Error('not an address');
    }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') throw new Error('only http: and https: addresses');
    let response;
    try {
      response = await fetch(url, { credentials: 'same-origin' });
    } catch (e) {
      throw new Error('no answer (' + reasonOf(e) + '; another site must allow this page to fetch from it)');
    }
    if (!response.ok) throw new Error('the server answered ' + response.status + ' ' + response.statusText);
    const type = (response.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
    if (type === 'text/html') throw new Error('the address answered a web page (text/html), not a pack');
    const length = Number(response.headers.get('Content-Length') || 0);
    if (length > kMaxAddedBytes) throw new Error(length + ' bytes, the page holds up to ' + kMaxAddedBytes);
    // Read in pieces, so that a server that does not say the length is cut
    // off at the limit too.
    const reader = response.body.getReader();
    const pieces = [];
    let total = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > kMaxAddedBytes) {
        reader.cancel();
        throw new Error('more than ' + kMaxAddedBytes + ' bytes, the page holds up to that');
      }
      pieces.push(value);
    }
    const data = new Uint8Array(total);
    let at = 0;
    for (const p of pieces) {
      data.set(p, at);
      at += p.length;
    }
    let last = '';
    try { last = decodeURIComponent(url.pathname.split('/').pop()); } catch (e) { /* kept undecoded below */ }
    const name = cleanPath(last || url.pathname.split('/').pop()).pop() || 'PACK';
    return { path: name, data };
  }

  if (program === 'viewer' && query.has('pack')) {
    const address = query.get('pack');
    startProgram(fetchPack(address).then((pack) => {
      openedPack = pack;
      const inside = cleanPath(query.get('file') || '');
      Module.arguments.push(inside.length ? pack.path + '/' + inside.join('/') : pack.path);
    }, (err) => {
      showStatus('could not open the pack at ' + address + ': ' + err.message + '; the demo pack is shown instead');
      return loadDemoPack();
    }));
  } else {
    // ?file=PATH alone: on PATH in the bundled pack (a gallery's links).
    const inside = program === 'viewer' ? cleanPath(query.get('file') || '') : [];
    if (inside.length) Module.arguments.push(inside.join('/'));
    startProgram(program === 'viewer' ? loadDemoPack() : undefined);
  }
})();
