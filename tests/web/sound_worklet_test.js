// The page's sound worklet outside the browser: the queue reads across its chunks, and
// the resampler used when the device refuses the chip's rate keeps a tone's pitch and
// level, joins its blocks without a seam, and says when the queue ran dry.
'use strict';
const assert = require('assert');
const path = require('path');
const {bbsSoundWorklet} = require(path.join(__dirname, '../../src/host/web/sound_worklet.js'));
const {SoundQueue, CatmullRomResampler, kChipRateHz} = bbsSoundWorklet({});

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
for (const hz of [44100, 48000, 96000]) testResampler(hz);
console.log('sound worklet: queue and resampler pass');
