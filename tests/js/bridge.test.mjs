// The bridge object: members and their attributes, the hidden invoke key,
// the callback registry, invoke's wait for `ipc`, convertFileSrc.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { PLATFORMS, bridgePage, createPage, okJson, rendered } from './harness.mjs'

const INTERNALS = 'window.__MIREL_INTERNALS__'

describe('bridge object', () => {
  for (const platform of PLATFORMS) {
    test(`members and property attributes (${platform})`, () => {
      const { page, forms } = bridgePage(platform)
      const descriptor = (object, name) =>
        page.run(`Object.getOwnPropertyDescriptor(${object}, ${JSON.stringify(name)})`)

      const isMirel = descriptor('window', 'isMirel')
      assert.equal(isMirel.value, true)
      assert.equal(isMirel.writable, false)
      assert.equal(descriptor('window', '__MIREL_INTERNALS__').writable, false)

      const valueOnly = [
        'postMessage', 'metadata', '__MIREL_PATTERN__', 'ipc', 'convertFileSrc', 'transformCallback',
        'unregisterCallback', 'runCallback', 'callbacks', 'invoke', 'inDocument'
      ]
      for (const name of valueOnly) {
        const d = descriptor(INTERNALS, name)
        assert.ok(d, `${name} is defined`)
        assert.deepEqual([d.writable, d.enumerable, d.configurable], [false, false, false], name)
      }
      // Assignments are ignored (sloppy mode) or refused (strict mode).
      assert.equal(page.run(`${INTERNALS}.invoke = null; typeof ${INTERNALS}.invoke`), 'function')
      assert.throws(() => page.run(`'use strict'; ${INTERNALS}.runCallback = null`), { name: 'TypeError' })
      assert.throws(() => page.run(`'use strict'; window.isMirel = false`), { name: 'TypeError' })

      // plugins is an ordinary member; plugins.path is fixed.
      const plugins = descriptor(INTERNALS, 'plugins')
      assert.deepEqual([plugins.writable, plugins.enumerable, plugins.configurable], [true, true, true])
      assert.equal(page.run(`Object.isExtensible(${INTERNALS}.plugins)`), true)
      const path = descriptor(`${INTERNALS}.plugins`, 'path')
      assert.equal(path.writable, false)
      assert.deepEqual({ ...path.value }, { sep: forms.sep, delimiter: forms.delimiter })

      assert.equal(page.run(`${INTERNALS}.__MIREL_PATTERN__.pattern`), 'brownfield')
      assert.equal(page.run(`Object.isFrozen(${INTERNALS}.__MIREL_PATTERN__)`), true)
      assert.equal(page.run(`Object.isFrozen(${INTERNALS}.ipc)`), true)
      assert.equal(page.run(`${INTERNALS}.callbacks instanceof Map`), true)
      assert.equal(page.run(`JSON.stringify(${INTERNALS}.metadata)`),
        '{"currentWindow":{"label":"main"},"currentWebview":{"label":"main-view"}}')
      assert.equal(page.run(`typeof window.__MIREL_EVENT_PLUGIN_INTERNALS__.unregisterListener`), 'function')
      assert.equal(page.run(`typeof window.__internal_unstable_listeners_function_id__`), 'function')
      assert.equal(page.run(`Object.isFrozen(Object.prototype)`), false)
    })
  }

  test('path constants per platform', () => {
    const expected = { linux: ['/', ':'], 'windows-http': ['\\', ';'], 'windows-https': ['\\', ';'] }
    for (const platform of PLATFORMS) {
      const { page } = bridgePage(platform)
      const path = page.run(`${INTERNALS}.plugins.path`)
      assert.deepEqual([path.sep, path.delimiter], expected[platform], platform)
    }
  })

  test('the prototype-freezing switch freezes Object.prototype', () => {
    const { pieces, forms } = rendered('linux')
    const page = createPage()
    for (const script of [forms.hostChannelBootstrap, pieces.bootstrap, pieces.callScript, pieces.metadata, pieces.mainFrozen]) {
      page.run(script)
    }
    assert.equal(page.run('Object.isFrozen(Object.prototype)'), true)
    assert.equal(page.run(`typeof ${INTERNALS}.invoke`), 'function')
  })

  test('a second bootstrap keeps the existing bridge object', () => {
    const { page, file } = bridgePage('linux')
    page.run(file.pieces.bootstrap)
    assert.equal(page.run(`typeof ${INTERNALS}.invoke`), 'function')
  })
})

