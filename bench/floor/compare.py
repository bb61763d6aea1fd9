#!/usr/bin/env python3
"""Runs the bare floor host and our program alternately (A B A B ..., one
discarded warm-up pair first), both launched the same way by this script with
the timing library preloaded, and prints the table of figures with ratios.

Run by bench/floor.sh inside a private headless session; not on its own.

Each run: a monotonic timestamp just before the launch; the page reports its
entry script done (DOMContentLoaded) and its first screen painted; 10 s after
the paint the resident memory of every process of the program is summed; then
the page times sequential round trips (a trivial call, a page of 20 items
parsed in the page) and the program is stopped.
"""
import argparse
import fcntl
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

IDLE_S = 10.0

# The page side, the same for both programs; PROFILE is filled in per program.
PAGE_SCRIPT = r"""
(function () {
  "use strict";
  if (window.top !== window) return;
  var P = @PROFILE@;
  var bench = window.webkit.messageHandlers.qvbench;
  var mark = function (m) { bench.postMessage(m); };
  document.addEventListener("DOMContentLoaded", function () { mark("mark dcl"); }, { once: true });

  function find(sel, text) {
    var els = document.querySelectorAll(sel || P.selector);
    text = sel ? text : P.text;
    for (var i = 0; i < els.length; i++) if (!text || els[i].textContent === text) return els[i];
    return null;
  }
  function present(sel, text) {
    return new Promise(function (resolve) {
      if (find(sel, text)) return resolve();
      var mo = new MutationObserver(function () { if (find(sel, text)) { mo.disconnect(); resolve(); } });
      mo.observe(document, { subtree: true, childList: true, characterData: true });
    });
  }
  var frame = function () { return new Promise(function (r) { requestAnimationFrame(function () { r(); }); }); };
  var later = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
  async function laidOut() {
    for (;;) {
      var e = find();
      if (e && e.getBoundingClientRect().height > 0) return;
      await frame();
    }
  }
  async function series(name, warm, n, call) {
    for (var i = 0; i < warm; i++) await call(i);
    mark("begin " + name);
    for (var j = 0; j < n; j++) await call(j);
    mark("end " + name);
  }

  var floorIpc = function (m) { return window.webkit.messageHandlers.ipc.postMessage(m); };
  var calls = {
    floor: {
      trivial: function () { return floorIpc({ cmd: "ping" }); },
      big: async function () {
        var o = JSON.parse(await floorIpc({ cmd: "bigs" }));
        if (o.items.length !== 20) throw new Error("floor answered " + o.items.length + " items");
        return o;
      },
      prepare: async function () {},
    },
    program: {
      trivial: function () { return window.quillvane.invoke("plugin:app|version"); },
      big: async function () {
        var items = await window.quillvane.invoke("get_knowledge_items",
          { userId: P.userId, limit: 20, offset: 0, filters: {} });
        if (items.length !== 20) throw new Error("the program answered " + items.length + " items");
        return items;
      },
      prepare: async function () {
        var have = await window.quillvane.invoke("get_knowledge_items",
          { userId: P.userId, limit: 20, offset: 0, filters: {} });
        for (var i = have.length; i < 20; i++) {
          await window.quillvane.invoke("create_knowledge_item", { request: {
            userId: P.userId, knowledgeItemType: "note", title: "Benchmark note " + i,
            description: "A note of about a kilobyte, as a page of the library holds them",
            tags: ["bench", "floor"], content: ("Lorem ipsum dolor sit amet, consectetur adipiscing elit. " + i + " ").repeat(16),
          } });
        }
      },
    },
  };

  // The page's first content: the floor's body, our interface's first commit.
  (async function () {
    await present(P.kind === "floor" ? "h1" : "#root > *", "");
    mark("mark first-content");
  })();

  (async function () {
    await present();
    mark("mark screen-in-dom");
    await laidOut();
    await document.fonts.ready;
    await frame();
    await later(0);
    mark("mark paint");
    if (P.signIn) return;
    await later(P.idleMs + 1500);
    var c = calls[P.kind];
    await c.prepare();
    var answer = await c.big();
    mark("size big " + JSON.stringify(answer).length);
    if (P.series) {
      await series("trivial", 200, P.trivialCalls, c.trivial);
      await series("big", 50, P.bigCalls, c.big);
    }
    mark("mark done");
  })().catch(function (e) { mark("error " + String(e && e.message || e)); });

  if (P.signIn) {
    // The first signed-in run: press "Sign in" once the sign-in screen is up.
    (async function () {
      await present("[data-slot=card-title]", "Welcome Back");
      await later(300);
      var b = document.querySelector("button[data-slot=button]");
      if (b) b.click();
    })();
  }
})();
"""


