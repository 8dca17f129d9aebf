// A hostile remote page (remote/hostile.html) and then a hostile page of the
// app origin (pages/hostile.html) throw forged and malformed calls at the
// real shell over both transports (tables of cases in
// pages/hostile_waves.js) and flood it with 10,000 calls at once. The pages
// check every answer; this driver checks that the shell stays up, that the
// invoke key reaches neither its output nor anything a page could read, and
// reads the resident memory of the shell and of its web processes before the
// waves, at the peak and after the calls are answered, and prints it.
// Usage: node hostile_page_test.mjs <vantorel-pelo-e2e>
import fs from 'node:fs'
import { run } from './driver.mjs'

const exe = process.argv[2]

// Memory is only a failure when it is plainly unbounded: more than this many
// times the figure before the waves once everything is answered, and still
// rising over the last seconds. The engine's caches and the allocator keep
// some of what a flood used, so anything below is printed, not judged.
const UNBOUNDED_FACTOR = 4

// Watchdogs, not measures: a page's waves take about 15 s (remote) and 25 s
// (local) on an idle machine, and more than twice that while the other
// end-to-end tests load both cores. A hang still ends the test.
const PHASE_WATCHDOG_MS = 120000
const TEST_WATCHDOG_MS = 300000

function kib(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m)
    return m ? Number(m[1]) : 0
  } catch {
    return 0
  }
}

// The web processes: the rest of the shell's process group.
function webProcesses(group) {
  const pids = []
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === group) continue
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      if (Number(fields[2]) === group) pids.push(Number(entry))
    } catch {
      // gone meanwhile
    }
  }
  return pids
}

function memory(pid) {
  const web = webProcesses(pid).reduce((sum, p) => sum + kib(p), 0)
  return { shell: kib(pid), web }
}

// The end of the shell's output, its lines cut short (the dropped calls'
// lines carry keys of up to a megabyte).
const outputLines = (shell) =>
  shell.output().split('\n').slice(-80).map((l) => (l.length > 300 ? l.slice(0, 300) + '...' : l)).join('\n')

const mib = (k) => `${(k / 1024).toFixed(1)} MiB`

// The invoke key as a process holds it, in the rendered call script: read
// from the process's memory (the driver is the shell's parent, so it may).
// Regions over 1 GiB are left out: a sanitizer build's shadow and allocator
// reservations are terabytes of address space.
const KEY_CHARS = /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/
function invokeKeyIn(pid) {
  const text = 'const invokeKey = JSON.parse(\'"'
  const markers = [
    { bytes: Buffer.from(text, 'latin1'), encoding: 'latin1', width: 1 },
    { bytes: Buffer.from(text, 'utf16le'), encoding: 'utf16le', width: 2 }
  ]
  const maps = fs.readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')
  const fd = fs.openSync(`/proc/${pid}/mem`, 'r')
  try {
    for (const line of maps) {
      const m = line.match(/^([0-9a-f]+)-([0-9a-f]+) rw-p \S+ \S+ \S+\s*(\S*)$/)
      if (!m || (m[3] && m[3] !== '[heap]')) continue
      const start = BigInt('0x' + m[1])
      const end = BigInt('0x' + m[2])
      if (end - start > 1n << 30n) continue
      const chunk = 8n << 20n
      for (let at = start; at < end; at += chunk - 128n) {
        const size = Number(end - at < chunk ? end - at : chunk)
        const buffer = Buffer.alloc(size)
        let read = 0
        try {
          read = fs.readSync(fd, buffer, 0, size, at)
        } catch {
          break
        }
        for (const { bytes, encoding, width } of markers) {
          let hit = buffer.indexOf(bytes)
          while (hit >= 0 && hit < read) {
            const from = hit + bytes.length
            if (from + 20 * width <= read) {
              const key = buffer.toString(encoding, from, from + 20 * width)
              if (KEY_CHARS.test(key)) return key
            }
            hit = buffer.indexOf(bytes, hit + 1)
          }
        }
      }
    }
  } finally {
    fs.closeSync(fd)
  }
  return null
}

