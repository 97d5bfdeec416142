// The live page as a visitor meets it, in a headless Chromium that hides,
// freezes and throttles pages as a person's does (no focus emulation): its
// tab put behind another for 6 s, the page frozen for 6 s, its main thread
// stalled 100 ms once a second for 10 s on a CPU throttled 6x. The page's
// real output, recorded from a PulseAudio null sink, must be xm2wav
// --builtin's stream (tests/web/visitor.mjs). BUILD_WEB names the page's
// folder, XM2WAV the native xm2wav.
import { launchChromium, serveFolder, serverOrigin } from "./chromium.mjs";
import { describe, startPulse } from "./recording.mjs";
import { assertPlayedWhole, playAsVisitor } from "./visitor.mjs";

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

let server, pulse, folder;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "morvelants-visitor-"));
  server = await serveFolder(process.env.BUILD_WEB);
  pulse = await startPulse(folder);
});

after(async () => {
  await pulse?.stop();
  server?.close();
  rmSync(folder, { recursive: true, force: true });
});

async function visit(scenario) {
  const browser = await launchChromium([], { visitor: true, env: pulse.env });
  try {
    const figures = await playAsVisitor({ browser, pulse, url: `${serverOrigin(server)}/index.html`, scenario,
                                          xm2wav: process.env.XM2WAV, folder });
    console.log(`${scenario}: ${describe(figures)}`);
    return figures;
  } finally {
    await browser.close();
  }
}

// 3 s before and after what the visitor does, and what it lasts: nearly all
// of the recording is the song.
const atLeastSeconds = (figures, seconds) =>
  assert.ok(figures.matchedFrames >= seconds * 44100, `only ${figures.matchedFrames} frames matched`);

test("a busy main thread on a slow CPU never reaches the output", async () => {
  assertPlayedWhole(await visit("throttled6x"), 15);
});

test("a tab hidden for 6 s plays on, unbroken, in step with the clock", async () => {
  assertPlayedWhole(await visit("hidden"), 11);
});

test("a page frozen for 6 s goes on in step after it, never replaying", async () => {
  const figures = await visit("frozen");
  assert.equal(figures.repeatedFrames, 0, describe(figures));
  assert.equal(figures.unmatchedFrames, 0, describe(figures));
  // Silence while frozen, then the song where the clock has got to.
  assert.ok(Math.abs(figures.lagFrames) <= 0.1 * 44100, describe(figures));
  assert.ok(figures.node.skippedFrames >= 5 * 44100, describe(figures));
  atLeastSeconds(figures, 5);
});
