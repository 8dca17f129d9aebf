// A stand-in for one document of a web view: a vm context whose global is
// `window`, with recording stubs for fetch, crypto, timers, the console, the
// document and both platforms' host channels. The scripts come from the files
// render_page_scripts wrote into $PELO_RENDERED_SCRIPTS.
import vm from 'node:vm'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { randomInt } from 'node:crypto'
import { setImmediate as nextTurn } from 'node:timers/promises'

const renderedDir = process.env.PELO_RENDERED_SCRIPTS
if (!renderedDir) {
  throw new Error('PELO_RENDERED_SCRIPTS must name the folder that render_page_scripts wrote')
}

const cache = new Map()
export function rendered(name) {
  if (!cache.has(name)) {
    cache.set(name, JSON.parse(readFileSync(join(renderedDir, `${name}.json`), 'utf8')))
  }
  return cache.get(name)
}

export const PLATFORMS = ['linux', 'windows-http', 'windows-https']

// The members of fetch's options (RequestInit).
const REQUEST_INIT_MEMBERS = ['method', 'headers', 'body', 'referrer', 'referrerPolicy', 'mode', 'credentials', 'cache',
  'redirect', 'integrity', 'keepalive', 'signal', 'duplex', 'priority', 'window']

// A response as the shell's ipc scheme sends it.
export function shellResponse(body, { status = 200, contentType, mirelResponse } = {}) {
  const headers = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Expose-Headers': 'Mirel-Response' }
  if (contentType !== undefined) headers['Content-Type'] = contentType
  if (mirelResponse !== undefined) headers['Mirel-Response'] = mirelResponse
  return new Response(body, { status, headers })
}

export const okJson = (value) =>
  shellResponse(JSON.stringify(value), { contentType: 'application/json', mirelResponse: 'ok' })

// options.respond(url, init) answers each fetch (default: ok, JSON null);
// options.fakeTimers replaces setInterval with intervals the test ticks.
// options.navigator becomes window.navigator (a service worker container, say).
export function createPage({ respond = () => okJson(null), fakeTimers = false, navigator } = {}) {
  const page = {
    warnings: [],
    errors: [],
    requests: [],
    posted: [], // { via: 'webkit' | 'chrome', text }
    listeners: {},
    intervals: new Map()
  }
  let nextInterval = 1
  const timers = fakeTimers
    ? {
        setInterval: (fn, ms) => {
          const id = nextInterval++
          page.intervals.set(id, { fn, ms })
          return id
        },
        clearInterval: (id) => page.intervals.delete(id),
        setTimeout,
        clearTimeout
      }
    : { setInterval, clearInterval, setTimeout, clearTimeout }

  const sandbox = {
    ...timers,
    ...(navigator ? { navigator } : {}),
    console: {
      warn: (...args) => page.warnings.push(args),
      error: (...args) => page.errors.push(args),
      log: () => {}
    },
    crypto: {
      getRandomValues(array) {
        for (let i = 0; i < array.length; i++) array[i] = randomInt(0, 2 ** 32)
        return array
      }
    },
    fetch: (url, init) => {
      // The engine's fetch reads every member its options may have, inherited
      // ones too, and asks the headers for an iterator: a page's getters on
      // Object.prototype run here as they would there.
      if (init && typeof init === 'object') {
        for (const name of REQUEST_INIT_MEMBERS) void init[name]
        if (init.headers && typeof init.headers === 'object') void init.headers[Symbol.iterator]
      }
      page.requests.push({ url, init })
      try {
        return Promise.resolve(respond(url, init))
      } catch (e) {
        return Promise.reject(e)
      }
    },
    document: {
      addEventListener(type, fn) {
        ;(page.listeners[type] ??= []).push(fn)
      }
    },
    webkit: { messageHandlers: { ipc: { postMessage: (text) => page.posted.push({ via: 'webkit', text }) } } },
    chrome: { webview: { postMessage: (text) => page.posted.push({ via: 'chrome', text }) } }
  }
  page.context = vm.createContext(sandbox)
  page.run = (code) => vm.runInContext(code, page.context)
  page.run('globalThis.window = globalThis')
  // Runs every fake interval once.
  page.tick = () => {
    for (const { fn } of [...page.intervals.values()]) fn()
  }
  return page
}

// The host-channel bootstrap of the platform, then the web view's list.
export function loadBridge(page, platform) {
  const file = rendered(platform)
  page.run(file.forms.hostChannelBootstrap)
  for (const script of file.list) page.run(script.source)
  return file
}

// A page with the bridge of `platform` loaded.
export function bridgePage(platform, options) {
  const page = createPage(options)
  const file = loadBridge(page, platform)
  return { page, file, forms: file.forms, key: file.invokeKey }
}

// Lets pending promise jobs and fetch completions run until `condition` holds.
export async function until(condition, turns = 200) {
  for (let i = 0; i < turns; i++) {
    if (condition()) return
    await nextTurn()
  }
  throw new Error('condition not reached')
}

// The header value of a recorded request, by exact name.
export const header = (request, name) => request.init.headers[name]
