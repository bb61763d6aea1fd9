#!/usr/bin/env node
// Page-level fuzzing of the real window: random and mutated calls through
// window.quillvane.invoke, and raw messages posted straight to the bridge's
// handler (with and without this launch's key, which a page can learn), many
// in flight at once. Reports sent / settled / crashed / hung and exits 1 when
// any call did not settle exactly once or the program died.
//
//   scripts/headless-env node bench/page-fuzz.mjs --app build/quillvane \
//       [--calls 3000] [--seed 1] [--inflight 50] [--max-string 65536] [--hang-ms 15000]
//
// Calls that open something outside the window (dialogs waiting for a person,
// the system browser, shell open, sign-in) are left out: they would wait for
// a person, not hang. Raw messages carry only values WebKit can deliver (see
// cloneOnly below).
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, readFileSync, readlinkSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { Driver, freePort, start, stopAll, until } from '../ui/e2e/webdriver.mjs'

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
)
const here = path.dirname(fileURLToPath(import.meta.url))
const app = path.resolve(args.app ?? path.join(here, '..', 'build', 'quillvane'))
const calls = Number(args.calls ?? 3000)
const seed = Number(args.seed ?? 1)
const inflight = Number(args.inflight ?? 50)
const maxString = Number(args['max-string'] ?? 65536)
const hangMs = Number(args['hang-ms'] ?? 15000)
const batch = 250

if (!process.env.QV_HEADLESS_ROOT) {
  console.error('Run this inside scripts/headless-env: the program writes to its own data folders.')
  process.exit(2)
}

function programPids() {
  const out = []
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === app && !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ')) out.push(pid)
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return out
}

