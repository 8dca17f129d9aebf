// Driver of the page-driven end-to-end tests. One test script = one driver:
// it starts a private Xvfb (and openbox when asked), the loopback test server
// and the shell (the test build, whose ERP address is the server), drives the
// window with xdotool / wmctrl, collects the checks the pages report plus its
// own, prints them as a table and exits with 1 when any failed. Everything it
// started is stopped on exit, also on a failure or a signal.
import { spawn, execFileSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { startServer } from './server.mjs'

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

const started = [] // {pid, group} of every process started here
let tmpDir = null

function stopAll() {
  for (const p of started.splice(0).reverse()) {
    try {
      process.kill(p.group ? -p.pid : p.pid, 'SIGKILL')
    } catch {
      // already gone
    }
  }
  if (tmpDir && !process.env.PELO_E2E_KEEP) fs.rmSync(tmpDir, { recursive: true, force: true })
}
process.on('exit', stopAll)
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    stopAll()
    process.exit(130)
  })
}

// Polls `probe` (sync or async) until it returns a truthy value.
export async function poll(probe, ms, what) {
  const end = Date.now() + ms
  for (;;) {
    const value = await probe()
    if (value) return value
    if (Date.now() > end) throw new Error(`${what}: not within ${ms} ms`)
    await sleep(50)
  }
}

function tool(cmd, args) {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 10000 }).trim()
  } catch (e) {
    return null
  }
}
export const xdotool = (...args) => tool('xdotool', args)
export const wmctrl = (...args) => tool('wmctrl', args)

export class E2E {
  constructor(name) {
    this.name = name
    this.results = []
    this.t0 = Date.now()
  }

  // --- checks ------------------------------------------------------------
  record(name, ok, detail) {
    this.results.push({ name, ok: !!ok, detail })
    const line = `${ok ? 'PASS' : 'FAIL'} ${name}${!ok && detail ? `: ${detail}` : ''}`
    console.log(line)
  }
  expect(name, condition, detail) {
    this.record(name, condition, detail)
    return !!condition
  }
  // Adds the table of checks a page reported.
  pageChecks(report, prefix = report.name) {
    const checks = report.checks || []
    if (checks.length === 0) this.record(`${prefix}: the page reported checks`, false, JSON.stringify(report).slice(0, 300))
    for (const c of checks) this.record(`${prefix}: ${c.name}`, c.ok, c.detail)
  }
  // Waits for a report; a missing one is a failed check (and null).
  async report(name, ms = 20000) {
    try {
      return await this.server.waitReport(name, ms * slow)
    } catch (e) {
      this.record(`report '${typeof name === 'function' ? 'matching' : name}' arrives`, false, e.message)
      return null
    }
  }

  // --- processes ---------------------------------------------------------
  async start({ scenario, wm = false, port = Number(process.env.PELO_E2E_PORT || 47391) } = {}) {
    tmpDir = fs.mkdtempSync(path.join(os.tmpdir(), `pelo-${this.name}-`))
    this.tmp = tmpDir
    this.dataHome = path.join(tmpDir, 'data')
    await this.startDisplay()
    if (wm) await this.startWm()
    this.server = await startServer({ port, scenario })
    this.erpUrl = this.server.erpUrl
    return this
  }

  // Starts a private Xvfb; a display that does not come up (servers of tests
  // running side by side can get in each other's way while they pick a
  // display number) is started again.
  async startDisplay() {
    for (let attempt = 1; ; attempt++) {
      try {
        this.display = await this.tryDisplay()
        process.env.DISPLAY = this.display
        return
      } catch (e) {
        console.log(`Xvfb did not come up (attempt ${attempt}): ${e.message}`)
        if (attempt === 5) throw e
        await sleep(200 * attempt)
      }
    }
  }

