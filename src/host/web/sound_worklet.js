// The sound device's side of the page: an AudioWorklet processor that plays the chip's
// samples from a queue the page fills each frame. The page builds the worklet from this
// function's source; tests load the file directly to check the queue and the resampler.
'use strict';

function bbsSoundWorklet(scope) {
  const kChipRateHz = 49716;

  // Chunks of samples in arrival order, read across chunk boundaries.
  class SoundQueue {
    constructor() {
      this.chunks = [];
      this.offset = 0;  // into chunks[0]
      this.length = 0;
    }
    push(samples) {
      if (samples.length === 0) return;
      this.chunks.push(samples);
      this.length += samples.length;
    }
    // The next sample; undefined when the queue is empty.
    shift() {
      if (this.length === 0) return undefined;
      const chunk = this.chunks[0];
      const value = chunk[this.offset++];
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
      --this.length;
      return value;
    }
    // Copies samples into out[start..] as far as both go; returns how many. A plain loop:
    // a view of the chunk for out.set() would be an object made every block.
    read(out, start) {
      let i = start;
      while (i < out.length && this.length > 0) {
        const chunk = this.chunks[0];
        const n = Math.min(chunk.length - this.offset, out.length - i);
        for (let k = 0, from = this.offset; k < n; ++k) out[i + k] = chunk[from + k];
        i += n;
        this.offset += n;
        this.length -= n;
        if (this.offset === chunk.length) {
          this.chunks.shift();
          this.offset = 0;
        }
      }
      return i - start;
    }
    clear() {
      this.chunks = [];
      this.offset = 0;
      this.length = 0;
    }
  }

  // Used only when the device refuses the chip's rate: Catmull-Rom cubic interpolation
  // between the four input samples around each output instant. It keeps a pure tone's
  // pitch exactly and its level within a fraction of a decibel for the tones of a song.
  class CatmullRomResampler {
    constructor(inputRateHz, outputRateHz) {
      this.step = inputRateHz / outputRateHz;  // input samples per output sample
      this.history = [0, 0, 0, 0];             // x[-1], x[0], x[1], x[2]
      this.phase = 0;                          // between x[0] and x[1], 0..1
      this.primed = 0;
    }
    // Fills `out` from `queue`; returns how many output samples came from real input
    // (the rest is silence: the queue ran dry).
    fill(queue, out) {
      const h = this.history;
      for (let i = 0; i < out.length; ++i) {
        while (this.phase >= 1 || this.primed < 3) {
          const next = queue.shift();
          if (next === undefined) {
            out.fill(0, i);
            return i;
          }
          h[0] = h[1];
          h[1] = h[2];
          h[2] = h[3];
          h[3] = next;
          if (this.primed < 3) ++this.primed;
          else this.phase -= 1;
        }
        const t = this.phase;
        const a = h[0], b = h[1], c = h[2], d = h[3];
        out[i] = b + 0.5 * t * (c - a + t * (2 * a - 5 * b + 4 * c - d + t * (3 * (b - c) + d - a)));
        this.phase += this.step;
      }
      return out.length;
    }
  }

  function makeProcessor(Base) {
    return class extends Base {
      constructor(options) {
        super();
        const deviceRateHz = options.processorOptions.deviceRateHz;
        this.queue = new SoundQueue();
        this.resampler = deviceRateHz === kChipRateHz ? null : new CatmullRomResampler(kChipRateHz, deviceRateHz);
        this.played = 0;  // chip samples taken from the queue, or dropped from it
        this.blocks = 0;
        // Blocks between reports: the page estimates the queue between them from the
        // device's clock, and asks for them more often in a hidden tab, where they move
        // the run on.
        this.reportEvery = 16;
        // The sound's own record: device samples played as silence because the queue ran
        // dry while music was on (from its first samples to a clear), and how many times
        // it ran dry.
        this.playing = false;
        this.starved = 0;
        this.gaps = 0;
        this.wasDry = false;
        this.port.onmessage = (event) => {
          if (event.data.reportEvery) this.reportEvery = event.data.reportEvery;
          if (event.data.clear) {
            this.played += this.queue.length;
            this.queue.clear();
            this.playing = false;
          }
          if (event.data.samples) {
            this.queue.push(event.data.samples);
            this.playing = true;
          }
        };
      }
      process(inputs, outputs) {
        const out = outputs[0][0];
        let filled;
        if (this.resampler) {
          const before = this.queue.length;
          filled = this.resampler.fill(this.queue, out);
          this.played += before - this.queue.length;
        } else {
          filled = this.queue.read(out, 0);
          if (filled < out.length) out.fill(0, filled);
          this.played += filled;
        }
        const dry = this.playing && filled < out.length;
        if (dry) {
          this.starved += out.length - filled;
          if (!this.wasDry || filled > 0) ++this.gaps;
        }
        this.wasDry = dry;
        if (++this.blocks % this.reportEvery === 0) {
          this.port.postMessage({played: this.played, frame: scope.currentFrame, starved: this.starved, gaps: this.gaps});
        }
        return true;
      }
    };
  }

  if (typeof scope.registerProcessor === 'function') {
    scope.registerProcessor('bbsintro-sound', makeProcessor(scope.AudioWorkletProcessor));
  }
  return {SoundQueue, CatmullRomResampler, kChipRateHz, makeProcessor};
}

if (typeof module !== 'undefined') module.exports = {bbsSoundWorklet};