// Runs in the page: one batch of calls, at most `inflight` unsettled at once.
// Everything it needs is inside, seeded, so a run can be repeated.
const BATCH = `
const [from, count, seed, inflight, maxString, hangMs, key] = arguments[0];
const done = arguments[arguments.length - 1];
let s = (seed * 2654435761 + from * 40503) >>> 0 || 1;
const rnd = () => { s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0; return s / 4294967296; };
const pick = (a) => a[Math.floor(rnd() * a.length)];
const COMMANDS = ['add_file','create_knowledge_item','create_project','delete_file','delete_knowledge_item','delete_project',
  'delete_user_api_key','get_api_key_info','get_file','get_knowledge_item','get_knowledge_item_with_file','get_knowledge_items',
  'get_knowledge_items_by_embedding_status','get_knowledge_items_count','get_project','get_projects','get_system_prompts',
  'store_user_api_key','toggle_knowledge_item_as_favourite','update_knowledge_item','update_project','exchange_code_for_tokens',
  'refresh_access_token','get_user_info','logout'];
const FACILITIES = ['plugin:app|name','plugin:app|version','plugin:app|identifier','plugin:app|host_version','plugin:app|bundle_type',
  'plugin:event|listen','plugin:event|unlisten','plugin:resources|close','plugin:credentials|get','plugin:credentials|set',
  'plugin:credentials|delete','plugin:fs|read_text_file','plugin:fs|write_text_file','plugin:fs|exists','plugin:fs|mkdir',
  'plugin:store|load','plugin:store|get_store','plugin:store|get','plugin:store|set','plugin:store|delete','plugin:store|has',
  'plugin:store|keys','plugin:store|values','plugin:store|entries','plugin:store|length','plugin:store|clear','plugin:store|reset',
  'plugin:store|reload','plugin:store|save','plugin:window|close','plugin:path|resolve'];
const KEYS = ['userId','id','limit','offset','filters','request','fileId','path','contents','options','rid','key','value','config',
  'accessToken','code','provider','clientType','event','eventId','account','secret','__proto__','constructor','toString','prototype'];
const WEIRD = ['', '\\u0000', 'a\\u0000b', '\\ud800', '\\udfff\\ud800', '../../../etc/passwd', '/dev/zero', '/proc/self/mem',
  '%s%n', '\\u2028\\u2029\\u0085', 'Ω≈ç√', '-0', '1e309', 'null', '{"a":1}', 'codeSnippet', 'note', 'Ollama', 'OpenAI'];
const OK_TEXT = ['u1', 'user-1', 'auth0|1', '0190c5a0-0000-7000-8000-000000000000', 'notes.json', 'note.md'];
function str() {
  const r = rnd();
  if (r < 0.3) return pick(WEIRD);
  if (r < 0.6) return pick(OK_TEXT);
  if (r < 0.97) return rnd().toString(36).slice(2, 2 + Math.floor(rnd() * 12));
  return 'x'.repeat(Math.floor(rnd() * maxString));
}
function num() {
  return pick([0, -1, 1, 20, -0, 0.5, 2 ** 31, 2 ** 32, 2 ** 53, 2 ** 63, 2 ** 64, -(2 ** 63), 1e308, NaN, Infinity, -Infinity, 9223372036854775807]);
}
// WebKit drops a raw message it cannot clone (a function or symbol inside)
// without ever settling the page's promise; nothing reaches the program, so
// raw messages carry only what WebKit can deliver.
let cloneOnly = false;
function nested(depth) {
  let v = 1;
  for (let i = 0; i < depth; i++) v = rnd() < 0.5 ? [v] : { a: v };
  return v;
}
function value(depth) {
  const r = rnd();
  if (depth > 4 || r < 0.3) return str();
  if (r < 0.45) return num();
  if (r < 0.5) return pick([true, false, null, undefined]);
  if (r < 0.53) return nested(Math.floor(rnd() * 300));
  if (r < 0.56) return pick([new Date(0), new Map([[1, 2]]), new Uint8Array(3), [, , 1], Object.create(null)]
    .concat(cloneOnly ? [] : [() => 1, Symbol('s'), 10n]));
  if (r < 0.75) return Array.from({ length: Math.floor(rnd() * 5) }, () => value(depth + 1));
  return obj(depth + 1);
}
function obj(depth) {
  const o = {};
  const n = Math.floor(rnd() * 5);
  for (let i = 0; i < n; i++) {
    const k = pick(KEYS);
    if (k === '__proto__') Object.defineProperty(o, k, { value: value(depth), enumerable: true });
    else o[k] = value(depth);
  }
  return o;
}
// Well-formed calls to mutate: each reaches a handler's real work.
function template() {
  const item = { userId: 'u1', projectId: null, knowledgeItemType: pick(['codeSnippet','note','link','documentation']),
    title: str(), description: str(), content: { code: str(), language: 'rust', url: 'https://example.com' },
    metadata: { tags: [str(), str()] }, fileId: null };
  return pick([
    ['get_projects', { userId: 'u1', limit: 20, offset: 0 }],
    ['create_project', { request: { userId: 'u1', name: str(), description: str(), tags: [str()] } }],
    ['get_knowledge_items', { userId: 'u1', limit: 20, offset: 0, filters: { knowledgeItemType: 'note', tags: [str()] } }],
    ['create_knowledge_item', { request: item }],
    ['get_knowledge_items_count', { userId: 'u1' }],
    ['get_knowledge_item', { id: str(), userId: 'u1' }],
    ['store_user_api_key', { request: { clientType: 'OpenAI', apiKey: str(), completionModel: str() } }],
    ['delete_user_api_key', { clientType: str(), completionModel: str() }],
    ['add_file', { request: { path: pick(['/etc/hostname', '/dev/null', '/proc/self/status', str()]), fileType: 'document' } }],
    ['plugin:store|load', { path: pick(['fuzz.json', 'auth.json', str()]) }],
    ['plugin:store|set', { rid: Math.floor(rnd() * 4), key: str(), value: value(0) }],
    ['plugin:store|values', { rid: Math.floor(rnd() * 4) }],
    ['plugin:store|entries', { rid: Math.floor(rnd() * 4) }],
    ['plugin:store|save', { rid: Math.floor(rnd() * 4) }],
    ['plugin:fs|write_text_file', { path: pick(['fuzz.txt', str()]), contents: str(), options: { baseDir: 'AppData' } }],
    ['plugin:fs|read_text_file', { path: pick(['fuzz.txt', 'pipe', str()]), options: { baseDir: pick(['AppData', 'AppLog', str()]) } }],
    ['plugin:fs|mkdir', { path: str(), options: { baseDir: 'AppData', recursive: value(3) } }],
    ['plugin:credentials|set', { account: str(), secret: str() }],
  ]);
}
function mutate(v, depth = 0) {
  if (depth > 3 || v === null || typeof v !== 'object') return rnd() < 0.5 ? value(2) : v;
  const out = Array.isArray(v) ? [...v] : { ...v };
  const keys = Object.keys(out);
  if (keys.length && rnd() < 0.7) { const k = pick(keys); out[k] = mutate(out[k], depth + 1); }
  if (rnd() < 0.2 && keys.length) delete out[pick(keys)];
  if (rnd() < 0.2) out[pick(KEYS)] = value(2);
  return out;
}
const post = window.webkit.messageHandlers.quillvane.postMessage.bind(window.webkit.messageHandlers.quillvane);
function raw() {
  const r = rnd();
  if (r < 0.15) { cloneOnly = true; const v = value(0); cloneOnly = false; label = 'raw value ' + Object.prototype.toString.call(v) + ' ' + String(typeof v === 'symbol' ? 'sym' : v).slice(0, 30); return post(v); }
  if (r < 0.3) return post(JSON.stringify({ name: pick(COMMANDS), args: obj(0) }));
  const d0 = 1000 + Math.floor(rnd() * 100000);
  if (r < 0.45) return post('{"key":"' + key + '","name":"plugin:store|set","args":{"rid":1,"key":"d","value":' +
    '['.repeat(d0) + ']'.repeat(d0) + '}}');
  if (r < 0.6) { const d = 1000 + Math.floor(rnd() * 100000);
    return post('{"key":"' + key + '","name":"get_projects","args":' + '{"a":'.repeat(d) + '1' + '}'.repeat(d) + '}'); }
  if (r < 0.7) return post(JSON.stringify({ key, name: pick(COMMANDS.concat(FACILITIES)), args: mutate(template()[1]) }).slice(0, Math.floor(rnd() * 200)));
  return post(JSON.stringify({ key, name: rnd() < 0.5 ? pick(COMMANDS.concat(FACILITIES)) : str(), args: rnd() < 0.9 ? obj(0) : value(0) }));
}
let label = '';
function one() {
  const r = rnd();
  if (r < 0.2) { label = 'raw text'; return raw(); }
  if (r < 0.55) { const [name, a] = template(); label = name; return window.quillvane.invoke(name, mutate(a)); }
  if (r < 0.9) { label = pick(COMMANDS.concat(FACILITIES)); return window.quillvane.invoke(label, rnd() < 0.9 ? obj(0) : value(0)); }
  label = rnd() < 0.5 ? str().slice(0, 40) : pick(COMMANDS);
  return window.quillvane.invoke(label, obj(0));
}
const hungNames = {};
let sent = 0, settled = 0, twice = 0, hung = 0, resolved = 0, rejected = 0, running = 0, next = 0;
const start = performance.now();
function launch() {
  while (running < inflight && next < count) {
    next++; running++; sent++;
    let count_ = 0;
    let timer;
    const settle = (ok) => {
      count_++;
      if (count_ > 1) { twice++; return; }
      clearTimeout(timer); settled++; ok ? resolved++ : rejected++; finish();
    };
    let p;
    try { p = one(); } catch (e) { p = Promise.reject(e); }
    const name = label;
    timer = setTimeout(() => { if (count_ === 0) { hung++; hungNames[name] = (hungNames[name] || 0) + 1; finish(); } }, hangMs);
    Promise.resolve(p).then(() => settle(true), () => settle(false));
  }
}
function finish() {
  running--;
  if (next < count) launch();
  else if (running === 0) done({ sent, settled, resolved, rejected, twice, hung, hungNames, ms: performance.now() - start });
}
launch();
`

