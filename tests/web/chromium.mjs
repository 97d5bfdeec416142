// Headless Chromium driven through its DevTools protocol, for the browser
// tests and benchmarks: a folder served on 127.0.0.1, a page opened at a URL,
// expressions evaluated in it, screenshots, keys dispatched as a user's.
// Needs node --experimental-websocket.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";

const chromiumFlags = [
  "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
  "--window-size=640,480", "--autoplay-policy=no-user-gesture-required", "--no-first-run",
  "--remote-debugging-port=0",
];
// What keeps a page running at full speed whatever it looks like to a person;
// a visitor's browser has none of it.
const alwaysForeground = [
  "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
  "--disable-backgrounding-occluded-windows",
];

// The folder served as any static server serves it, on a free port of
// `host` (127.0.0.1 unless given), but for the files named in `missing` (404
// for them); resolves to the server (its origin is serverOrigin(server)),
// whose `notFound` lists every path it answered 404.
export function serveFolder(folder, { missing = [], host = "127.0.0.1" } = {}) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
  const notFound = [];
  const server = createServer((request, response) => {
    const name = new URL(request.url, "http://localhost").pathname.replace(/^\/$/, "/index.html");
    try {
      if (missing.includes(name.slice(1)))
        throw new Error("left out");
      const body = readFileSync(join(folder, name.replace(/\.\./g, "")));
      response.writeHead(200, { "Content-Type": types[extname(name)] ?? "application/octet-stream",
                                "Content-Length": body.length });
      response.end(body);
    } catch {
      notFound.push(name);
      response.writeHead(404);
      response.end();
    }
  });
  server.notFound = notFound;
  return new Promise((resolve) => server.listen(0, host, () => resolve(server)));
}

export const serverOrigin = (server) => `http://${server.address().address}:${server.address().port}`;

// The page's data-state: loading, start, running, frame, frame-ready, frame-failed.
export const pageState = (page) => page.evaluate("document.body.dataset.state");

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits for `condition` (an async function) to return a truthy value, polling
// every 100 ms for at most `seconds`; throws with `what` when it never does.
// A condition that throws (a page still loading) counts as not yet met.
export async function waitFor(what, seconds, condition) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await condition().catch(() => undefined);
    if (value)
      return value;
    if (Date.now() > end)
      throw new Error(`timed out after ${seconds} s waiting for ${what}`);
    await sleep(100);
  }
}

// A browser's JSON-over-WebSocket protocol (DevTools, WebDriver BiDi): `send`
// takes a message without its id and resolves with the answer's result,
// `errorOf` tells an answer's failure (a text) from its success; events go to
// `listeners`.
export async function connectProtocol(endpoint, errorOf) {
  const socket = new WebSocket(endpoint);
  await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.id && pending.has(message.id)) {
      const { resolve, reject } = pending.get(message.id);
      pending.delete(message.id);
      const error = errorOf(message);
      error ? reject(new Error(error)) : resolve(message.result);
    } else if (message.method) {
      for (const listener of listeners)
        listener(message);
    }
  };
  const send = (message) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    socket.send(JSON.stringify({ id, ...message }));
  });
  return { socket, listeners, send };
}

// `flags` are added to the usual ones (e.g. --disable-webgl). With `visitor`
// the browser hides, throttles and freezes pages as a person's does, and
// pages open without focus emulation; `env` is the browser's environment
// (where its sound goes, for one).
export async function launchChromium(flags = [], { visitor = false, env = process.env } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "morvelants-chromium-"));
  const browser = spawn("chromium", [...chromiumFlags, ...(visitor ? [] : alwaysForeground), ...flags,
                                     `--user-data-dir=${profile}`, "about:blank"],
                        { stdio: ["ignore", "ignore", "pipe"], env });
  let log = "";
  browser.stderr.on("data", (chunk) => { log += chunk; });
  const endpoint = await waitFor("Chromium's DevTools endpoint", 60, async () => {
    const match = /DevTools listening on (ws:\S+)/.exec(log);
    return match && match[1];
  }).catch((error) => { browser.kill("SIGKILL"); throw error; });

  const { socket, listeners, send: request } = await connectProtocol(endpoint, (message) => message.error?.message);
  const send = (method, params = {}, sessionId = undefined) => request({ method, params, sessionId });

  async function openPage(url) {
    const { targetId } = await send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
    const consoleLines = [];
    listeners.push((message) => {
      if (message.sessionId !== sessionId)
        return;
      if (message.method === "Runtime.consoleAPICalled")
        consoleLines.push(message.params.args.map((a) => a.value ?? a.description).join(" "));
      if (message.method === "Runtime.exceptionThrown")
        consoleLines.push(message.params.exceptionDetails.exception?.description ?? "exception");
      // The browser's own warnings: a deprecated API, a blocked fetch.
      if (message.method === "Log.entryAdded")
        consoleLines.push(message.params.entry.text);
    });
    const call = (method, params) => send(method, params, sessionId);
    await call("Runtime.enable");
    await call("Log.enable");
    await call("Page.enable");
    await call("Emulation.setDeviceMetricsOverride", { width: 640, height: 480, deviceScaleFactor: 1, mobile: false });
    await call("Emulation.setFocusEmulationEnabled", { enabled: !visitor });
    await call("Page.bringToFront");
    await call("Page.navigate", { url });
    return {
      consoleLines,
      // A DevTools call on the page's session (Page.bringToFront, Emulation.*).
      call,
      close: () => send("Target.closeTarget", { targetId }),
      bringToFront: () => call("Page.bringToFront"),
      async evaluate(expression) {
        const { result, exceptionDetails } = await call("Runtime.evaluate",
          { expression, returnByValue: true, awaitPromise: true, userGesture: true });
        if (exceptionDetails)
          throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
        return result.value;
      },
      // The page as shown, a PNG's bytes.
      async screenshot() {
        const { data } = await call("Page.captureScreenshot", { format: "png" });
        return Buffer.from(data, "base64");
      },
      async key(type, key, code) {
        await call("Input.dispatchKeyEvent", { type, key, code: key, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
      },
      async click(x, y) {
        for (const type of ["mousePressed", "mouseReleased"])
          await call("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
      },
    };
  }

  async function close() {
    socket.close();
    browser.kill("SIGTERM");
    await waitFor("Chromium to end", 20, async () => browser.exitCode !== null || browser.signalCode !== null)
      .catch(() => browser.kill("SIGKILL"));
    rmSync(profile, { recursive: true, force: true });
  }

  return { openPage, close };
}
