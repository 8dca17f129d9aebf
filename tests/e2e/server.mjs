// Loopback test server of the end-to-end tests: stands in for the ERP web
// server. It serves the remote test pages under /pelo, sets and records
// cookies, and collects the reports that the test pages POST to /report, so
// that the driver can wait for them.
//
//   GET  /pelo, /pelo/        the page of the current scenario (remote/<scenario>.html)
//   GET  /pelo/<file>         remote/<file>, or else pages/<file> (the shared check runner)
//   GET  /pelo/redirect?to=U  a redirect (302) to U, any address (the app origin too)
//   POST /report              a JSON report {name, ...} from a page
//
// Used by the drivers (import { startServer }) or on its own for a look at
// the pages in a browser: node server.mjs [port] [scenario]
import http from 'node:http'
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const here = path.dirname(fileURLToPath(import.meta.url))
const remoteDir = path.join(here, 'remote')
const pagesDir = path.join(here, 'pages')

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml'
}

function parseCookies(header) {
  const out = {}
  for (const part of (header || '').split(';')) {
    const eq = part.indexOf('=')
    if (eq > 0) out[part.slice(0, eq).trim()] = part.slice(eq + 1).trim()
  }
  return out
}

export async function startServer({ port, scenario = 'bridge', host = '127.0.0.1' } = {}) {
  const erpUrl = `http://${host}:${port}/pelo`
  const state = {
    scenario,
    // Set-Cookie values sent with every page of /pelo while set.
    setCookies: [],
    // Every request: {method, path, cookies}.
    requests: [],
    reports: [],
    waiters: []
  }

  // Pages of the app origin, of the ERP origin and of the "other" loopback
  // origin (http://localhost:<port>) may report.
  function corsHeaders(req) {
    const origin = req.headers.origin
    return origin
      ? {
          'Access-Control-Allow-Origin': origin,
          'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
          'Access-Control-Allow-Headers': 'Content-Type',
          Vary: 'Origin'
        }
      : {}
  }

  function sendFile(req, res, file, extraHeaders = {}) {
    let body
    try {
      body = fs.readFileSync(file)
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain', ...corsHeaders(req) })
      res.end('not found')
      return
    }
    const ext = path.extname(file)
    if (ext === '.html') body = Buffer.from(body.toString('utf8').replaceAll('__PELO_ERP_URL__', erpUrl))
    res.writeHead(200, {
      'Content-Type': types[ext] || 'application/octet-stream',
      'Cache-Control': 'no-store',
      ...corsHeaders(req),
      ...extraHeaders
    })
    res.end(body)
  }

  function addReport(report) {
    state.reports.push(report)
    for (const waiter of state.waiters.slice()) {
      if (waiter.match(report)) {
        state.waiters.splice(state.waiters.indexOf(waiter), 1)
        waiter.resolve(report)
      }
    }
  }

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, `http://${req.headers.host || host}`)
    state.requests.push({ method: req.method, path: url.pathname, cookies: parseCookies(req.headers.cookie) })

    if (req.method === 'OPTIONS') {
      res.writeHead(204, corsHeaders(req))
      res.end()
      return
    }
    if (url.pathname === '/report' && req.method === 'POST') {
      const chunks = []
      req.on('data', (c) => chunks.push(c))
      req.on('end', () => {
        let report
        try {
          report = JSON.parse(Buffer.concat(chunks).toString('utf8'))
        } catch (e) {
          report = { name: 'bad-report', text: Buffer.concat(chunks).toString('utf8').slice(0, 500) }
        }
        report.origin = req.headers.origin || null
        report.cookies = parseCookies(req.headers.cookie)
        addReport(report)
        res.writeHead(200, { 'Content-Type': 'text/plain', ...corsHeaders(req) })
        res.end('ok')
      })
      return
    }
    if (req.method !== 'GET') {
      res.writeHead(405, { 'Content-Type': 'text/plain' })
      res.end('method not allowed')
      return
    }
    if (url.pathname === '/pelo' || url.pathname === '/pelo/') {
      const cookies = state.setCookies.length ? { 'Set-Cookie': state.setCookies } : {}
      sendFile(req, res, path.join(remoteDir, `${state.scenario}.html`), cookies)
      return
    }
    if (url.pathname === '/pelo/redirect') {
      res.writeHead(302, { Location: url.searchParams.get('to') || '/pelo', 'Cache-Control': 'no-store' })
      res.end()
      return
    }
    if (url.pathname.startsWith('/pelo/')) {
      const name = path.basename(url.pathname)
      const remote = path.join(remoteDir, name)
      sendFile(req, res, fs.existsSync(remote) ? remote : path.join(pagesDir, name))
      return
    }
    res.writeHead(404, { 'Content-Type': 'text/plain' })
    res.end('not found')
  })

  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, host, resolve)
  })

  return {
    erpUrl,
    state,
    setScenario(name) {
      state.scenario = name
    },
    // Resolves with the first report (already received or to come) named
    // `name`; rejects after `ms`, naming what was received instead.
    waitReport(name, ms = 20000) {
      const match = typeof name === 'function' ? name : (r) => r.name === name
      const seen = state.reports.find(match)
      if (seen) return Promise.resolve(seen)
      return new Promise((resolve, reject) => {
        const waiter = { match, resolve }
        const timer = setTimeout(() => {
          state.waiters.splice(state.waiters.indexOf(waiter), 1)
          const got = state.reports.map((r) => r.name).join(', ') || 'none'
          reject(new Error(`no report '${typeof name === 'function' ? 'matching' : name}' within ${ms} ms (reports so far: ${got})`))
        }, ms)
        waiter.resolve = (r) => {
          clearTimeout(timer)
          resolve(r)
        }
        state.waiters.push(waiter)
      })
    },
    requested(pathname) {
      return state.requests.filter((r) => r.path === pathname)
    },
    close() {
      return new Promise((resolve) => {
        server.closeAllConnections?.()
        server.close(() => resolve())
      })
    }
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const port = Number(process.argv[2] || process.env.PELO_E2E_PORT || 47391)
  const s = await startServer({ port, scenario: process.argv[3] || 'bridge' })
  console.log(`test server on ${s.erpUrl} (scenario ${s.state.scenario})`)
  const waitAll = () =>
    s.waitReport(() => true, 2 ** 31 - 1).then((r) => {
      console.log(JSON.stringify(r))
      s.state.reports.length = 0
      waitAll()
    })
  waitAll()
}
