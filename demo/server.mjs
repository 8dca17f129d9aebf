// A stand-in for the ERP web server: serves the demo page (pelo.html) under
// /pelo on the loopback address, and sets a cookie on the first visit so the
// page can show that the profile keeps it.
//
//   node demo/server.mjs [port]        (default 47392, or PELO_DEMO_PORT)
import http from 'node:http'
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const here = path.dirname(fileURLToPath(import.meta.url))
const port = Number(process.argv[2] || process.env.PELO_DEMO_PORT || 47392)
const host = '127.0.0.1'

const server = http.createServer((req, res) => {
  const url = new URL(req.url, `http://${host}:${port}`)
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { 'Content-Type': 'text/plain' })
    res.end('method not allowed')
    return
  }
  if (url.pathname !== '/pelo' && url.pathname !== '/pelo/') {
    res.writeHead(404, { 'Content-Type': 'text/plain' })
    res.end('not found')
    return
  }
  let page
  try {
    page = fs.readFileSync(path.join(here, 'pelo.html'))
  } catch (e) {
    res.writeHead(500, { 'Content-Type': 'text/plain' })
    res.end('the demo page cannot be read')
    return
  }
  const headers = { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' }
  if (!/(^|;\s*)demo_first_visit=/.test(req.headers.cookie || '')) {
    headers['Set-Cookie'] = `demo_first_visit=${encodeURIComponent(new Date().toISOString())}; Max-Age=31536000; Path=/pelo; SameSite=Lax`
  }
  res.writeHead(200, headers)
  res.end(req.method === 'HEAD' ? undefined : page)
  console.log(`demo server: ${req.method} ${url.pathname}${headers['Set-Cookie'] ? ' (first visit: cookie set)' : ''}`)
})

server.on('error', (e) => {
  console.error(`demo server: ${e.message}`)
  process.exit(1)
})
server.listen(port, host, () => console.log(`demo ERP page on http://${host}:${port}/pelo`))
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0))
