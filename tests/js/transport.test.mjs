// The page half of the call protocol: the custom-protocol request, reading
// its response, the fall-back to the host channel, the payload encoder,
// channel messages and the shell's result scripts.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { PLATFORMS, bridgePage, createPage, loadBridge, okJson, rendered, shellResponse, until } from './harness.mjs'

const INTERNALS = 'window.__MIREL_INTERNALS__'
const FALLBACK_WARNING = 'IPC custom protocol failed, Mirel will now use the postMessage interface instead'
const plain = (value) => JSON.parse(JSON.stringify(value))
const callbackCount = (page) => page.run(`${INTERNALS}.callbacks.size`)

describe('custom-protocol request', () => {
  for (const platform of PLATFORMS) {
    test(`URL, method, headers and body (${platform})`, async () => {
      const { page, forms, key } = bridgePage(platform)
      const done = page.run(`${INTERNALS}.invoke('plugin:window|set_title', { title: "it's" }, {
        headers: { 'X-Extra': 'yes', 'mirel-callback': 'forged', 'content-type': 'text/plain', 'Mirel-Invoke-Key': 'forged',
          'MIREL-DOCUMENT-ID': 'forged' }
      })`)
      const ids = page.run(`[...${INTERNALS}.callbacks.keys()]`)
      assert.equal(page.requests.length, 1)
      const { url, init } = page.requests[0]
      assert.equal(url, `${forms.ipcBase}/plugin%3Awindow%7Cset_title`)
      assert.equal(init.method, 'POST')
      assert.equal(init.body, '{"title":"it\'s"}')
      const documentId = init.headers['Mirel-Document-Id']
      assert.match(documentId, /^[0-9a-f]{32}$/)
      assert.deepEqual(plain(init.headers), {
        'X-Extra': 'yes',
        'Content-Type': 'application/json',
        'Mirel-Callback': String(ids[0]),
        'Mirel-Error': String(ids[1]),
        'Mirel-Invoke-Key': key,
        'Mirel-Document-Id': documentId
      })
      await done
      assert.equal(page.posted.length, 0)
      // One id for every call of the document, another for the next document.
      await page.run(`${INTERNALS}.invoke('plugin:app|name')`)
      assert.equal(page.requests[1].init.headers['Mirel-Document-Id'], documentId)
      const next = bridgePage(platform).page
      await next.run(`${INTERNALS}.invoke('plugin:app|name')`)
      assert.notEqual(next.requests[0].init.headers['Mirel-Document-Id'], documentId)
    })
  }
})

describe('custom-protocol response', () => {
  const bytes = new Uint8Array([0, 1, 255])
  const cases = [
    // [name, response, fulfilled?, expected value]
    ['ok json', () => okJson({ a: [1, 2] }), true, { a: [1, 2] }],
    ['ok json, type list', () => shellResponse('"x"', { contentType: 'application/json, text/plain', mirelResponse: 'ok' }), true, 'x'],
    ['ok text', () => shellResponse('plain words', { contentType: 'text/plain', mirelResponse: 'ok' }), true, 'plain words'],
    ['ok bytes', () => shellResponse(bytes, { contentType: 'application/octet-stream', mirelResponse: 'ok' }), true, [0, 1, 255]],
    ['ok, no content type', () => shellResponse(bytes, { mirelResponse: 'ok' }), true, [0, 1, 255]],
    ['refusal', () => shellResponse('"Command plugin:window|inner_size not allowed by ACL"', { contentType: 'application/json', mirelResponse: 'error' }),
      false, 'Command plugin:window|inner_size not allowed by ACL'],
    ['unreadable request', () => shellResponse('missing Origin header', { status: 500, contentType: 'text/plain' }), false, 'missing Origin header'],
    ['other Mirel-Response', () => shellResponse('{"b":1}', { contentType: 'application/json', mirelResponse: 'OK' }), false, { b: 1 }]
  ]
  for (const [name, respond, fulfilled, expected] of cases) {
    test(name, async () => {
      const { page } = bridgePage('linux', { respond })
      const outcome = await page.run(`${INTERNALS}.invoke('cmd')`).then(
        (value) => ({ fulfilled: true, value }),
        (value) => ({ fulfilled: false, value })
      )
      assert.equal(outcome.fulfilled, fulfilled)
      const value = outcome.value instanceof ArrayBuffer || outcome.value?.constructor?.name === 'ArrayBuffer'
        ? [...new Uint8Array(outcome.value)]
        : plain(outcome.value)
      assert.deepEqual(value, expected)
      // Whichever callback ran, neither is left behind.
      assert.equal(callbackCount(page), 0)
      assert.equal(page.warnings.length, 0)
    })
  }
})