def now_ns():
    return time.monotonic_ns()


def descendants(root):
    parent = {}
    comm = {}
    for d in os.listdir('/proc'):
        if not d.isdigit():
            continue
        try:
            with open(f'/proc/{d}/stat') as f:
                s = f.read()
        except OSError:
            continue
        l, r = s.find('('), s.rfind(')')
        comm[int(d)] = s[l + 1:r]
        parent[int(d)] = int(s[r + 2:].split()[1])
    out = []
    for pid in comm:
        q, k = pid, 0
        while q > 1 and k < 64:
            if q == root:
                out.append(pid)
                break
            q = parent.get(q, 0)
            k += 1
    return [(p, comm[p]) for p in out]


def rss_kb(pid):
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def memory(root):
    parts = {'ui': 0, 'web': 0, 'network': 0, 'helpers': 0}
    for pid, c in descendants(root):
        kind = 'web' if c.startswith('WebKitWebProc') else 'network' if c.startswith('WebKitNetwork') else \
            'ui' if pid == root else 'helpers'
        parts[kind] += rss_kb(pid)
    parts['total'] = sum(parts.values())
    return {k: v / 1024 for k, v in parts.items()}


def lock_free(path):
    try:
        fd = os.open(path, os.O_RDWR)
    except OSError:
        return True
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except OSError:
        return False
    finally:
        os.close(fd)


class Run:
    def __init__(self, kind, argv, cwd, env, profile, shim, work, series, timeout):
        self.kind, self.argv, self.cwd, self.profile = kind, argv, cwd, profile
        self.env, self.shim, self.work, self.series, self.timeout = env, shim, work, series, timeout

    def go(self):
        marks_path = os.path.join(self.work, f'marks-{self.kind}-{now_ns()}.txt')
        script_path = os.path.join(self.work, f'page-{self.kind}.js')
        with open(script_path, 'w') as f:
            f.write(PAGE_SCRIPT.replace('@PROFILE@', json.dumps(self.profile)))
        env = dict(self.env, LD_PRELOAD=self.shim, QVB_OUT=marks_path, QVB_SCRIPT=script_path)
        log = open(os.path.join(self.work, f'output-{self.kind}.txt'), 'ab')
        t0 = now_ns()
        proc = subprocess.Popen(self.argv, cwd=self.cwd, env=env, stdout=log, stderr=log, start_new_session=True)
        result = {}
        try:
            result = self.watch(proc, marks_path, t0)
        finally:
            self.stop(proc)
            log.close()
        return result

    def watch(self, proc, marks_path, t0):
        r = {}
        deadline = time.monotonic() + self.timeout
        pos = 0
        paint_at = None
        want_done = self.series or self.profile.get('prepare')
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                raise RuntimeError(f'{self.kind} ended early with status {proc.returncode}')
            try:
                with open(marks_path) as f:
                    f.seek(pos)
                    chunk = f.read()
            except FileNotFoundError:
                chunk = ''
            if chunk and chunk.endswith('\n'):
                pos += len(chunk)
                for line in chunk.splitlines():
                    w = line.split()
                    if w[0] == 'mark':
                        t = int(w[2].split('=')[1])
                        r[w[1]] = (t - t0) / 1e6
                        if w[1] == 'paint':
                            paint_at = time.monotonic()
                    elif w[0] == 'series':
                        kv = dict(x.split('=') for x in w[2:])
                        r['series_' + w[1]] = {k: float(v) for k, v in kv.items()}
                    elif w[0] == 'file':
                        r.setdefault('files', []).append([w[1], round((int(w[2].split('=')[1]) - t0) / 1e6)])
                    elif w[0] == 'size':
                        r['bytes_' + w[1]] = int(w[2])
                    elif w[0] == 'error':
                        raise RuntimeError(f'{self.kind}: the page failed: {line}')
            if paint_at is not None and 'memory' not in r and time.monotonic() >= paint_at + IDLE_S:
                r['memory'] = memory(proc.pid)
                if not want_done:
                    return r
            if 'done' in r and 'memory' in r:
                return r
            time.sleep(0.005)
        raise RuntimeError(f'{self.kind}: no result within {self.timeout} s (marks so far: {r})')

    def stop(self, proc):
        for sig, wait in ((signal.SIGTERM, 3), (signal.SIGKILL, 5)):
            if proc.poll() is not None:
                break
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                break
            try:
                proc.wait(wait)
            except subprocess.TimeoutExpired:
                pass
        lock = os.path.join(os.environ.get('XDG_RUNTIME_DIR', '/tmp'), 'com.quillvane.app.lock')
        for _ in range(200):
            if lock_free(lock):
                break
            time.sleep(0.025)
        time.sleep(1.0)  # as the floor's driver leaves between starts


