// A page's real sound output: a private PulseAudio whose null sink stands in
// for the sound card, its monitor recorded with parec (float32, so the
// browser's samples arrive unchanged), and the recording walked against the
// player's own rendering (xm2wav --builtin) to find every place the two part.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, openSync, closeSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { sleep, waitFor } from "./chromium.mjs";

// Starts PulseAudio with one 44,100 Hz float32 null sink, without rewinds
// (with them the monitor skips frames), on a socket under `folder`. Resolves
// to { env, record(file), stop() }: env is what a browser needs to play
// there; record starts parec and resolves to a function that stops it.
export async function startPulse(folder) {
  const home = join(folder, "pulse-home"), run = join(folder, "pulse-run");
  mkdirSync(home, { recursive: true });
  mkdirSync(run, { recursive: true, mode: 0o700 });
  const socket = join(folder, "pulse.sock");
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: run, PULSE_SERVER: `unix:${socket}` };
  const server = spawn("pulseaudio", [
    "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--disallow-exit",
    "-L", "module-null-sink sink_name=nullsink rate=44100 format=float32le channels=2 norewinds=1",
    "-L", `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
  ], { env, stdio: "ignore", detached: true });
  const stop = async () => {
    server.kill("SIGTERM");
    await waitFor("PulseAudio to end", 10, async () => server.exitCode !== null || server.signalCode !== null)
      .catch(() => server.kill("SIGKILL"));
  };
  await waitFor("PulseAudio", 20, async () => {
    execFileSync("pactl", ["info"], { env, stdio: "ignore" });
    return true;
  }).catch(async (error) => { await stop(); throw error; });

  async function record(file) {
    const out = openSync(file, "w");
    const parec = spawn("parec", ["-d", "nullsink.monitor", "--format=float32le", "--rate=44100", "--channels=2",
                                  "--raw", "--latency-msec=20"], { env, stdio: ["ignore", out, "ignore"] });
    await sleep(300);
    return async () => {
      parec.kill("SIGTERM");
      await waitFor("parec to end", 10, async () => parec.exitCode !== null || parec.signalCode !== null)
        .catch(() => parec.kill("SIGKILL"));
      closeSync(out);
    };
  }
  return { env, record, stop };
}

// The frames of a raw float32 stereo recording as the 16-bit samples the
// page played, each frame packed as one 32-bit number (left low, right high).
export function framesOfRecording(file) {
  const bytes = readFileSync(file);
  const floats = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 8) * 2);
  const frames = new Int32Array(floats.length / 2);
  for (let i = 0; i < frames.length; ++i) {
    const left = Math.round(floats[2 * i] * 32768), right = Math.round(floats[2 * i + 1] * 32768);
    frames[i] = (left & 0xffff) | (right << 16);
  }
  return frames;
}

// The frames of a 16-bit stereo WAV file (xm2wav's: a 44-byte header).
export function framesOfWav(file) {
  const bytes = readFileSync(file);
  return new Int32Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + bytes.length - (bytes.length - 44) % 4));
}

const keyFrames = 8;
const hashBits = 20;

function hashAt(frames, i) {
  let h = 0;
  for (let k = 0; k < keyFrames; ++k)
    h = Math.imul(h ^ frames[i + k], 0x9e3779b1) >>> 0;
  return h >>> (32 - hashBits);
}

// Every position of `reference` that starts a window of keyFrames frames not
// all silent, chained by the window's hash.
function indexOf(reference) {
  const head = new Int32Array(1 << hashBits).fill(-1);
  const next = new Int32Array(reference.length);
  for (let p = 0; p + keyFrames <= reference.length; ++p) {
    let silent = true;
    for (let k = 0; k < keyFrames && silent; ++k)
      silent = reference[p + k] === 0;
    if (silent)
      continue;
    const h = hashAt(reference, p);
    next[p] = head[h];
    head[h] = p;
  }
  return { head, next };
}

function matchLength(a, i, b, j) {
  let n = 0;
  while (i + n < a.length && j + n < b.length && a[i + n] === b[j + n])
    ++n;
  return n;
}

// Walks `recorded` against `reference` from the first sound on. Returns the
// figures of the run: jumps (places the recording leaves the reference and
// takes it up again elsewhere), repeatedFrames (replayed), skippedFrames
// (jumped over), silentFrames (zeros put in where the reference has sound),
// unmatchedFrames (found nowhere in the reference), lagFrames (how far the
// music ends behind the recording's own clock, from the song's start),
// framesLostAtStart (of the song's first sound before the recording's) and
// matchedFrames.
export function compareWithReference(recorded, reference, index = indexOf(reference)) {
  const figures = { jumps: 0, repeatedFrames: 0, skippedFrames: 0, silentFrames: 0, unmatchedFrames: 0,
                    lagFrames: 0, matchedFrames: 0, songStart: -1, framesLostAtStart: -1 };
  // The position in the reference the recording's frames from r follow for
  // longest, preferring the one nearest `expected`.
  const align = (r, expected) => {
    if (r + keyFrames > recorded.length)
      return -1;
    let best = -1, bestLength = 0;
    for (let p = index.head[hashAt(recorded, r)]; p >= 0; p = index.next[p]) {
      const length = matchLength(recorded, r, reference, p);
      if (length > bestLength || (length === bestLength && Math.abs(p - expected) < Math.abs(best - expected)))
        best = p, bestLength = length;
    }
    return bestLength >= keyFrames ? best : -1;
  };
  let r = 0;
  while (r < recorded.length && recorded[r] === 0)
    ++r;
  let p = align(r, 0);
  if (p < 0)
    return figures;
  figures.songStart = r - p;
  let firstSound = 0;
  while (reference[firstSound] === 0)
    ++firstSound;
  figures.framesLostAtStart = p - firstSound;
  for (;;) {
    const run = matchLength(recorded, r, reference, p);
    r += run, p += run;
    figures.matchedFrames += run;
    if (r >= recorded.length || p >= reference.length)
      break;
    const silenceStart = r;
    while (r < recorded.length && recorded[r] === 0)
      ++r;
    if (r >= recorded.length) {
      r = silenceStart; // the recording ran on after the music stopped
      break;
    }
    figures.silentFrames += r - silenceStart;
    let found = align(r, p);
    while (found < 0 && r < recorded.length) {
      ++r, ++figures.unmatchedFrames;
      found = align(r, p);
    }
    if (found < 0)
      break;
    if (found !== p || r === silenceStart)
      ++figures.jumps;
    if (found < p)
      figures.repeatedFrames += p - found;
    else
      figures.skippedFrames += found - p;
    p = found;
  }
  figures.lagFrames = (r - figures.songStart) - p;
  return figures;
}

export const describe = (f) =>
  `${f.jumps} jumps, ${(f.repeatedFrames / 44100).toFixed(3)} s repeated, ${(f.skippedFrames / 44100).toFixed(3)} s ` +
  `skipped, ${(f.silentFrames / 44100 * 1000).toFixed(1)} ms silence put in, ${f.unmatchedFrames} frames found nowhere, ` +
  `music ${(f.lagFrames / 44100 * 1000).toFixed(1)} ms behind the clock at the end, ` +
  `${(f.matchedFrames / 44100).toFixed(2)} s matched, ${f.framesLostAtStart} frames lost at the start` +
  (f.node ? `; the node had nothing for ${f.node.silentFrames} frames and skipped ${f.node.skippedFrames}` : "");
