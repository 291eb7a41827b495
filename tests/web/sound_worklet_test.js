// The page's sound worklet outside the browser: the queue reads across its chunks, and
// the resampler used when the device refuses the chip's rate keeps a tone's pitch and
// level, joins its blocks without a seam, and says when the queue ran dry.
'use strict';
const assert = require('assert');
const path = require('path');
const {bbsSoundWorklet} = require(path.join(__dirname, '../../src/host/web/sound_worklet.js'));
const {SoundQueue, CatmullRomResampler, kChipRateHz, makeProcessor} = bbsSoundWorklet({currentFrame: 0});

function testQueue() {
  const q = new SoundQueue();
  q.push(Float32Array.of(1, 2));
  q.push(new Float32Array(0));
  q.push(Float32Array.of(3));
  assert.strictEqual(q.length, 3);
  assert.deepStrictEqual([q.shift(), q.shift(), q.shift(), q.shift()], [1, 2, 3, undefined]);
  q.push(Float32Array.of(4, 5));
  q.clear();
  assert.strictEqual(q.shift(), undefined);
  // Bulk reads join chunks and stop where either side ends.
  q.push(Float32Array.of(1, 2, 3));
  q.push(Float32Array.of(4, 5));
  const out = new Float32Array(4);
  assert.strictEqual(q.read(out, 1), 3);
  assert.deepStrictEqual([...out], [0, 1, 2, 3]);
  assert.strictEqual(q.read(out, 0), 2);
  assert.deepStrictEqual([...out.subarray(0, 2)], [4, 5]);
  assert.strictEqual(q.length, 0);
  assert.strictEqual(q.read(out, 0), 0);
}

// The device's side as the browser runs it: the samples come out in order, and its own
// record counts music played as silence (the queue ran dry) and the gaps, but not the
// quiet before the first samples or after the page cleared the queue.
function testProcessorRecord() {
  const reports = [];
  class Base {
    constructor() { this.port = {postMessage: (m) => reports.push(m), onmessage: null}; }
  }
  const Processor = makeProcessor(Base);
  const p = new Processor({processorOptions: {deviceRateHz: kChipRateHz}});
  const block = () => { const out = [new Float32Array(128)]; p.process([], [out]); return out[0]; };
  p.port.onmessage({data: {reportEvery: 4}});
  block();  // before any sound: not a gap
  const send = (n, v) => p.port.onmessage({data: {samples: new Float32Array(n).fill(v)}});
  send(300, 0.25);
  assert.ok(block().every((v) => v === 0.25) && block().every((v) => v === 0.25));
  const third = block();
  assert.ok(third.subarray(0, 44).every((v) => v === 0.25) && third.subarray(44).every((v) => v === 0));
  block();  // still dry: the same gap
  assert.strictEqual(p.starved, 84 + 128);
  assert.strictEqual(p.gaps, 1);
  send(128, 0.5);
  assert.ok(block().every((v) => v === 0.5));
  block();  // dry again: a second gap
  assert.strictEqual(p.gaps, 2);
  p.port.onmessage({data: {clear: true}});
  block();  // cleared at the end of the music: silence, not a gap
  assert.strictEqual(p.gaps, 2);
  assert.strictEqual(p.starved, 84 + 128 + 128);
  assert.strictEqual(p.played, 300 + 128);
  assert.ok(reports.length > 0 && reports[reports.length - 1].gaps === 2);
}

function tone(hz, count) {
  const s = new Float32Array(count);
  for (let i = 0; i < count; ++i) s[i] = 0.5 * Math.sin(2 * Math.PI * hz * i / kChipRateHz);
  return s;
}

function testResampler(deviceHz) {
  const q = new SoundQueue();
  q.push(tone(440, kChipRateHz));  // one second
  const r = new CatmullRomResampler(kChipRateHz, deviceHz);
  const out = [];
  const block = new Float32Array(128);
  let filled;
  do {
    filled = r.fill(q, block);
    out.push(...block.subarray(0, filled));
  } while (filled === block.length);
  assert.ok(block.subarray(filled).every((v) => v === 0), 'silence after the input ran out');
  // One second in, one second out (less the samples held for interpolation).
  assert.ok(Math.abs(out.length - deviceHz) <= 4, `${out.length} samples for ${deviceHz} Hz`);
  // Compare with the ideal tone at the device's rate, sample by sample (past the first
  // input interval, which starts from silence).
  let worst = 0;
  for (let i = Math.ceil(deviceHz / kChipRateHz); i < out.length; ++i) {
    worst = Math.max(worst, Math.abs(out[i] - 0.5 * Math.sin(2 * Math.PI * 440 * i / deviceHz)));
  }
  assert.ok(worst < 1e-3, `within 0.1 % of the ideal tone at ${deviceHz} Hz, worst ${worst}`);
  // A dry queue mid-block, then more input: the tone goes on where it left off.
  const q2 = new SoundQueue();
  const r2 = new CatmullRomResampler(kChipRateHz, deviceHz);
  const whole = tone(440, 4000);
  q2.push(whole.subarray(0, 1000));
  const a = new Float32Array(2000);
  const got = r2.fill(q2, a);
  assert.ok(Math.abs(got - 1000 * deviceHz / kChipRateHz) <= 4, `${got} samples before the queue ran dry`);
  q2.push(whole.subarray(1000));
  const b = new Float32Array(500);
  assert.strictEqual(r2.fill(q2, b), b.length);
  const joined = [...a.subarray(0, got), ...b];
  for (let i = 1; i < joined.length; ++i) {
    assert.ok(Math.abs(joined[i] - joined[i - 1]) < 0.05, `no seam at ${i}`);
  }
}

testQueue();
testProcessorRecord();
for (const hz of [44100, 48000, 96000]) testResampler(hz);
console.log('sound worklet: queue, record and resampler pass');
