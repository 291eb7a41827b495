// The page around the intro: the start overlay, the picture letterboxed at 4:3 with
// sharp scaling, the keyboard, clicks and taps as the PC's keys, fullscreen, the sound
// device, the text left at the end, and the report for tests. The run itself is the
// compiled program (bbs_run); it calls back here through Module.bbsPage.
'use strict';

(function () {
  const kChipRateHz = 49716;
  const kStartSilenceMs = 30;    // queued before the first samples, and after running dry
  const kRunawayQueueMs = 200;   // the device stopped taking sound for a while
  const kSpace = [0x39, 0x20];

  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const picture = $('picture');
  const pictureContext = picture.getContext('2d');
  const source = document.createElement('canvas');  // the frame at its own size
  const sourceContext = source.getContext('2d');

  const state = {
    phase: 'loading',  // loading, ready, running, ended, refused
    refreshHz: 0,
    fast: false,
    report: false,
    muted: false,
    image: null,
  };

  // ---- what tests and the curious can read ----
  const stats = {
    startAt: null,         // the page's clock at the start gesture
    firstFrameAt: null,    // ... when the first picture was drawn
    firstPaintAt: null,    // ... at the first animation frame after that
    // Per frame delivered: [index, page clock ms, virtual ms, graphics, shown, sound queued ms]
    frames: [],
    shown: 0,
    keys: 0,
    exitCode: null,
    audio: null,
  };

  // ---- the picture: 4:3 letterbox, integer nearest-neighbour, then smooth to fit ----
  // The canvas holds the frame enlarged by whole numbers (each source pixel the same
  // size); the browser stretches it smoothly to the letterbox, on the compositor.
  function letterbox() {
    const w = window.innerWidth, h = window.innerHeight;
    const width = Math.min(w, Math.floor(h * 4 / 3));
    const height = Math.min(h, Math.floor(width * 3 / 4));
    return {x: Math.floor((w - width) / 2), y: Math.floor((h - height) / 2), width, height};
  }

  function layout() {
    const box = letterbox();
    for (const el of [picture, $('text')]) {
      el.style.left = box.x + 'px';
      el.style.top = box.y + 'px';
      el.style.width = box.width + 'px';
      el.style.height = box.height + 'px';
    }
    const text = $('text');
    const rows = Number(text.dataset.rows || 25);
    // 80 columns across the picture's width; a monospace glyph is about 0.6 em wide.
    text.style.fontSize = (box.width / 80 / 0.6) + 'px';
    text.style.lineHeight = (box.height / rows) + 'px';
    draw();
  }

  function draw() {
    if (!state.image) return;
    const img = state.image;
    const dpr = window.devicePixelRatio || 1;
    const box = letterbox();
    // Per axis the largest factor that does not exceed the target, at least 1.
    const fx = Math.max(1, Math.floor(box.width * dpr / img.width));
    const fy = Math.max(1, Math.floor(box.height * dpr / img.height));
    if (picture.width !== img.width * fx || picture.height !== img.height * fy) {
      picture.width = img.width * fx;
      picture.height = img.height * fy;
    }
    pictureContext.imageSmoothingEnabled = false;
    pictureContext.drawImage(source, 0, 0, picture.width, picture.height);
  }

  function present(rgba, width, height) {
    if (!state.image || state.image.width !== width || state.image.height !== height) {
      state.image = new ImageData(width, height);
      source.width = width;
      source.height = height;
    }
    state.image.data.set(rgba);
    sourceContext.putImageData(state.image, 0, 0);
    draw();
    ++stats.shown;
    if (stats.firstFrameAt === null) {
      stats.firstFrameAt = performance.now();
      requestAnimationFrame(() => { stats.firstPaintAt = performance.now(); });
    }
  }

  // ---- the display's refresh rate, from the animation frames ----
  const intervals = [];
  let lastAnimationFrame = null;
  function watchRefresh(now) {
    if (lastAnimationFrame !== null) {
      intervals.push(now - lastAnimationFrame);
      if (intervals.length > 60) intervals.shift();
      if (intervals.length >= 20) {
        const sorted = intervals.slice().sort((a, b) => a - b);
        const median = sorted[sorted.length >> 1];
        const hz = median > 0 ? Math.round(1000 / median) : 0;
        if (hz !== state.refreshHz) {
          state.refreshHz = hz;
          if (state.phase === 'running') Module._bbs_set_refresh(hz);
        }
      }
    }
    lastAnimationFrame = now;
    requestAnimationFrame(watchRefresh);
  }
  requestAnimationFrame(watchRefresh);

  // ---- giving the browser its turn ----
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  function waitUntil(wallMs) {
    const delay = wallMs - performance.now();
    return new Promise((resolve) => {
      if (delay > 1) {
        setTimeout(resolve, delay);
      } else {
        // A message comes back at once; a zero timeout would be held back to 4 ms.
        waiting.push(resolve);
        channel.port2.postMessage(0);
      }
    });
  }

  // ---- sound ----
  const sound = {
    context: null,
    node: null,
    ready: false,
    sent: 0,         // chip samples posted to the device
    played: 0,       // ... taken by it, at its last report
    reportFrame: 0,  // the device's clock at that report
    started: false,
    underruns: 0,
  };

  function prepareSound() {
    if (sound.context || state.muted) return;
    let context;
    try {
      context = new AudioContext({sampleRate: kChipRateHz, latencyHint: 'interactive'});
    } catch (e) {
      // The device refuses the chip's rate: the worklet resamples.
      try {
        context = new AudioContext({latencyHint: 'interactive'});
      } catch (e2) {
        console.warn('bbsintro: no sound device (' + e2.message + '); playing without sound');
        return;
      }
    }
    sound.context = context;
    const code = '(' + bbsSoundWorklet.toString() + ')(globalThis);';
    const url = URL.createObjectURL(new Blob([code], {type: 'text/javascript'}));
    context.audioWorklet.addModule(url).then(() => {
      sound.node = new AudioWorkletNode(context, 'bbsintro-sound', {
        numberOfInputs: 0,
        outputChannelCount: [1],
        processorOptions: {deviceRateHz: context.sampleRate},
      });
      sound.node.port.onmessage = (event) => {
        sound.played = event.data.played;
        sound.reportFrame = event.data.frame;
      };
      sound.node.connect(context.destination);
      sound.ready = true;
      stats.audio = {rateHz: context.sampleRate, resampled: context.sampleRate !== kChipRateHz};
    }).catch((e) => {
      console.warn('bbsintro: the sound worklet failed (' + e.message + '); playing without sound');
    }).finally(() => URL.revokeObjectURL(url));
  }

  function queuedMs() {
    const context = sound.context;
    const sinceReport = Math.max(0, context.currentTime * context.sampleRate - sound.reportFrame);
    const played = Math.min(sound.sent, sound.played + sinceReport * kChipRateHz / context.sampleRate);
    return (sound.sent - played) * 1000 / kChipRateHz;
  }

  function post(samples) {
    sound.sent += samples.length;  // before the transfer empties it
    sound.node.port.postMessage({samples}, [samples.buffer]);
  }

  function postSilence(ms) {
    post(new Float32Array(Math.round(ms * kChipRateHz / 1000)));
  }

  // Returns the queue after these samples in milliseconds, or -1 without sound.
  function queueSound(samples) {
    if (!sound.ready || sound.context.state !== 'running') return -1;
    const before = queuedMs();
    if (!sound.started || before <= 0) {
      if (sound.started) ++sound.underruns;
      postSilence(kStartSilenceMs);
    } else if (before > kRunawayQueueMs) {
      sound.node.port.postMessage({clear: true});
      postSilence(kStartSilenceMs);
    }
    sound.started = true;
    if (samples.length > 0) {
      const floats = new Float32Array(samples.length);
      for (let i = 0; i < samples.length; ++i) floats[i] = samples[i] / 32768;
      post(floats);
    }
    return queuedMs();
  }

  function stopSound() {
    if (sound.node) sound.node.port.postMessage({clear: true});
    sound.started = false;
  }

  // ---- fullscreen ----
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch((e) => console.warn('bbsintro: no fullscreen: ' + e.message));
    }
  }

  // ---- the run ----
  function showMessage(text) {
    const message = $('message');
    message.textContent = text;
    message.hidden = false;
  }

  // `gesture`: the click or key that started it, whose time the start is measured from.
  function start(gesture) {
    if (state.phase !== 'ready') return;
    state.phase = 'running';
    stats.startAt = gesture ? gesture.timeStamp : performance.now();
    $('overlay').hidden = true;
    $('again').hidden = true;
    $('text').hidden = true;
    picture.hidden = false;
    if (state.report) document.title = 'bbsintro';
    if (sound.context) sound.context.resume().catch(() => {});
    Module.ccall('bbs_run', 'number', ['number'], [state.refreshHz], {async: true}).then(finish, (e) => {
      state.phase = 'ended';
      showMessage('bbsintro stopped: ' + e);
    });
  }

  function finish(exitCode) {
    stopSound();
    state.phase = 'ended';
    stats.exitCode = exitCode;
    const html = Module.UTF8ToString(Module._bbs_page_text());
    if (html.length > 0) {
      const text = $('text');
      text.innerHTML = html;  // built by the program from the screen's cells, escaped there
      text.dataset.rows = String(Module._bbs_page_text_rows());
      text.hidden = false;
      picture.hidden = true;
      layout();
    }
    if (state.report) {
      $('report').textContent = Module.UTF8ToString(Module._bbs_report());
      document.title = 'bbsintro exit ' + exitCode;
    }
    $('again').hidden = false;
  }

  function playAgain(event) {
    if (state.phase !== 'ended') return;
    stats.startAt = stats.firstFrameAt = stats.firstPaintAt = null;
    stats.frames = [];
    stats.exitCode = null;
    state.phase = 'ready';
    start(event);
  }

  function frameDelivered(index, virtualMs, graphics, shown, queuedMs) {
    stats.frames.push([index, performance.now(), virtualMs, graphics, shown, queuedMs]);
    if (stats.frames.length > 100000) stats.frames.splice(0, 50000);  // an hour's worth
  }

  // ---- input ----
  function pressKey(scan, ascii) {
    ++stats.keys;
    Module._bbs_press_key(scan, ascii);
  }

  window.addEventListener('keydown', (event) => {
    if (event.code === 'F11') {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (state.phase === 'ready') {
      event.preventDefault();
      start(event);
      return;
    }
    if (state.phase !== 'running') return;
    const key = pcKeyFor(event);
    if (key === null) return;
    if (!event.ctrlKey && !event.metaKey) event.preventDefault();
    pressKey(key[0], key[1]);
  });

  screen.addEventListener('pointerdown', (event) => {
    if (event.target.closest('button')) return;
    if (event.button !== 0) return;
    if (state.phase === 'ready') {
      start(event);
    } else if (state.phase === 'running') {
      pressKey(kSpace[0], kSpace[1]);
    }
  });
  screen.addEventListener('dblclick', (event) => {
    if (event.target.closest('button') || event.target.closest('#text')) return;
    toggleFullscreen();
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('again').addEventListener('click', playAgain);
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  // ---- keys: the DOM's key positions as the PC's ----
  // KeyboardEvent.code to the key's USB HID usage, which the program maps to the PC key.
  const kUsageByCode = (() => {
    const usage = {
      Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46, BracketLeft: 47,
      BracketRight: 48, Backslash: 49, Semicolon: 51, Quote: 52, Backquote: 53, Comma: 54, Period: 55,
      Slash: 56, CapsLock: 57, PrintScreen: 70, ScrollLock: 71, Pause: 72, Insert: 73, Home: 74, PageUp: 75,
      Delete: 76, End: 77, PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82,
      NumLock: 83, NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88,
      Numpad0: 98, NumpadDecimal: 99, IntlBackslash: 100,
    };
    for (let i = 0; i < 26; ++i) usage['Key' + String.fromCharCode(65 + i)] = 4 + i;
    for (let i = 1; i <= 9; ++i) usage['Digit' + i] = 29 + i;
    usage.Digit0 = 39;
    for (let i = 1; i <= 12; ++i) usage['F' + i] = 57 + i;
    for (let i = 1; i <= 9; ++i) usage['Numpad' + i] = 88 + i;
    return usage;
  })();

  function pcKeyFor(event) {
    const usage = kUsageByCode[event.code];
    if (usage === undefined) return null;
    const flags = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.getModifierState && event.getModifierState('CapsLock') ? 8 : 0) |
        (event.getModifierState && event.getModifierState('NumLock') ? 16 : 0);
    const packed = Module._bbs_pc_key(usage, flags);
    return packed < 0 ? null : [packed >> 8, packed & 0xFF];
  }

  Module.bbsPage = {present, waitUntil, queueSound, frameDelivered, stats};
  window.bbsintro = {stats, state};
  Module.onAbort = (what) => {
    state.phase = 'refused';
    $('overlay').hidden = true;
    showMessage('bbsintro could not start here: ' + what);
  };

  Module.onRuntimeInitialized = () => {
    if (Module.ccall('bbs_configure', 'number', ['string'], [window.location.search]) !== 0) {
      state.phase = 'refused';
      $('overlay').hidden = true;
      showMessage(Module.UTF8ToString(Module._bbs_error()));
      document.title = 'bbsintro refused';
      return;
    }
    state.fast = Module._bbs_fast() !== 0;
    state.report = Module._bbs_report_wanted() !== 0;
    state.muted = Module._bbs_muted() !== 0 || state.fast;
    prepareSound();
    state.phase = 'ready';
    $('overlay').textContent = 'click or press a key to start';
  };
  layout();
})();
