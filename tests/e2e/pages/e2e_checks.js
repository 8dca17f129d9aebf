// Check runner shared by the test pages (those of the app origin, packed into
// the test build, and the remote ones the test server serves). A page runs
// named checks in order and reports them, with anything else it has to say,
// to the test server as one JSON object: POST <server>/report.
;(function () {
  const erpUrl = window.E2E_ERP_URL || location.origin + '/pelo'
  const server = new URL(erpUrl).origin
  const internals = window.__MIREL_INTERNALS__

  function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms))
  }

  function withTimeout(promise, ms, what) {
    let timer
    return Promise.race([
      promise,
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms)
      })
    ]).finally(() => clearTimeout(timer))
  }

  function show(value) {
    if (value instanceof ArrayBuffer) return `ArrayBuffer(${value.byteLength})`
    if (value instanceof Error) return `${value.name}: ${value.message}`
    let text
    try {
      text = JSON.stringify(value)
    } catch (e) {
      text = String(value)
    }
    if (text === undefined) text = String(value)
    return text.length > 300 ? text.slice(0, 300) + `... (${text.length} chars)` : text
  }

  // Throws unless both values have the same JSON form (member order aside).
  function eq(actual, expected, what = 'value') {
    const canon = (v) =>
      JSON.stringify(v, (_k, x) =>
        x && typeof x === 'object' && !Array.isArray(x)
          ? Object.fromEntries(Object.keys(x).sort().map((k) => [k, x[k]]))
          : x
      )
    if (canon(actual) !== canon(expected)) throw new Error(`${what} is ${show(actual)}, expected ${show(expected)}`)
  }

  function ok(condition, message) {
    if (!condition) throw new Error(message)
  }

  function invoke(cmd, payload, options) {
    return withTimeout(internals.invoke(cmd, payload, options), 20000, cmd)
  }

  // The call must be refused with exactly this text.
  async function refused(cmd, payload, text, options) {
    let answer
    try {
      answer = await invoke(cmd, payload, options)
    } catch (e) {
      eq(e, text, `refusal of ${cmd}`)
      return
    }
    throw new Error(`${cmd} answered ${show(answer)}, expected the refusal ${show(text)}`)
  }

  async function report(name, data = {}) {
    const body = JSON.stringify({ name, page: location.href, ...data })
    for (let attempt = 0; attempt < 3; attempt++) {
      try {
        const response = await fetch(server + '/report', {
          method: 'POST',
          headers: { 'Content-Type': 'text/plain' },
          body
        })
        if (response.ok) return
      } catch (e) {
        await sleep(200)
      }
    }
  }

  const results = []

  async function check(name, fn, timeoutMs = 30000) {
    try {
      await withTimeout(Promise.resolve().then(fn), timeoutMs, name)
      results.push({ name, ok: true })
    } catch (e) {
      results.push({ name, ok: false, detail: show(e) })
    }
  }

  // Reports the checks run so far under `name` and starts a new table.
  async function finish(name, data = {}) {
    const checks = results.splice(0)
    await report(name, { checks, ...data })
  }

  async function waitFor(condition, ms = 5000, what = 'condition') {
    const end = Date.now() + ms
    while (Date.now() < end) {
      if (condition()) return
      await sleep(20)
    }
    throw new Error(`${what}: not met within ${ms} ms`)
  }

  window.addEventListener('error', (e) => {
    report('page-error', { message: String(e.message), source: String(e.filename), line: e.lineno })
  })
  window.addEventListener('unhandledrejection', (e) => {
    report('page-error', { message: 'unhandled rejection: ' + show(e.reason) })
  })

  window.E2E = { erpUrl, server, sleep, eq, ok, show, invoke, refused, report, check, finish, waitFor }
})()