describe('invoke key', () => {
  for (const platform of PLATFORMS) {
    test(`no property and no function text holds it (${platform})`, async () => {
      const { page, key } = bridgePage(platform)
      // Walks everything reachable from window: own properties of any kind,
      // getters' values, prototypes, Map entries and function source texts.
      const found = page.run(`(function (key) {
        const seen = new Set()
        const hits = []
        const visit = (value, path, depth) => {
          if (typeof value === 'string') { if (value.includes(key)) hits.push(path); return }
          if ((typeof value !== 'object' && typeof value !== 'function') || value === null) return
          if (seen.has(value) || depth > 12) return
          seen.add(value)
          if (typeof value === 'function' && Function.prototype.toString.call(value).includes(key)) hits.push(path + ' (source)')
          if (value instanceof Map) for (const [k, v] of value) { visit(k, path + '.<key>', depth + 1); visit(v, path + '.<value>', depth + 1) }
          for (const name of Reflect.ownKeys(value)) {
            let child
            try { child = value[name] } catch { continue }
            visit(child, path + '.' + String(name), depth + 1)
          }
          visit(Object.getPrototypeOf(value), path + '.<proto>', depth + 1)
        }
        visit(window, 'window', 0)
        return hits
      })(${JSON.stringify(key)})`)
      assert.deepEqual([...found], [])

      // The key does reach the shell.
      await page.run(`${INTERNALS}.invoke('probe')`)
      assert.equal(page.requests[0].init.headers['Mirel-Invoke-Key'], key)
    })
  }
})

describe('callback registry', () => {
  test('non-once entries stay, once entries remove themselves before running', () => {
    const { page } = bridgePage('linux')
    page.run(`
      var seen = []
      var keep = ${INTERNALS}.transformCallback((data) => seen.push(['keep', data]), false)
      var once = ${INTERNALS}.transformCallback((data) => seen.push(['once', data, ${INTERNALS}.callbacks.has(once)]), true)
      ${INTERNALS}.runCallback(keep, 1)
      ${INTERNALS}.runCallback(keep, 2)
      ${INTERNALS}.runCallback(once, 3)
      ${INTERNALS}.runCallback(once, 4)
    `)
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(seen)')), [['keep', 1], ['keep', 2], ['once', 3, false]])
    assert.equal(page.run(`${INTERNALS}.callbacks.has(keep)`), true)
    assert.equal(page.run(`${INTERNALS}.callbacks.has(once)`), false)
    // The second run of the once entry found nothing.
    assert.equal(page.warnings.length, 1)
  })

  test('ids are unsigned 32-bit numbers; one function registered twice gets two entries', () => {
    const { page } = bridgePage('linux')
    const [a, b] = page.run(`var f = () => {}; [${INTERNALS}.transformCallback(f), ${INTERNALS}.transformCallback(f)]`)
    for (const id of [a, b]) assert.ok(Number.isInteger(id) && id >= 0 && id < 2 ** 32, String(id))
    assert.notEqual(a, b)
    assert.equal(page.run(`${INTERNALS}.callbacks.size`), 2)
  })

  test('an id in use is drawn again, so colliding draws cannot cross two calls', async () => {
    const { page } = bridgePage('linux', { respond: (url, init) => okJson(init.headers['Mirel-Callback']) })
    // The generator repeats itself: a call's two ids come from one draw of
    // two; the first call draws 7 twice, then 7 and 8; the second meets 7
    // and then 8 again, each in use, before 9 and 10.
    page.run(`
      var draws = [7, 7, 7, 8, 7, 9, 8, 10, 9, 10]
      crypto.getRandomValues = (array) => {
        for (var i = 0; i < array.length; i++) array[i] = draws.shift()
        return array
      }
    `)
    const [first, second] = await page.run(`Promise.all([${INTERNALS}.invoke('a'), ${INTERNALS}.invoke('b')])`)
    const ids = page.requests.map((r) => [r.init.headers['Mirel-Callback'], r.init.headers['Mirel-Error']])
    assert.deepEqual(ids, [['7', '8'], ['9', '10']])
    assert.deepEqual([first, second], ['7', '9'])
    assert.equal(page.run(`${INTERNALS}.callbacks.size`), 0)
  })

  test('a missing callback is allowed; unknown ids warn or are ignored', () => {
    const { page } = bridgePage('linux')
    page.run(`var id = ${INTERNALS}.transformCallback(undefined, false); ${INTERNALS}.runCallback(id, 'x')`)
    assert.equal(page.warnings.length, 0)
    page.run(`${INTERNALS}.unregisterCallback(4242)`)
    page.run(`${INTERNALS}.runCallback(4242, 'late answer')`)
    assert.equal(page.warnings.length, 1)
    const [message] = page.warnings[0]
    assert.ok(message.startsWith("[MIREL] Couldn't find callback id 4242"), message)
    assert.match(message, /reloaded/)
  })
})