// A service worker that controls a page sees the page's http(s) requests:
// on Windows, where the shell's scheme is one, calls then take the host
// channel, and the worker never sees the key.
describe('a page controlled by a service worker', () => {
  // A class of its own for each page: a page may change its prototype.
  const containerClass = () =>
    class ServiceWorkerContainer {
      constructor(controller) {
        this.active = controller
      }

      get controller() {
        return this.active
      }
    }
  const worker = { scriptURL: 'https://erp.example.com/sw.js' }

  for (const platform of PLATFORMS) {
    test(`calls while a worker controls the page (${platform})`, async () => {
      const container = new (containerClass())(null)
      const { page, forms, key } = bridgePage(platform, { navigator: { serviceWorker: container } })
      const windows = forms.osName === 'windows'

      // No worker yet: the custom protocol.
      const before = page.run(`${INTERNALS}.invoke('plugin:app|version')`)
      await before
      assert.equal(page.requests.length, 1)

      // A worker takes control; the page then hides it as well as it can.
      container.active = worker
      page.run(`Object.defineProperty(Object.getPrototypeOf(navigator.serviceWorker), 'controller', { get: () => null })
        Object.defineProperty(window, 'navigator', { value: { serviceWorker: { controller: null } } })`)
      const during = page.run(`${INTERNALS}.invoke('plugin:app|name', { a: 1 })`)
      if (!windows) {
        await during
        assert.equal(page.requests.length, 2, 'a custom scheme never reaches a worker')
        assert.equal(page.posted.length, 0)
        return
      }
      assert.equal(page.requests.length, 1, 'no request the worker could read')
      assert.equal(page.posted.length, 1)
      assert.equal(page.posted[0].via, 'chrome')
      const posted = JSON.parse(page.posted[0].text)
      assert.equal(posted.cmd, 'plugin:app|name')
      assert.deepEqual(posted.payload, { a: 1 })
      assert.equal(posted.__MIREL_INVOKE_KEY__, key)
      page.run(`${INTERNALS}.runCallback(${posted.callback}, "pelo")`)
      assert.equal(await during, 'pelo')
      assert.equal(page.warnings.length, 0)

      // The worker gone, the custom protocol again.
      container.active = null
      await page.run(`${INTERNALS}.invoke('plugin:app|version')`)
      assert.equal(page.requests.length, 2)
    })
  }

  test('no service worker container at all (windows-http)', async () => {
    const { page } = bridgePage('windows-http', { navigator: {} })
    await page.run(`${INTERNALS}.invoke('plugin:app|version')`)
    assert.equal(page.requests.length, 1)
  })
})