let driver
const totals = { sent: 0, settled: 0, resolved: 0, rejected: 0, twice: 0, hung: 0, crashed: 0, ms: 0, hungNames: {} }
try {
  // A FIFO among the program's files: reading it must be refused, not wait.
  const data = path.join(process.env.XDG_DATA_HOME, 'com.quillvane.app')
  mkdirSync(data, { recursive: true })
  execFileSync('mkfifo', [path.join(data, 'pipe')])
  // The driver is started here so that both its pipes are drained: the
  // program's log goes to the driver's standard output, and a full pipe
  // stops every thread of the program that logs.
  const port = await freePort()
  const driverProcess = start('WebKitWebDriver', [`--port=${port}`])
  driverProcess.stdout.on('data', () => undefined)
  driverProcess.stderr.on('data', () => undefined)
  driver = new Driver(port, app)
  await until('WebKitWebDriver', () => driver.call('GET', '/status').then((v) => v.ready !== undefined))
  await driver.newSession()
  await driver.call('POST', `${driver.session}/timeouts`, { script: 600000 })
  await until('the page bridge', () => driver.run('return typeof window.quillvane?.invoke === "function"'))
  // A page can learn the per-launch key: the shim stringifies its message
  // with the page's JSON, which consults Object.prototype.toJSON.
  const key = await driver.call('POST', `${driver.session}/execute/async`, {
    script: `const done = arguments[0]; let key = null;
      Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, value: function () {
        if (typeof this.key === 'string' && 'name' in this) key = this.key; return this; } });
      window.quillvane.invoke('plugin:app|version').finally(() => { delete Object.prototype.toJSON; done(key); });`,
    args: [],
  })
  if (!key) throw new Error('could not learn the bridge key')
  for (let from = 0; from < calls; from += batch) {
    const count = Math.min(batch, calls - from)
    let r
    try {
      r = await driver.call('POST', `${driver.session}/execute/async`, {
        script: BATCH,
        args: [[from, count, seed, inflight, maxString, hangMs, key]],
      })
    } catch (error) {
      if (programPids().length === 0) {
        totals.sent += count
        totals.crashed = 1
        break
      }
      throw error
    }
    for (const k of ['sent', 'settled', 'resolved', 'rejected', 'twice', 'hung', 'ms']) totals[k] += r[k]
    for (const [name, n] of Object.entries(r.hungNames)) totals.hungNames[name] = (totals.hungNames[name] ?? 0) + n
    if (programPids().length === 0) {
      totals.crashed = 1
      break
    }
  }
  if (!totals.crashed) {
    const version = await driver.call('POST', `${driver.session}/execute/async`, {
      script: 'const done = arguments[0]; window.quillvane.invoke("plugin:app|version").then(done, (e) => done("rejected: " + e))',
      args: [],
    })
    if (typeof version !== 'string' || version.startsWith('rejected')) totals.crashed = 1
  }
} catch (error) {
  console.error(`page fuzz: ${error.message}`)
  if (programPids().length === 0) totals.crashed = 1
  else process.exitCode = 1
} finally {
  try {
    if (driver?.session && !totals.crashed) await driver.endSession()
  } catch {
    // the program may be gone
  }
  stopAll()
}
const rate = totals.ms > 0 ? Math.round((totals.settled / totals.ms) * 1000) : 0
console.log(
  `sent ${totals.sent}, settled ${totals.settled} (resolved ${totals.resolved}, rejected ${totals.rejected}), ` +
    `settled twice ${totals.twice}, crashed ${totals.crashed}, hung ${totals.hung}; ${rate} calls/s in the page (seed ${seed})`,
)
if (totals.hung) console.log(`hung calls by name: ${JSON.stringify(totals.hungNames)}`)
if (totals.crashed || totals.hung || totals.twice || totals.settled !== totals.sent || totals.sent !== calls) process.exitCode = 1