describe('invoke', () => {
  test('payload defaults to an empty object; success resolves and clears both callbacks', async () => {
    const { page } = bridgePage('linux', { respond: () => okJson({ width: 1280 }) })
    const result = await page.run(`${INTERNALS}.invoke('plugin:window|inner_size')`)
    assert.deepEqual({ ...result }, { width: 1280 })
    assert.equal(page.requests[0].init.body, '{}')
    assert.equal(page.run(`${INTERNALS}.callbacks.size`), 0)
  })

  test('calls made before ipc exists wait for it, polled every 50 ms, in order', async () => {
    const { pieces, forms } = rendered('linux')
    const page = createPage({ fakeTimers: true })
    // Everything but the pieces that define `ipc`.
    for (const script of [forms.hostChannelBootstrap, pieces.bootstrap, pieces.callScript, pieces.metadata, pieces.core]) {
      page.run(script)
    }
    page.run(`${INTERNALS}.invoke('first'); ${INTERNALS}.invoke('second')`)
    assert.equal(page.requests.length, 0)
    assert.deepEqual([...page.intervals.values()].map((i) => i.ms), [50])

    page.tick()
    assert.equal(page.requests.length, 0)

    page.run(pieces.pattern)
    page.run(pieces.dispatch)
    page.run(`${INTERNALS}.invoke('third')`)
    page.tick()
    assert.deepEqual(page.requests.map((r) => r.url), ['first', 'second', 'third'].map((c) => `ipc://localhost/${c}`))
    assert.equal(page.intervals.size, 0)

    page.run(`${INTERNALS}.invoke('fourth')`)
    assert.equal(page.requests.length, 4)
    assert.equal(page.intervals.size, 0)
  })

  test('a payload that cannot be encoded rejects and leaves no callbacks', async () => {
    const { page } = bridgePage('linux')
    await assert.rejects(page.run(`${INTERNALS}.invoke('x', { big: 1n })`), (e) => e.name === 'TypeError')
    assert.equal(page.run(`${INTERNALS}.callbacks.size`), 0)
  })
})

describe('convertFileSrc', () => {
  const cases = [
    // [path, protocol, encoded path]
    ['C:\\my files\\a.png', undefined, 'C%3A%5Cmy%20files%5Ca.png'],
    ["keep-_.!~*'()", 'asset', "keep-_.!~*'()"],
    ['caf\u00e9/x?y#z&', 'asset', 'caf%C3%A9%2Fx%3Fy%23z%26'],
    ['plugin:window|set_title', 'ipc', 'plugin%3Awindow%7Cset_title']
  ]
  const expected = {
    linux: (protocol, path) => `${protocol}://localhost/${path}`,
    'windows-http': (protocol, path) => `http://${protocol}.localhost/${path}`,
    'windows-https': (protocol, path) => `https://${protocol}.localhost/${path}`
  }
  for (const platform of PLATFORMS) {
    test(platform, () => {
      const { page, forms } = bridgePage(platform)
      const convert = (path, protocol) =>
        page.run(`${INTERNALS}.convertFileSrc(${JSON.stringify(path)}${protocol ? `, ${JSON.stringify(protocol)}` : ''})`)
      for (const [path, protocol, encoded] of cases) {
        assert.equal(convert(path, protocol), expected[platform](protocol ?? 'asset', encoded), path)
      }
      // The page's URLs agree with the platform forms the shell serves.
      assert.equal(convert('', 'ipc'), `${forms.ipcBase}/`)
      assert.equal(convert('', 'mirel'), `${forms.appOriginBase}/`)
    })
  }
})