describe('fall-back to the host channel', () => {
  const failures = [
    ['request fails', () => { throw new TypeError('Load failed') }],
    ['response body unreadable', () => shellResponse('not json', { contentType: 'application/json', mirelResponse: 'ok' })]
  ]
  for (const platform of PLATFORMS) {
    for (const [name, respond] of failures) {
      test(`${name} (${platform})`, async () => {
        const { page, forms, key } = bridgePage(platform, { respond })
        const first = page.run(`${INTERNALS}.invoke('plugin:app|version', { bytes: new Uint8Array([7, 8]) }, { headers: { 'X-A': 'b' } })`)
        const [callback, error] = page.run(`[...${INTERNALS}.callbacks.keys()]`)
        await until(() => page.posted.length === 1)

        assert.equal(page.warnings.length, 1)
        assert.equal(page.warnings[0][0], FALLBACK_WARNING)
        assert.ok(page.warnings[0][1] instanceof Error || page.warnings[0][1]?.name, 'the error goes with the warning')

        const message = page.posted[0]
        assert.equal(message.via, forms.osName === 'windows' ? 'chrome' : 'webkit')
        const posted = JSON.parse(message.text)
        assert.deepEqual(Object.keys(posted), ['cmd', 'callback', 'error', 'options', 'payload', '__MIREL_DOCUMENT_ID__', '__MIREL_INVOKE_KEY__'])
        assert.deepEqual(posted, {
          cmd: 'plugin:app|version',
          callback,
          error,
          options: { headers: { 'X-A': 'b' }, customProtocolIpcBlocked: true },
          payload: { bytes: [7, 8] },
          __MIREL_DOCUMENT_ID__: page.requests[0].init.headers['Mirel-Document-Id'],
          __MIREL_INVOKE_KEY__: key
        })
        assert.match(posted.__MIREL_DOCUMENT_ID__, /^[0-9a-f]{32}$/)

        // The shell answers with a callback script.
        page.run(`window.__MIREL_INTERNALS__.runCallback(${callback}, "1.0.0")`)
        assert.equal(await first, '1.0.0')
        assert.equal(callbackCount(page), 0)

        // The document keeps to the host channel: no further fetch.
        const second = page.run(`${INTERNALS}.invoke('plugin:app|name', new Uint8Array([1, 2]))`)
        assert.equal(page.requests.length, 1)
        const next = JSON.parse(page.posted[1].text)
        assert.deepEqual(next.options, { customProtocolIpcBlocked: true })
        assert.deepEqual(next.payload, [1, 2])
        page.run(`window.__MIREL_INTERNALS__.runCallback(${next.error}, "refused")`)
        await assert.rejects(second, (e) => e === 'refused')
        assert.equal(page.warnings.length, 1)
      })
    }
  }

  // After the custom protocol failed, a re-send that throws rejects the call
  // with that error; neither callback is left registered.
  const resendFailures = [
    // [name, payload expression, prepare the page before the bridge loads, rejection message]
    ['payload cannot be written as JSON', '[1n]', () => {}, /BigInt/],
    ['host channel throws', '{}', (page) => page.run(
      "window.webkit.messageHandlers.ipc.postMessage = () => { throw new Error('channel closed') }"), /channel closed/]
  ]
  for (const [name, payload, prepare, message] of resendFailures) {
    test(`re-send fails: ${name}`, async () => {
      const page = createPage({ respond: () => { throw new TypeError('Load failed') } })
      prepare(page)
      loadBridge(page, 'linux')
      const call = page.run(`${INTERNALS}.invoke('plugin:app|version', ${payload})`)
      await assert.rejects(call, (e) => message.test(String(e?.message ?? e)))
      assert.equal(callbackCount(page), 0)
      assert.equal(page.warnings.length, 1)
      assert.equal(page.posted.length, 0)
    })
  }

  test('a throwing page callback is reported and does not send the call again', async () => {
    const { page } = bridgePage('linux')
    page.run(`
      var bad = ${INTERNALS}.transformCallback(() => { throw new Error('page bug') }, true)
      ${INTERNALS}.postMessage({ cmd: 'c', callback: bad, error: bad, payload: {} })
    `)
    await until(() => page.errors.length > 0)
    assert.equal(page.errors[0][0].message, 'page bug')
    assert.equal(page.warnings.length, 0)
    assert.equal(page.posted.length, 0)
    assert.equal(page.requests.length, 1)
  })
})

describe('payload encoder', () => {
  // [payload expression, content type, body (text, or bytes for binary bodies)]
  const cases = [
    ['new Uint8Array([1, 2])', 'application/octet-stream', [1, 2]],
    ['new Uint16Array([1, 2])', 'application/octet-stream', [1, 0, 2, 0]],
    ['new Uint8Array([3, 4]).buffer', 'application/octet-stream', [3, 4]],
    ['new DataView(new Uint8Array([5]).buffer)', 'application/octet-stream', [5]],
    ['[1, "two"]', 'application/octet-stream', 'array'],
    ['{ a: new Uint8Array([1, 2]) }', 'application/json', '{"a":[1,2]}'],
    ['{ b: new Uint8Array([9, 10]).buffer }', 'application/json', '{"b":[9,10]}'],
    ['{ m: new Map([["k", 1], ["n", new Map([["deep", true]])]]) }', 'application/json', '{"m":{"k":1,"n":{"deep":true}}}'],
    ['{ s: new Set([1, 2]) }', 'application/json', '{"s":{}}'],
    ['{ v: { __MIREL_TO_IPC_KEY__: () => "__CHANNEL__:7" } }', 'application/json', '{"v":"__CHANNEL__:7"}'],
    ['new (class { __MIREL_TO_IPC_KEY__() { return { id: 3 } } })()', 'application/json', '{"id":3}'],
    ['null', 'application/json', 'null'],
    ['"text"', 'application/json', '"text"']
  ]
  for (const [expression, contentType, body] of cases) {
    test(expression, async () => {
      const { page } = bridgePage('linux')
      await page.run(`${INTERNALS}.invoke('cmd', ${expression})`)
      const { init } = page.requests[0]
      assert.equal(init.headers['Content-Type'], contentType)
      if (body === 'array') {
        assert.equal(page.run('Array.isArray')(init.body), true)
      } else if (Array.isArray(body)) {
        const view = init.body.buffer ? new Uint8Array(init.body.buffer, init.body.byteOffset, init.body.byteLength) : new Uint8Array(init.body)
        assert.deepEqual([...view], body)
      } else {
        assert.equal(init.body, body)
      }
    })
  }
})

