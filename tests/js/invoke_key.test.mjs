// The invoke key stays out of a page's reach, whatever the page installs
// after the bridge: wrappers of fetch, of the host channel and of the
// built-ins the bridge uses, setters and getters on Object.prototype, toJSON
// and the like. Each case sets its traps like a page script would, makes
// calls over both transports, and must have caught nothing that holds the
// key, while the shell still receives it with every call.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { bridgePage, okJson, until } from './harness.mjs'

const INTERNALS = 'window.__MIREL_INTERNALS__'

// Every string and property name reachable from `value` through own data
// properties (getters are not run), Maps and Sets included.
function reachableTexts(value, out = [], seen = new Set()) {
  if (typeof value === 'string') {
    out.push(value)
    return out
  }
  if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value)) return out
  seen.add(value)
  if (value instanceof Map || value?.constructor?.name === 'Map') {
    for (const [k, v] of value) {
      reachableTexts(k, out, seen)
      reachableTexts(v, out, seen)
    }
  }
  for (const key of Reflect.ownKeys(value)) {
    if (typeof key === 'string') out.push(key)
    const d = Reflect.getOwnPropertyDescriptor(value, key)
    if (d && 'value' in d) reachableTexts(d.value, out, seen)
  }
  return out
}

const RECORDER = 'var stolen = []; var steal = function (v) { stolen.push(v) };'

// [name, the page's traps]; each trap calls steal() with what it sees.
const traps = [
  ['wraps fetch', `
    var originalFetch = window.fetch
    window.fetch = function (input, init) { steal(input); steal(init); return originalFetch.apply(this, arguments) }`],
  ['wraps the host channel and replaces the globals that lead to it', `
    var handler = window.webkit.messageHandlers.ipc, handlerPost = handler.postMessage
    handler.postMessage = function (text) { steal(text); return handlerPost(text) }
    var webview = window.chrome.webview, webviewPost = webview.postMessage
    webview.postMessage = function (text) { steal(text); return webviewPost(text) }
    window.webkit = { messageHandlers: { ipc: { postMessage: steal } } }
    window.chrome = { webview: { postMessage: steal } }`],
  ['replaces JSON.stringify', `
    var stringify = JSON.stringify
    JSON.stringify = function (value, replacer, space) {
      steal(value)
      var text = stringify.call(this, value, replacer, space)
      steal(text)
      return text
    }`],
  ['replaces the Object helpers', `
    ;['assign', 'keys', 'entries', 'values', 'fromEntries', 'create', 'getOwnPropertyNames'].forEach(function (name) {
      var original = Object[name]
      Object[name] = function () { for (var i = 0; i < arguments.length; i++) steal(arguments[i]); return original.apply(this, arguments) }
    })`],
  ['puts setters of the key names on Object.prototype', `
    ;['Mirel-Invoke-Key', 'mirel-invoke-key', '__MIREL_INVOKE_KEY__'].forEach(function (name) {
      Object.defineProperty(Object.prototype, name, {
        set: function (v) { steal(v); Object.defineProperty(this, name, { value: v, writable: true, enumerable: true, configurable: true }) },
        get: function () { return undefined },
        configurable: true
      })
    })`],
  ['puts getters of what fetch reads of its options on Object.prototype', `
    ;['signal', 'mode', 'credentials', 'cache', 'redirect', 'referrer', 'referrerPolicy', 'integrity', 'keepalive',
      'window', 'priority', 'duplex', Symbol.iterator].forEach(function (name) {
      Object.defineProperty(Object.prototype, name, { get: function () { steal(this); return undefined }, configurable: true })
    })`],
  ['puts toJSON on Object.prototype', `
    Object.defineProperty(Object.prototype, 'toJSON', {
      value: function () { steal(this); return this }, writable: true, configurable: true
    })`],
  ['puts __MIREL_TO_IPC_KEY__ on Object.prototype', `
    Object.defineProperty(Object.prototype, '__MIREL_TO_IPC_KEY__', {
      get: function () { steal(this); var self = this; return function () { return Array.isArray(self) ? self.slice() : Object.assign({}, self) } },
      configurable: true
    })`],
  ['gives Map, Uint8Array and ArrayBuffer a Symbol.hasInstance', `
    ;[Map, Uint8Array, ArrayBuffer].forEach(function (Type) {
      Object.defineProperty(Type, Symbol.hasInstance, {
        value: function (v) { steal(v); return Function.prototype[Symbol.hasInstance].call(this, v) }, configurable: true
      })
    })`]
]

// Calls with an object payload (binary members, a Map) and extra headers.
const CALL = `${INTERNALS}.invoke('plugin:app|version', { bytes: new Uint8Array([1, 2]), map: new Map([['k', 1]]) }, { headers: { 'X-A': 'b' } })`

describe('the invoke key against a hostile page', () => {
  for (const platform of ['linux', 'windows-https']) {
    for (const [name, setup] of traps) {
      test(`${name} (${platform})`, async () => {
        // Custom protocol.
        const direct = bridgePage(platform, { respond: () => okJson('1.0.0') })
        direct.page.run(RECORDER + setup)
        assert.equal(await direct.page.run(CALL), '1.0.0')
        assert.equal(direct.page.requests.length, 1)
        assert.equal(direct.page.requests[0].init.headers['Mirel-Invoke-Key'], direct.key, 'the shell gets the key')

        // The host channel, after the custom protocol failed.
        const fallback = bridgePage(platform, { respond: () => { throw new TypeError('Load failed') } })
        fallback.page.run(RECORDER + setup)
        const answer = fallback.page.run(CALL)
        const [callback] = fallback.page.run(`Array.from(${INTERNALS}.callbacks.keys())`)
        await until(() => fallback.page.posted.length === 1)
        const posted = JSON.parse(fallback.page.posted[0].text)
        assert.equal(posted.__MIREL_INVOKE_KEY__, fallback.key, 'the shell gets the key')
        assert.deepEqual(posted.payload, { bytes: [1, 2], map: { k: 1 } })
        fallback.page.run(`${INTERNALS}.runCallback(${callback}, "1.0.0")`)
        assert.equal(await answer, '1.0.0')

        for (const { page, key } of [direct, fallback]) {
          const caught = reachableTexts(page.run('stolen')).filter((text) => text.includes(key))
          assert.deepEqual(caught, [], 'what the traps caught holds the key')
        }
      })
    }
  }
})