// The key from the shell, or else from one of its web processes.
function invokeKeyOf(pid) {
  for (const p of [pid, ...webProcesses(pid)]) {
    try {
      const key = invokeKeyIn(p)
      if (key) return key
    } catch (e) {
      console.log(`the memory of process ${p} cannot be read: ${e.message}`)
    }
  }
  return null
}

await run('e2e_hostile_page', async (t) => {
  await t.start({ scenario: 'hostile', wm: true })
  const shell = t.startShell(exe)
  const id = await t.window()

  // Memory samples, and the moment each page report arrived.
  const samples = []
  const marks = []
  let reportsSeen = 0
  const sample = () => {
    const m = { at: Date.now(), ...memory(shell.pid) }
    samples.push(m)
    const reports = t.server.state.reports
    for (; reportsSeen < reports.length; reportsSeen++) {
      const r = reports[reportsSeen]
      if (r.name.startsWith('hostile-')) marks.push({ name: r.name, transport: r.transport, page: r.page, ms: r.ms, index: samples.length - 1, ...m })
    }
  }
  const sampler = setInterval(sample, 250)

  const remote = await t.report('hostile-remote', PHASE_WATCHDOG_MS)
  if (remote) t.pageChecks(remote)
  const local = await t.report('hostile-local', PHASE_WATCHDOG_MS)
  if (local) t.pageChecks(local)
  sample()
  clearInterval(sampler)

  // ---- memory -------------------------------------------------------------------
  const before = marks.find((m) => m.name === 'hostile-start') || samples[0]
  const peak = samples.reduce((a, b) => (b.shell + b.web > a.shell + a.web ? b : a), samples[0])
  const peakShell = Math.max(...samples.map((s) => s.shell))
  const after = samples[samples.length - 1]
  console.log('resident memory (VmRSS)        shell        web processes')
  const row = (label, m) => console.log(`${label.padEnd(30)} ${mib(m.shell).padEnd(12)} ${mib(m.web)}`)
  row('before the waves', before)
  for (const m of marks.filter((x) => x.name !== 'hostile-start')) {
    const what = { 'hostile-flood-start': 'flood start', 'hostile-flood-answered': 'flood answered', 'hostile-flood-settled': 'flood answered + 3 s' }[m.name]
    if (what) row(`${what} (${m.page}, ${m.transport === 'custom protocol' ? 'custom' : 'message'})`, m)
    if (m.name === 'hostile-flood-answered')
      console.log(`  10,000 calls of the ${m.page} page over the ${m.transport} answered in ${(m.ms / 1000).toFixed(1)} s`)
  }
  row('peak (shell + web)', peak)
  console.log(`${'peak (shell alone)'.padEnd(30)} ${mib(peakShell)}`)
  row('after every call is answered', after)
  const tail = samples.filter((s) => s.at >= after.at - 2000)
  const stillRising = tail.length > 1 && tail[tail.length - 1].shell > tail[0].shell * 1.05
  t.expect(`the shell's memory is bounded (after ${mib(after.shell)} is not above ${UNBOUNDED_FACTOR}x ${mib(before.shell)} while still rising)`,
    !(after.shell > UNBOUNDED_FACTOR * before.shell && stillRising))

  // ---- the invoke key -----------------------------------------------------------
  const key = invokeKeyOf(shell.pid)
  if (t.expect('the invoke key is found in the memory of the shell or its web processes (for the checks below)', key !== null)) {
    t.expect('the invoke key never appears in the shell\'s output', !shell.output().includes(key))
    const pageTexts = JSON.stringify(t.server.state.reports)
    t.expect('the invoke key is in nothing the pages could read or were answered', !pageTexts.includes(key))
    t.expect('the invoke key is in no request the pages made to the server',
      !JSON.stringify(t.server.state.requests).includes(key))
  }
  t.expect('a dropped call is logged with the key it carried',
    shell.output().includes('call dropped: the invoke key is wrong; received "wrongwrongwrongwrong"'),
    outputLines(shell))

  await t.closeShell(shell, id, { detail: () => outputLines(shell), tail: () => outputLines(shell) })
}, { limitMs: TEST_WATCHDOG_MS })