def median(v):
    return statistics.median(v) if v else float('nan')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--floor', required=True, help='the built floor host')
    ap.add_argument('--app', required=True)
    ap.add_argument('--shim', required=True)
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--trivial-calls', type=int, default=2000)
    ap.add_argument('--big-calls', type=int, default=500)
    ap.add_argument('--idp', help='qv_dev_idp: also measure the signed-in layout')
    ap.add_argument('--work', default=None)
    a = ap.parse_args()
    work = a.work or tempfile.mkdtemp(prefix='qv-floor-')
    env = dict(os.environ)

    common = {'idleMs': IDLE_S * 1000, 'series': True, 'trivialCalls': a.trivial_calls, 'bigCalls': a.big_calls}
    floor = lambda: Run('floor', [a.floor, 'idle'], os.path.dirname(a.floor), env,
                        dict(common, kind='floor', selector='h1', text='floor'), a.shim, work, True, 120)
    ours = lambda: Run('program', [a.app], work, env,
                       dict(common, kind='program', selector='[data-slot=card-title]', text='Welcome Back',
                            userId='bench-user', prepare=True), a.shim, work, True, 180)

    results = {'floor': [], 'program': []}
    for i in range(a.runs + 1):
        for make in (floor, ours):
            run = make()
            r = run.go()
            tag = 'warm-up' if i == 0 else f'run {i}'
            print(f'# {tag} {run.kind}: ' + json.dumps(r), file=sys.stderr, flush=True)
            if i > 0:
                results[run.kind].append(r)

    signed = {'floor': [], 'program': []}
    if a.idp:
        try:
            signed = signed_in_memory(a, env, work, floor)
        except RuntimeError as e:
            # Another identity provider on the same port (a test elsewhere on
            # the machine) answers for ours: the signed-in rows are left out.
            print(f'# signed-in layout not measured: {e}', file=sys.stderr, flush=True)

    table(results, signed, a)


def signed_in_memory(a, env, work, floor):
    """The signed-in layout: a local identity provider, a stand-in browser that
    follows the sign-in redirect, one sign-in (warm-up), then starts that
    restore the session."""
    idp_dir = tempfile.mkdtemp(prefix='qv-floor-idp-')
    idp = subprocess.Popen([a.idp, '--port', '8443', '--dir', idp_dir, '--auto-approve'], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    ca = None
    for line in idp.stdout:
        if line.startswith('QUILLVANE_EXTRA_CA_FILE='):
            ca = line.strip().split('=', 1)[1]
            break
    if not ca:
        raise RuntimeError('the identity provider did not start')
    install_fake_browser(ca, work)
    env = dict(env, QUILLVANE_EXTRA_CA_FILE=ca)
    user = 'auth0|quillvane-dev-user'
    layout = dict(kind='program', selector="[aria-label^='User menu for ']", text='', userId=user, idleMs=IDLE_S * 1000,
                  series=False, prepare=True)
    out = {'floor': [], 'program': []}
    try:
        first = Run('program-signin', [a.app], work, env, dict(layout, signIn=True, prepare=False), a.shim, work,
                    False, 120)
        print('# sign-in run: ' + json.dumps(first.go()), file=sys.stderr, flush=True)
        # Give the signed-in user a full page of items, then measure starts
        # that restore the session straight into the layout.
        prep = Run('program-items', [a.app], work, env, dict(layout, idleMs=0), a.shim, work, False, 120)
        print('# items run: ' + json.dumps(prep.go()), file=sys.stderr, flush=True)
        for i in range(a.runs):
            for make in (floor, lambda: Run('program-layout', [a.app], work, env, layout, a.shim, work, False, 120)):
                run = make()
                run.series = False
                run.profile = dict(run.profile, series=False, prepare=False) if run.kind == 'floor' else run.profile
                if run.kind == 'program-layout':
                    run.profile = dict(run.profile, prepare=False)
                r = run.go()
                print(f'# signed-in run {i + 1} {run.kind}: ' + json.dumps(r), file=sys.stderr, flush=True)
                out['floor' if run.kind == 'floor' else 'program'].append(r)
    finally:
        idp.terminate()
        idp.wait()
    return out


def install_fake_browser(ca, work):
    root = os.environ['QV_HEADLESS_ROOT']
    binp = os.path.join(root, 'fake-browser')
    logp = binp + '.log'
    with open(binp, 'w') as f:
        f.write('\n'.join([
            '#!/bin/sh',
            f"final=$(curl -sS -L --max-redirs 3 --max-time 20 --cacert '{ca}' -o /dev/null -w '%{{url_effective}}' \"$1\" 2>>'{logp}')",
            'origin=$(printf %s "$final" | sed -E "s#^(https?://[^/]+).*#\\1#")',
            f"exec curl -sS --max-time 20 -o /dev/null -H \"Full-Url: $final\" \"$origin/cb\" >>'{logp}' 2>&1",
            '']))
    os.chmod(binp, 0o755)
    apps = os.path.join(os.environ['XDG_DATA_HOME'], 'applications')
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, 'qv-fake-browser.desktop'), 'w') as f:
        f.write(f'[Desktop Entry]\nType=Application\nName=Fake browser\nExec={binp} %u\n'
                'MimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n')
    os.makedirs(os.environ['XDG_CONFIG_HOME'], exist_ok=True)
    with open(os.path.join(os.environ['XDG_CONFIG_HOME'], 'mimeapps.list'), 'w') as f:
        f.write('[Default Applications]\nx-scheme-handler/https=qv-fake-browser.desktop\n'
                'x-scheme-handler/http=qv-fake-browser.desktop\n')


