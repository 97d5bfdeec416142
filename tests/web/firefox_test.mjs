// The intro's page in Firefox ESR, headed on an Xvfb of the test's own and
// driven over WebDriver BiDi (tests/web/firefox.mjs), playing into a private
// PulseAudio null sink: the frame mode against morvelants-capture, the live
// page's music, and a tab hidden for 6 s with its real output held to xm2wav
// --builtin (Firefox has no way to freeze or throttle a page from outside).
// BUILD_WEB names the page's folder, CAPTURE the capture program, XM2WAV the
// native xm2wav.
import { serveFolder, serverOrigin } from "./chromium.mjs";
import { launchFirefox, startXvfb } from "./firefox.mjs";
import { checkFrame, checkLiveMusic } from "./page_checks.mjs";
import { describe, startPulse } from "./recording.mjs";
import { assertPlayedWhole, playAsVisitor } from "./visitor.mjs";

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

let server, origin, xvfb, pulse, firefox, scratch;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "morvelants-firefox-test-"));
  server = await serveFolder(process.env.BUILD_WEB);
  origin = serverOrigin(server);
  xvfb = await startXvfb();
  pulse = await startPulse(scratch);
  firefox = await launchFirefox({ display: xvfb.display, env: pulse.env });
});

after(async () => {
  await firefox?.close();
  await pulse?.stop();
  await xvfb?.stop();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

test("Firefox: frame mode draws what morvelants-capture draws at 8 and 30 s", async () => {
  for (const seconds of [8, 30])
    await checkFrame({ browser: firefox, origin, seconds, capture: process.env.CAPTURE, scratch, name: "Firefox" });
});

test("Firefox: the live page plays its music", async () => {
  const page = await checkLiveMusic({ browser: firefox, url: `${origin}/index.html`, name: "Firefox" });
  await page.close();
});

test("Firefox: a tab hidden for 6 s plays on, unbroken, in step with the clock", async () => {
  const figures = await playAsVisitor({ browser: firefox, pulse, url: `${origin}/index.html`, scenario: "hidden",
                                        xm2wav: process.env.XM2WAV, folder: scratch });
  console.log(`Firefox, hidden: ${describe(figures)}`);
  assertPlayedWhole(figures, 11);
});
