// Firefox ESR driven through its built-in WebDriver BiDi (a WebSocket at
// ws://127.0.0.1:PORT/session, --remote-debugging-port), nothing downloaded:
// headed, on an Xvfb of its own (headless Firefox has no WebGL here), with a
// fresh profile whose preferences let sound start and keep Firefox off the
// network. Pages offer what tests/web/chromium.mjs's pages offer.
// Needs node --experimental-websocket.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { connectProtocol, waitFor } from "./chromium.mjs";

const preferences = {
  "media.autoplay.default": 0, // sound may start without a click
  "media.autoplay.blocking_policy": 0,
  "browser.shell.checkDefaultBrowser": false,
  "browser.startup.homepage_override.mstone": "ignore",
  "browser.aboutwelcome.enabled": false,
  "datareporting.policy.dataSubmissionEnabled": false,
  "toolkit.telemetry.reportingpolicy.firstRun": false,
  "app.update.disabledForTesting": true,
  "app.normandy.enabled": false,
  "network.captive-portal-service.enabled": false,
  "network.connectivity-service.enabled": false,
  "browser.safebrowsing.update.enabled": false,
  "media.gmp-manager.url": "",
  "services.settings.server": "http://127.0.0.1:9/",
  // The audio graph's output buffer: 512 frames by default, which a starved
  // audio thread on a loaded machine misses (6-120 ms of silence put into
  // the output while the page's node had every frame).
  "media.cubeb_latency_msg_frames": 4096,
};

// An Xvfb on the first free display (it says which through -displayfd);
// resolves to { display, stop() }.
export async function startXvfb() {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                       { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  let said = "";
  server.stdio[3].on("data", (chunk) => { said += chunk; });
  const stop = async () => {
    server.kill("SIGTERM");
    await waitFor("Xvfb to end", 10, async () => server.exitCode !== null || server.signalCode !== null)
      .catch(() => server.kill("SIGKILL"));
  };
  const number = await waitFor("Xvfb's display", 30, async () => /^(\d+)\n/.exec(said)?.[1])
    .catch(async (error) => { await stop(); throw error; });
  return { display: `:${number}`, stop };
}

// Resolves to { openPage(url), close() } for a Firefox on `display`; `env` is
// its environment (where its sound goes, for one).
export async function launchFirefox({ display, env = process.env }) {
  const profile = mkdtempSync(join(tmpdir(), "morvelants-firefox-"));
  writeFileSync(join(profile, "user.js"),
                Object.entries(preferences).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(""));
  const browser = spawn("firefox-esr", ["--remote-debugging-port=0", "--profile", profile, "--no-remote", "about:blank"],
                        { stdio: ["ignore", "ignore", "pipe"], env: { ...env, DISPLAY: display } });
  let log = "";
  browser.stderr.on("data", (chunk) => { log += chunk; });
  const kill = async () => {
    browser.kill("SIGTERM");
    await waitFor("Firefox to end", 20, async () => browser.exitCode !== null || browser.signalCode !== null)
      .catch(() => browser.kill("SIGKILL"));
    rmSync(profile, { recursive: true, force: true });
  };
  const endpoint = await waitFor("Firefox's WebDriver BiDi endpoint", 60,
                                 async () => /WebDriver BiDi listening on (ws:\S+)/.exec(log)?.[1])
    .catch(async (error) => { await kill(); throw error; });

  const { socket, listeners, send: request } = await connectProtocol(
    `${endpoint}/session`, (message) => message.type === "error" && `${message.error}: ${message.message}`);
  const send = (method, params = {}) => request({ method, params });
  await send("session.new", { capabilities: {} });
  await send("session.subscribe", { events: ["log.entryAdded"] });

  async function openPage(url) {
    const { context } = await send("browsingContext.create", { type: "tab" });
    const consoleLines = [];
    listeners.push((message) => {
      if (message.method === "log.entryAdded" && message.params.source?.context === context)
        consoleLines.push(message.params.text);
    });
    await send("browsingContext.setViewport", { context, viewport: { width: 640, height: 480 } });
    await send("browsingContext.navigate", { context, url, wait: "complete" });
    return {
      consoleLines,
      // The value goes through JSON: what it cannot hold comes back undefined.
      async evaluate(expression) {
        const { result, exceptionDetails } = await send("script.evaluate", {
          expression: `(async () => JSON.stringify(await (${expression})))()`,
          target: { context }, awaitPromise: true, userActivation: true,
        });
        if (exceptionDetails)
          throw new Error(`${expression}: ${exceptionDetails.text}`);
        return result.type === "string" ? JSON.parse(result.value) : undefined;
      },
      async screenshot() {
        const { data } = await send("browsingContext.captureScreenshot", { context });
        return Buffer.from(data, "base64");
      },
      bringToFront: () => send("browsingContext.activate", { context }),
      close: () => send("browsingContext.close", { context }),
    };
  }

  async function close() {
    await send("session.end").catch(() => {});
    socket.close();
    await kill();
  }

  return { openPage, close };
}