def table(results, signed, a):
    def col(runs, key, sub=None):
        v = []
        for r in runs:
            x = r.get(key)
            if sub and isinstance(x, dict):
                x = x.get(sub)
            if isinstance(x, (int, float)):
                v.append(x)
        return v

    rows = []

    def row(name, fv, pv, unit, fmt, goal=''):
        f, p = median(fv), median(pv)
        ratio = p / f if f else float('nan')
        rows.append((name, f'{fmt.format(f)} {unit}', f'{fmt.format(p)} {unit}', f'{ratio:.2f}', goal))

    F, P = results['floor'], results['program']
    for key, name in (('exec', 'program loaded'), ('load-uri', 'page load asked'), ('first-file', 'first file served')):
        row(f'cold start -> {name}', col(F, key), col(P, key), 'ms', '{:.0f}')
    row('cold start -> first command received', col(F, 'first-call'), col(P, 'first-call'), 'ms', '{:.0f}')
    row('cold start -> first answer sent', col(F, 'first-answer'), col(P, 'first-answer'), 'ms', '{:.0f}')
    row('cold start -> first script (DOMContentLoaded)', col(F, 'dcl'), col(P, 'dcl'), 'ms', '{:.0f}')
    row('cold start -> first content in the page', col(F, 'first-content'), col(P, 'first-content'), 'ms', '{:.0f}')
    row('cold start -> first screen in the page', col(F, 'screen-in-dom'), col(P, 'screen-in-dom'), 'ms', '{:.0f}')
    row('cold start -> first screen painted (floor page / sign-in)', col(F, 'paint'), col(P, 'paint'), 'ms',
        '{:.0f}', 'floor + 300 ms')
    for key, name, goal in (('trivial', 'trivial round trip', '<= 1.0'),
                            ('big', 'page of 20 items, parsed in the page', '<= 1.25')):
        row(f'{name}, median', col(F, 'series_' + key, 'med_us'), col(P, 'series_' + key, 'med_us'), 'us',
            '{:.0f}', goal)
        row(f'{name}, p99', col(F, 'series_' + key, 'p99_us'), col(P, 'series_' + key, 'p99_us'), 'us', '{:.0f}',
            '<= 1.0' if key == 'trivial' else '')
    for part in ('total', 'ui', 'web', 'network', 'helpers'):
        row(f'memory 10 s after the first screen, {part} (RSS)',
            [r['memory'][part] for r in F if 'memory' in r], [r['memory'][part] for r in P if 'memory' in r], 'MB',
            '{:.0f}', '<= 1.15' if part == 'total' else '')
    if signed['program']:
        for part in ('total', 'web'):
            row(f'memory 10 s after the signed-in layout, {part} (RSS)',
                [r['memory'][part] for r in signed['floor'] if 'memory' in r],
                [r['memory'][part] for r in signed['program'] if 'memory' in r], 'MB', '{:.0f}',
                '<= 1.15' if part == 'total' else '')

    fb, pb = median(col(F, 'bytes_big')), median(col(P, 'bytes_big'))
    print(f'Floor against program, {a.runs} runs each after one warm-up, alternating; '
          f'the 20-item answer is {pb / 1024:.1f} KiB (floor {fb / 1024:.1f} KiB) as JSON text.')
    print('| figure | floor | program | ratio | goal |')
    print('|---|---:|---:|---:|---|')
    for r in rows:
        print('| ' + ' | '.join(r) + ' |')
    if len(F) and 'paint' in F[0]:
        gap = median(col(P, 'paint')) - median(col(F, 'paint'))
        print(f'\nsign-in screen painted {gap:+.0f} ms after the floor\'s page (goal: at most +300 ms)')


if __name__ == '__main__':
    main()
