#!/usr/bin/env python3
"""Opens a page in headless Chromium and reports what a user's browser did with it.

Drives Chromium through its DevTools protocol over a pipe (--remote-debugging-pipe: JSON
messages ending in a NUL byte on file descriptors 3 and 4), so nothing but the standard library
is needed. Prints one line per event, for the test to read:

    LOADED <url> <status>       a request that was answered
    FAILED <url> <error text>   a request that failed (or was answered with 400 or more)
    FACT <name> <json value>    what the probe script read from the page once it was loaded

With --screenshot FILE it also saves a PNG of the page. With --compose LEFT RIGHT OUT (and no
page) it puts two screenshots side by side under their captions instead.

Time is bounded: the whole run ends within --timeout seconds (Chromium is killed then).
"""

import argparse
import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

# Read once the page and its late requests (a script that sets an image's src) are done.
PROBE = r"""
(() => {
  const q = (s) => document.querySelector(s);
  const style = (s, p) => { const e = q(s); return e ? getComputedStyle(e)[p] : null; };
  const image = (s) => { const e = q(s); return e ? {src: e.currentSrc,
      loaded: e.complete && e.naturalWidth > 0} : null; };
  const href = (s) => { const e = q(s); return e ? e.href : null; };
  return {
    title: document.title,
    sheets: document.styleSheets.length,
    h1Color: style('h1', 'color'),
    noteBorder: style('.note', 'borderLeftColor'),
    headerImage: style('header', 'backgroundImage'),
    badgeImage: style('.badge', 'backgroundImage'),
    bannerImage: style('.banner', 'backgroundImage'),
    photo: image('img.photo'),
    pictured: image('img.pictured'),
    lazy: image('img.lazy'),
    aboutHref: href('a.about'),
    missingHref: href('a.missing'),
    closedHref: href('a.closed'),
  };
})()
"""


class Browser:
    def __init__(self, chromium, deadline):
        self.deadline = deadline
        self.profile = tempfile.mkdtemp(prefix="sitegarner-chromium-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + self.profile,
                "--remote-debugging-pipe", "--window-size=1000,760", "--hide-scrollbars",
                "about:blank"]
        # The sandbox needs an unprivileged user; only root runs without it.
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        # High numbers first, so that placing them at 3 and 4 cannot overwrite each other.
        read_end = os.dup2(to_child_r, 100)
        write_end = os.dup2(from_child_w, 101)
        os.close(to_child_r)
        os.close(from_child_w)

        def place():
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, preexec_fn=place,
                                        pass_fds=(3, 4, read_end, write_end))
        os.close(read_end)
        os.close(write_end)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            self.send("Browser.close", wait=False)
        except OSError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_child)
        os.close(self.from_child)
        shutil.rmtree(self.profile, ignore_errors=True)

    def read_message(self):
        while b"\0" not in self.buffer:
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("Chromium did not answer in time")
            ready, _, _ = select.select([self.from_child], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.from_child, 65536)
            if not chunk:
                raise EOFError("Chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, wait=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        if not wait:
            return None
        while True:
            reply = self.read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def next_event(self, until):
        if self.events:
            return self.events.pop(0)
        if time.monotonic() >= until:
            return None
        saved = self.deadline
        self.deadline = min(saved, until)
        try:
            return self.read_message()
        except TimeoutError:
            if time.monotonic() >= saved:
                raise
            return None
        finally:
            self.deadline = saved

    def open_page(self, width, height):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})[
            "sessionId"]
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False},
                  session)
        return session


def report(browser, url, screenshot):
    session = browser.open_page(1000, 760)
    for domain in ("Network", "Page", "Runtime"):
        browser.send(domain + ".enable", {}, session)
    browser.send("Page.navigate", {"url": url}, session)

    requests, pending, loaded = {}, set(), False
    quiet_since = time.monotonic()
    lines = []
    while True:
        event = browser.next_event(time.monotonic() + 0.2)
        now = time.monotonic()
        if event is None:
            # Loaded, and no request for a while: the page's late requests are done too.
            if loaded and not pending and now - quiet_since > 0.8:
                break
            if now > browser.deadline - 2:
                lines.append("FAILED %s %s" % (url, "page did not settle in time"))
                break
            continue
        method, params = event.get("method"), event.get("params", {})
        if method == "Page.loadEventFired":
            loaded = True
        elif method == "Network.requestWillBeSent":
            requests[params["requestId"]] = params["request"]["url"]
            pending.add(params["requestId"])
        elif method == "Network.responseReceived":
            response = params["response"]
            status = int(response.get("status", 0))
            if status >= 400:
                lines.append("FAILED %s HTTP %d" % (response["url"], status))
            else:
                lines.append("LOADED %s %d" % (response["url"], status))
        elif method in ("Network.loadingFinished", "Network.loadingFailed"):
            pending.discard(params["requestId"])
            if method == "Network.loadingFailed":
                lines.append("FAILED %s %s" % (requests.get(params["requestId"], "?"),
                                               params.get("errorText", "")))
        else:
            continue
        quiet_since = now

    facts = browser.send("Runtime.evaluate", {"expression": PROBE, "returnByValue": True},
                         session)["result"].get("value", {})
    for name, value in sorted(facts.items()):
        lines.append("FACT %s %s" % (name, json.dumps(value, sort_keys=True)))
    if screenshot:
        shot = browser.send("Page.captureScreenshot", {"format": "png"}, session)
        with open(screenshot, "wb") as out:
            out.write(base64.b64decode(shot["data"]))
    return lines


def compose(browser, left, right, out):
    def data(path, caption):
        with open(path, "rb") as f:
            encoded = base64.b64encode(f.read()).decode()
        return ("<figure><figcaption>%s</figcaption><img src=\"data:image/png;base64,%s\">"
                "</figure>" % (caption, encoded))
    page = ("<!DOCTYPE html><html><body style=\"margin:0;background:#777;display:flex;"
            "gap:16px;padding:16px;font:bold 18px sans-serif;color:#fff\">"
            "<style>figure{margin:0}img{display:block;border:1px solid #333}"
            "figcaption{margin-bottom:8px}</style>" + data(left, "Online (served by the site)")
            + data(right, "Offline (the copy, opened from its files)") + "</body></html>")
    session = browser.open_page(2 * 1000 + 3 * 16 + 4, 760 + 16 * 2 + 32)
    browser.send("Page.enable", {}, session)
    frame = browser.send("Page.getFrameTree", {}, session)["frameTree"]["frame"]["id"]
    browser.send("Page.setDocumentContent", {"frameId": frame, "html": page}, session)
    time.sleep(0.5)
    shot = browser.send("Page.captureScreenshot", {"format": "png"}, session)
    with open(out, "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chromium", default=shutil.which("chromium"))
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--screenshot")
    parser.add_argument("--compose", nargs=3, metavar=("LEFT", "RIGHT", "OUT"))
    parser.add_argument("url", nargs="?")
    args = parser.parse_args()
    if not args.chromium:
        print("no chromium on PATH", file=sys.stderr)
        return 2
    browser = Browser(args.chromium, time.monotonic() + args.timeout)
    try:
        if args.compose:
            compose(browser, *args.compose)
        else:
            for line in report(browser, args.url, args.screenshot):
                print(line)
    finally:
        browser.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