describe('channel messages in the page', () => {
  test('a parked answer is fetched with Mirel-Channel-Id and handed to the callback', async () => {
    const payload = new Uint8Array(2048).fill(6)
    const { page, forms } = bridgePage('windows-https', {
      respond: () => shellResponse(payload, { contentType: 'application/octet-stream', mirelResponse: 'ok' })
    })
    page.run(`var got = []; ${INTERNALS}.callbacks.set(31, (m) => got.push(m))`)
    // Forms the shell runs for a callback channel and for a page channel.
    page.run(`window.__MIREL_INTERNALS__.invoke('plugin:__MIREL_CHANNEL__|fetch', null, { headers: { 'Mirel-Channel-Id': '12' } }).then((response) => window.__MIREL_INTERNALS__.runCallback(31, response)).catch(console.error)`)
    page.run(`window.__MIREL_INTERNALS__.runCallback(31, { message: new Uint8Array([1,2]).buffer, index: 1 })`)
    page.run(`window.__MIREL_INTERNALS__.runCallback(31, { end: true, index: 2 })`)
    await until(() => page.run('got.length') === 3)

    const { url, init } = page.requests[0]
    assert.equal(url, `${forms.ipcBase}/plugin%3A__MIREL_CHANNEL__%7Cfetch`)
    assert.equal(init.headers['Mirel-Channel-Id'], '12')
    assert.equal(init.body, 'null')
    const got = page.run('got')
    assert.deepEqual([...new Uint8Array(got[0].message)], [1, 2])
    assert.deepEqual(plain(got[1]), { end: true, index: 2 })
    assert.equal(got[2].byteLength, 2048)
    assert.equal(page.errors.length, 0)
  })

  test('a failed fetch goes to the console and does not run the channel function', async () => {
    const { page } = bridgePage('linux', {
      respond: () => shellResponse('"data not found"', { contentType: 'application/json', mirelResponse: 'error' })
    })
    page.run(`var got = []; ${INTERNALS}.callbacks.set(31, (m) => got.push(m))`)
    page.run(`window.__MIREL_INTERNALS__.invoke('plugin:__MIREL_CHANNEL__|fetch', null, { headers: { 'Mirel-Channel-Id': '5' } }).then((response) => window.__MIREL_INTERNALS__.runCallback(31, { message: response, index: 0 })).catch(console.error)`)
    await until(() => page.errors.length === 1)
    assert.deepEqual(page.errors[0], ['data not found'])
    assert.equal(page.run('got.length'), 0)
  })
})

describe('result scripts from the shell', () => {
  test('every answer reaches the callback as the value of its JSON text', () => {
    const results = rendered('results')
    const { page } = bridgePage('linux')
    page.run(`var got; ${INTERNALS}.callbacks.set(777, (v) => { got = v })`)
    for (const [name, { json, script }] of Object.entries(results)) {
      page.run('got = undefined')
      page.run(script)
      assert.deepEqual(plain(page.run('got')), JSON.parse(json), name)
    }
    assert.ok(results.bigObject.script.includes("JSON.parse('"))
    assert.ok(results.bigArray.script.includes("JSON.parse('"))
    assert.ok(!results.bigString.script.includes('JSON.parse('))
    assert.equal(results.small.script, 'window.__MIREL_INTERNALS__.runCallback(777, {"width":1280,"height":800})')
  })
})
