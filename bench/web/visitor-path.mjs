// The live page's real sound output when a visitor hides its tab for 6 s,
// freezes it for 6 s, or keeps its main thread busy (100 ms once a second for
// 10 s on a CPU throttled 4x or 6x), in a visitor's headless Chromium playing
// into a private PulseAudio null sink: the recording against xm2wav --builtin.
// Prints the figures; asserts nothing.
//   node --experimental-websocket --no-warnings bench/web/visitor-path.mjs [--host ADDRESS] [SCENARIO...]
// SCENARIO: hidden, frozen, throttled4x, throttled6x (all by default).
// --host serves the page on another of this machine's addresses than
// 127.0.0.1: over plain http the page is then not a secure context, and its
// sound goes through buffer sources instead of the AudioWorklet.
// Needs build/xm2wav and build-web/.
import { launchChromium, serveFolder, serverOrigin } from "../../tests/web/chromium.mjs";
import { describe, startPulse } from "../../tests/web/recording.mjs";
import { playAsVisitor, scenarios } from "../../tests/web/visitor.mjs";

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "../..");
const args = process.argv.slice(2);
const hostAt = args.indexOf("--host");
const host = hostAt >= 0 ? args.splice(hostAt, 2)[1] : "127.0.0.1";
const chosen = args.length ? args : Object.keys(scenarios);
const folder = mkdtempSync(join(tmpdir(), "morvelants-visitor-"));
const server = await serveFolder(join(root, "build-web"), { host });
const pulse = await startPulse(folder);
try {
  for (const scenario of chosen) {
    const browser = await launchChromium([], { visitor: true, env: pulse.env });
    try {
      const figures = await playAsVisitor({ browser, pulse, url: `${serverOrigin(server)}/index.html`, scenario,
                                            xm2wav: join(root, "build/xm2wav"), folder });
      console.log(`${scenario}: ${describe(figures)}`);
    } finally {
      await browser.close();
    }
  }
} finally {
  await pulse.stop();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}
