// The intro's player: runs the compiled program on the display's refreshes, draws its
// pictures into a canvas, plays its sound, and keeps a record of what each refresh showed.
// A page makes one with bbsCreatePlayer and wires its own controls around it; the
// program calls back into it through Module.bbsPlayer.
'use strict';

function bbsCreatePlayer(Module, canvas) {
  const kChipRateHz = 49716;
  const kStartSilenceMs = 30;    // queued before the first samples, and after running dry
  const kRunawayQueueMs = 200;   // the device stopped taking sound for a while
  const kStartSoundWaitMs = 2000;  // a sound device that is not ready by then is done without
  // The device's buffer, as the window asks for: 1024 samples (21 ms). The smallest the
  // browser offers wakes its audio threads twice as often for no audible gain, since the
  // page keeps 45 ms queued anyway.
  const kDeviceBufferSamples = 1024;
  const kRecordLimit = 100000;   // entries of a record kept (an hour's worth), then halved

  const context2d = canvas.getContext('2d', {alpha: false});

  // ---- what tests and the curious can read ----
  const stats = {
    startAt: null,         // the page's clock at the start gesture
    firstFrameAt: null,    // ... when the first picture was drawn
    firstPaintAt: null,    // ... at the first animation frame after that
    // Per frame delivered: [index, page clock ms, virtual ms, graphics, drawn, sound queued ms]
    frames: [],
    // Per display refresh while the run is on and the page seen:
    // [refresh time ms, index of the frame the canvas showed, frames drawn for it]
    refreshes: [],
    refreshHz: 0,
    keys: 0,
    lastKeyAt: null,       // the page's clock when the last key went to the PC
    exitCode: null,
    audio: null,
  };

  function keep(record, entry) {
    record.push(entry);
    if (record.length > kRecordLimit) record.splice(0, kRecordLimit / 2);
  }

  // ---- the picture: the program draws it in the canvas's own device pixels ----
  let image = null;
  let shownFrame = -1;
  let drawsThisRefresh = 0;

  // The program learns the size at the start of a run and whenever it changes in one.
  let canvasSize = [0, 0];
  function setCanvasSize(width, height) {
    canvasSize = [width, height];
    if (display.running) Module._bbs_set_canvas_size(width, height);
  }

  // `heap` is the program's memory; the canvas takes the rectangles straight from it.
  function draw(heap, rgba, width, height, rects, frame) {
    if (width === 0 || height === 0) return;
    if (!image || image.data.buffer !== heap.buffer || image.data.byteOffset !== rgba || image.width !== width ||
        image.height !== height) {
      image = new ImageData(new Uint8ClampedArray(heap.buffer, rgba, width * height * 4), width, height);
    }
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    for (let i = 0; i < rects.length; i += 4) {
      context2d.putImageData(image, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
    }
    shownFrame = frame;
    ++drawsThisRefresh;
    if (stats.firstFrameAt === null) {
      stats.firstFrameAt = performance.now();
      requestAnimationFrame(() => { stats.firstPaintAt = performance.now(); });
    }
  }

  // ---- the display: the run is resumed in the refresh its next frame is due by ----
  const display = {
    running: false,
    now: 0,          // the refresh being served, on the page's clock
    waiter: null,    // {due, resolve}: the run, waiting for its next frame
    lastRefresh: null,
    hiddenTimer: null,
  };

  function hidden() { return document.visibilityState === 'hidden'; }

  function wake() {
    const waiter = display.waiter;
    if (waiter && display.now >= waiter.due) {
      display.waiter = null;
      waiter.resolve();
    }
  }

  function onAnimationFrame(now) {
    if (!display.running) return;
    requestAnimationFrame(onAnimationFrame);
    // What the last refresh showed is settled once the next one comes.
    if (display.lastRefresh !== null) keep(stats.refreshes, [display.lastRefresh, shownFrame, drawsThisRefresh]);
    display.lastRefresh = now;
    drawsThisRefresh = 0;
    if (stats.refreshes.length % 60 === 21) measureRefresh();
    display.now = Math.max(display.now, now);
    wake();
  }

  // In a hidden tab there are no refreshes: the sound device's reports, with a timer
  // beside them, move the run on, so that the music goes on. Without sound nobody would
  // notice, and the browser holds timers back there: the run pauses until the tab is
  // shown, and goes on from where it was.
  function wakeHidden() {
    if (display.hiddenTimer !== null) clearTimeout(display.hiddenTimer);
    display.hiddenTimer = null;
    if (!hidden() || !display.waiter || !soundRunning()) return;
    display.now = Math.max(display.now, performance.now());
    wake();
    if (display.waiter) display.hiddenTimer = setTimeout(wakeHidden, Math.max(0, display.waiter.due - display.now));
  }

  function displayNow() { return display.now; }

  function waitForDisplay(due) {
    return new Promise((resolve) => {
      display.waiter = {due, resolve};
      if (hidden() && display.hiddenTimer === null) wakeHidden();
    });
  }

  // Sound reports every 16 blocks of 128 samples (41 ms) while refreshes run the show;
  // every 4 (10 ms) when they move the run on in a hidden tab.
  function reportSoundEvery(blocks) {
    if (sound.node) sound.node.port.postMessage({reportEvery: blocks});
  }

  document.addEventListener('visibilitychange', () => {
    // Nothing was drawn while hidden: the refreshes start a new record from here.
    display.lastRefresh = null;
    reportSoundEvery(hidden() ? 4 : 16);
    if (hidden()) wakeHidden();
  });

  function measureRefresh() {
    const r = stats.refreshes;
    if (r.length < 21) return;
    const intervals = [];
    for (let i = r.length - 20; i < r.length; ++i) intervals.push(r[i][0] - r[i - 1][0]);
    intervals.sort((a, b) => a - b);
    const median = intervals[intervals.length >> 1];
    if (median > 0) stats.refreshHz = Math.round(1000 / median);
  }

  // ---- giving the browser its turn in a fast run ----
  const channel = new MessageChannel();
  const yielded = [];
  channel.port1.onmessage = () => yielded.shift()();
  function yieldNow() {
    // A message comes back at once; a zero timeout would be held back to 4 ms.
    return new Promise((resolve) => {
      yielded.push(resolve);
      channel.port2.postMessage(0);
    });
  }

  // ---- sound ----
  const sound = {
    context: null,
    node: null,
    ready: null,     // a promise: the worklet is running, or sound is done without
    sent: 0,         // chip samples posted to the device
    played: 0,       // ... taken by it, at its last report
    reportFrame: 0,  // the device's clock at that report
    started: false,
    underruns: 0,
  };

  function soundRunning() { return sound.node !== null && sound.context.state === 'running'; }

  // Made on the gesture that starts the run: a browser lets a page sound only after one.
  function prepareSound() {
    if (sound.ready) return sound.ready;
    let context;
    try {
      context = new AudioContext({sampleRate: kChipRateHz, latencyHint: kDeviceBufferSamples / kChipRateHz});
    } catch (e) {
      // The device refuses the chip's rate: the worklet resamples.
      try {
        context = new AudioContext({latencyHint: kDeviceBufferSamples / kChipRateHz});
      } catch (e2) {
        console.warn('bbsintro: no sound device (' + e2.message + '); playing without sound');
        sound.ready = Promise.resolve();
        return sound.ready;
      }
    }
    sound.context = context;
    context.resume().catch(() => {});
    const code = '(' + bbsSoundWorklet.toString() + ')(globalThis);';
    const url = URL.createObjectURL(new Blob([code], {type: 'text/javascript'}));
    const loaded = context.audioWorklet.addModule(url).then(() => {
      const node = new AudioWorkletNode(context, 'bbsintro-sound', {
        numberOfInputs: 0,
        outputChannelCount: [1],
        processorOptions: {deviceRateHz: context.sampleRate},
      });
      node.port.onmessage = (event) => {
        sound.played = event.data.played;
        sound.reportFrame = event.data.frame;
        stats.audio.starvedMs = event.data.starved * 1000 / context.sampleRate;
        stats.audio.gaps = event.data.gaps;
        if (hidden()) wakeHidden();
      };
      node.connect(context.destination);
      sound.node = node;
      if (hidden()) reportSoundEvery(4);
      stats.audio = {rateHz: context.sampleRate, resampled: context.sampleRate !== kChipRateHz, starvedMs: 0, gaps: 0};
    }).catch((e) => {
      console.warn('bbsintro: the sound worklet failed (' + e.message + '); playing without sound');
    }).finally(() => URL.revokeObjectURL(url));
    const late = new Promise((resolve) => setTimeout(resolve, kStartSoundWaitMs));
    sound.ready = Promise.race([loaded, late]);
    return sound.ready;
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
    if (!soundRunning()) return -1;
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

  // ---- the run ----
  function frameDelivered(index, virtualMs, graphics, drawn, queued) {
    keep(stats.frames, [index, performance.now(), virtualMs, graphics, drawn, queued]);
  }

  // Runs the intro to its end; resolves with the exit status. `startAt`: the page's clock
  // at the gesture that started it; `withSound`: whether to make and use the sound device.
  async function run(startAt, withSound) {
    stats.startAt = startAt;
    stats.firstFrameAt = stats.firstPaintAt = null;
    stats.frames = [];
    stats.refreshes = [];
    stats.exitCode = null;
    if (withSound) await prepareSound();
    if (sound.context) sound.context.resume().catch(() => {});
    display.running = true;
    display.now = performance.now();
    display.lastRefresh = null;
    shownFrame = -1;
    drawsThisRefresh = 0;
    requestAnimationFrame(onAnimationFrame);
    Module._bbs_set_canvas_size(canvasSize[0], canvasSize[1]);
    try {
      const exitCode = await Module.ccall('bbs_run', 'number', [], [], {async: true});
      stats.exitCode = exitCode;
      return exitCode;
    } finally {
      display.running = false;
      measureRefresh();
      stopSound();
    }
  }

  function pressKey(scan, ascii) {
    ++stats.keys;
    stats.lastKeyAt = performance.now();
    Module._bbs_press_key(scan, ascii);
  }

  Module.bbsPlayer = {draw, displayNow, waitForDisplay, hidden, queueSound, frameDelivered, yieldNow};
  return {run, pressKey, setCanvasSize, prepareSound, stats, sound};
}
