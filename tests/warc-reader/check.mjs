// Reads a WARC archive and its CDXJ index with the independent reader and checks them.
// node check.mjs ARCHIVE.warc.gz INDEX.cdxj [--fetched URL]... [--status URL=CODE]...
//                [--revisit URL]... [--payload URL=sha1:BASE32]...
// --payload: the body the server sent for URL has that digest, and so has a record's payload.
// Prints what it found and exits 1 at the first kind of fault, with every fault listed.
import { WARCParser } from "warcio";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const [warcPath, cdxjPath, ...rest] = process.argv.slice(2);
const fetched = [], statuses = new Map(), revisits = [], payloads = new Map();
for (let i = 0; i < rest.length; i += 2) {
  if (rest[i] === "--fetched") fetched.push(rest[i + 1]);
  else if (rest[i] === "--revisit") revisits.push(rest[i + 1]);
  else if (rest[i] === "--payload") {
    const at = rest[i + 1].lastIndexOf("=sha1:");
    payloads.set(rest[i + 1].slice(0, at), rest[i + 1].slice(at + 1));
  } else if (rest[i] === "--status") {
    const at = rest[i + 1].lastIndexOf("=");
    statuses.set(rest[i + 1].slice(0, at), Number(rest[i + 1].slice(at + 1)));
  } else throw new Error("unknown argument " + rest[i]);
}

const faults = [];
const fault = (text) => faults.push(text);

function base32(bytes) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  let out = "", buffer = 0, bits = 0;
  for (const b of bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      out += alphabet[(buffer >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += alphabet[(buffer << (5 - bits)) & 31];
  while (out.length % 8) out += "=";
  return out;
}

// The data of a chunked body, framing and trailers taken off.
function dechunk(raw) {
  const parts = [];
  let at = 0;
  for (;;) {
    const lineEnd = raw.indexOf("\r\n", at);
    if (lineEnd < 0) throw new Error("chunk size line without its end");
    const size = parseInt(raw.subarray(at, lineEnd).toString("latin1").split(";")[0], 16);
    if (Number.isNaN(size)) throw new Error("bad chunk size");
    at = lineEnd + 2;
    if (size === 0) break;
    parts.push(raw.subarray(at, at + size));
    at += size + 2;
  }
  return Buffer.concat(parts);
}

function sha1Label(bytes) {
  return "sha1:" + base32(createHash("sha1").update(bytes).digest());
}

const responses = new Map(); // url -> [{status, digestOk}]
const revisitSeen = new Map();
const recordIds = new Map();
let count = 0;
for await (const record of WARCParser.iterRecords(fs.createReadStream(warcPath))) {
  ++count;
  const type = record.warcType, url = record.warcTargetURI;
  recordIds.set(record.warcHeader("WARC-Record-ID"), { type, url });
  if (type === "response") {
    const status = record.httpHeaders.statusCode;
    const raw = Buffer.from(await record.readFully(false));
    const chunked = /chunked/i.test(record.httpHeaders.headers.get("transfer-encoding") || "");
    let payload = raw;
    try {
      if (chunked) payload = dechunk(raw);
    } catch (e) {
      fault(`${url}: ${e.message}`);
    }
    const digest = record.warcHeader("WARC-Payload-Digest");
    const digestOk = digest === sha1Label(payload);
    if (!digestOk && !record.warcHeader("WARC-Truncated"))
      fault(`${url}: payload digest ${digest}, the payload gives ${sha1Label(payload)}`);
    if (!responses.has(url)) responses.set(url, []);
    responses.get(url).push({ status, digestOk, chunked, payload: sha1Label(payload) });
  } else if (type === "revisit") {
    revisitSeen.set(url, {
      status: record.httpHeaders.statusCode,
      profile: record.warcHeader("WARC-Profile"),
    });
  }
}

for (const url of fetched) {
  const list = responses.get(url) || [];
  if (!list.some((r) => r.digestOk && r.status !== 304))
    fault(`${url}: no response record whose payload digest matches its body`);
}
for (const [url, label] of payloads) {
  const list = responses.get(url) || [];
  if (!list.some((r) => r.payload === label))
    fault(`${url}: no response whose payload is the body the server sent (${label})`);
}
for (const [url, status] of statuses) {
  const list = responses.get(url) || [];
  if (!list.some((r) => r.status === status)) fault(`${url}: no response with status ${status}`);
}
for (const url of revisits) {
  const seen = revisitSeen.get(url);
  if (!seen) fault(`${url}: no revisit record`);
  else if (seen.status !== 304 || !/server-not-modified$/.test(seen.profile || ""))
    fault(`${url}: revisit record of status ${seen.status}, profile ${seen.profile}`);
}

// The reader's own index commands.
const cli = path.join(here, "node_modules", "warcio", "dist", "cli.js");
let theirs = [];
try {
  execFileSync(process.execPath, [cli, "index", warcPath], { stdio: "pipe" });
  theirs = execFileSync(process.execPath, [cli, "cdx-index", warcPath], { stdio: "pipe" })
    .toString()
    .split("\n")
    .filter((l) => l.trim());
} catch (e) {
  fault(`the index commands failed: ${e.message}`);
}
const theirByOffset = new Map();
for (const line of theirs) {
  const [key, timestamp] = line.split(" ", 2);
  const json = JSON.parse(line.slice(line.indexOf("{")));
  theirByOffset.set(json.offset, { key, timestamp, json });
}

// Our index: every line agrees with theirs, and its offset and length cut out its record.
const file = fs.readFileSync(warcPath);
const ours = fs.readFileSync(cdxjPath, "utf8").split("\n").filter((l) => l.trim());
for (const line of ours) {
  const [key, timestamp] = line.split(" ", 2);
  const json = JSON.parse(line.slice(line.indexOf("{")));
  const other = theirByOffset.get(json.offset);
  if (!other) {
    fault(`index line at ${json.offset} has no record of theirs there`);
  } else {
    for (const name of ["url", "status", "length", "digest", "mime"])
      if (other.json[name] !== undefined && String(other.json[name]) !== String(json[name]))
        fault(`${json.url}: ${name} ${json[name]} against their ${other.json[name]}`);
    if (other.key !== key) fault(`${json.url}: key ${key} against their ${other.key}`);
    if (other.timestamp !== timestamp)
      fault(`${json.url}: time ${timestamp} against their ${other.timestamp}`);
  }
  const start = Number(json.offset), length = Number(json.length);
  try {
    const text = zlib.gunzipSync(file.subarray(start, start + length)).toString("latin1");
    if (!text.startsWith("WARC/1.1\r\n") || !text.includes(`\r\nWARC-Target-URI: ${json.url}\r\n`))
      fault(`${json.url}: the record at ${start} is another one`);
  } catch (e) {
    fault(`${json.url}: no whole gzip member at ${start}+${length}: ${e.message}`);
  }
}
if (ours.length === 0) fault("our index is empty");

console.log(
  JSON.stringify({
    records: count,
    responses: [...responses.keys()].length,
    revisits: [...revisitSeen.keys()].length,
    indexLines: ours.length,
    theirIndexLines: theirs.length,
    chunked: [...responses.values()].flat().filter((r) => r.chunked).length,
    faults,
  }, null, 1));
process.exit(faults.length ? 1 : 0);