  async tryDisplay() {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe']
    })
    const entry = { pid: xvfb.pid }
    started.push(entry)
    let log = ''
    xvfb.stdio[2].on('data', (d) => (log += d))
    try {
      const number = await new Promise((resolve, reject) => {
        let text = ''
        const timer = setTimeout(() => reject(new Error('Xvfb gave no display number')), 10000)
        xvfb.stdio[3].on('data', (d) => {
          text += d.toString()
          if (text.includes('\n')) {
            clearTimeout(timer)
            resolve(text.trim())
          }
        })
        xvfb.on('exit', () => {
          clearTimeout(timer)
          reject(new Error('Xvfb ended at start'))
        })
      })
      if (tool('xdpyinfo', ['-display', `:${number}`]) === null) throw new Error(`display :${number} does not answer`)
      return `:${number}`
    } catch (e) {
      try {
        process.kill(xvfb.pid, 'SIGKILL')
      } catch {
        // already gone
      }
      started.splice(started.indexOf(entry), 1)
      throw new Error(`${e.message}; Xvfb said: ${log.trim()}`)
    }
  }

  async startWm() {
    const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore', env: this.env() })
    started.push({ pid: wm.pid })
    await poll(() => wmctrl('-m') !== null, 10000, 'openbox manages the display')
  }

  env(extra = {}) {
    return {
      ...process.env,
      DISPLAY: this.display,
      XDG_DATA_HOME: this.dataHome,
      XDG_CACHE_HOME: path.join(this.tmp, 'cache'),
      XDG_CONFIG_HOME: path.join(this.tmp, 'config'),
      NO_AT_BRIDGE: '1',
      ...extra
    }
  }

  // Starts the shell in a process group of its own (its web processes go
  // with it). Returns {pid, exit: Promise<{code, signal}>, output()}.
  startShell(exe, extraEnv = {}) {
    const proc = spawn(exe, [], { env: this.env(extraEnv), detached: true, stdio: ['ignore', 'pipe', 'pipe'] })
    const entry = { pid: proc.pid, group: true }
    started.push(entry)
    let output = ''
    proc.stdout.on('data', (d) => (output += d))
    proc.stderr.on('data', (d) => (output += d))
    const exit = new Promise((resolve) =>
      proc.on('exit', (code, signal) => {
        resolve({ code, signal })
      })
    )
    this.lastShell = { pid: proc.pid, exit, output: () => output, group: entry }
    return this.lastShell
  }

  // What the last shell said and, when it still runs, where its threads are
  // (with gdb, when installed): printed when its window does not appear.
  describeShell() {
    const shell = this.lastShell
    if (!shell) return 'no shell was started'
    let alive = true
    try {
      process.kill(shell.pid, 0)
    } catch {
      alive = false
    }
    let text = `shell ${alive ? 'still running' : 'no longer running'}; its output:\n${shell.output()}`
    if (alive) {
      const stacks = tool('gdb', ['-p', String(shell.pid), '-batch', '-ex', 'thread apply all bt 20'])
      if (stacks) text += '\n' + stacks.split('\n').filter((l) => /^(#|Thread)/.test(l)).join('\n')
    }
    return text
  }

  // The end the page-driven tests share: no page reported an uncaught
  // error, the shell still runs, and closing its window ends it with 0 (in
  // the sanitizer build this is when the leak check runs: nothing the pages
  // left behind may hold the shell up). `detail` is what of the shell's
  // output a failed check shows, `tail` what is printed when any check of
  // the test failed.
  async closeShell(shell, id, { detail = () => shell.output().slice(-2000), tail = () => shell.output().slice(-4000) } = {}) {
    const errors = this.server.state.reports.filter((r) => r.name === 'page-error')
    this.expect('no page reported an uncaught error', errors.length === 0, JSON.stringify(errors).slice(0, 500))
    this.expect('the shell is still running', (await Promise.race([shell.exit, sleep(10).then(() => 'running')])) === 'running',
      detail())
    wmctrl('-i', '-c', id)
    const exit = await this.shellExit(shell, 30000 * slow)
    this.expect('the shell ends with code 0 when its window is closed', exit && exit.code === 0,
      `${JSON.stringify(exit)}; ${detail()}`)
    if (this.results.some((r) => !r.ok)) console.log(`--- shell output ---\n${tail()}`)
  }

  // Waits for the shell to end by itself and its web processes to follow;
  // kills what is left of its group.
  async shellExit(shell, ms) {
    const result = await Promise.race([shell.exit, sleep(ms).then(() => null)])
    const groupAlive = () => {
      try {
        process.kill(-shell.pid, 0)
        return true
      } catch {
        return false
      }
    }
    if (result) await poll(() => !groupAlive(), 15000, 'the web processes end').catch(() => {})
    try {
      process.kill(-shell.pid, 'SIGKILL')
    } catch {
      // the whole group is gone
    }
    started.splice(started.indexOf(shell.group), 1)
    return result
  }

  async window(title = 'Vantorel Pelo', ms = 30000) {
    try {
      const out = await poll(() => xdotool('search', '--onlyvisible', '--name', `^${title}$`), ms, `window '${title}'`)
      return out.split('\n')[0]
    } catch (e) {
      console.log(this.describeShell())
      throw e
    }
  }

  // Whether the window exists and is mapped.
  isViewable(id) {
    return /Map State: IsViewable/.test(tool('xwininfo', ['-id', id]) || '')
  }

  // Top-level windows that are mapped (the root window itself left out).
  visibleWindows() {
    const root = String(parseInt((tool('xwininfo', ['-root']) || '').match(/Window id: (0x[0-9a-f]+)/)?.[1], 16))
    const out = xdotool('search', '--onlyvisible', '--maxdepth', '1', '--name', '.*')
    return out ? out.split('\n').filter((w) => w && w !== root) : []
  }

  // --- end ---------------------------------------------------------------
  finish() {
    const failed = this.results.filter((r) => !r.ok)
    const secs = ((Date.now() - this.t0) / 1000).toFixed(1)
    console.log(`${this.name}: ${this.results.length - failed.length} passed, ${failed.length} failed (${secs} s)`)
    stopAll()
    process.exit(failed.length || this.results.length === 0 ? 1 : 0)
  }
}

// How many times slower than usual the shell runs (a sanitizer build):
// PELO_E2E_SLOW stretches the watchdog and the waits for reports.
export const slow = Math.max(1, Number(process.env.PELO_E2E_SLOW) || 1)

// Runs a test body with a fresh E2E; an exception is a failed check. The
// watchdog ends it after `limitMs` (times PELO_E2E_SLOW).
export async function run(name, body, { limitMs = 80000 } = {}) {
  limitMs *= slow
  const t = new E2E(name)
  const guard = setTimeout(() => {
    t.record(`the test ends within ${limitMs / 1000} s`, false)
    t.finish()
  }, limitMs)
  try {
    await body(t)
  } catch (e) {
    t.record('the test runs to its end', false, e.stack || String(e))
  }
  clearTimeout(guard)
  if (t.server) await t.server.close()
  t.finish()
}
