// Event delivery in the page: the shell's listen scripts fill the listener
// registry, its delivery scripts call the dispatch function, and the event
// group's unregisterListener drops a listener's callback.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { bridgePage, createPage, rendered } from './harness.mjs'

const REGISTRY = "window['__internal_unstable_listeners_object_id__']"
const plain = (value) => JSON.parse(JSON.stringify(value))

// A page with the bridge, a recording callback at every listener's handler
// id, and every listen script run.
function listeningPage() {
  const { listen, delivery } = rendered('events')
  const { page } = bridgePage('linux')
  page.run('var calls = []')
  for (const { handler } of Object.values(listen)) {
    page.run(`window.__MIREL_INTERNALS__.callbacks.set(${handler}, (e) => calls.push({ handler: ${handler}, id: e.id, event: e }))`)
  }
  for (const { script } of Object.values(listen)) page.run(script)
  return { page, listen, delivery }
}

const calls = (page) =>
  plain(page.run('calls').map(({ handler, id, event }) => ({ handler, id, name: event.event, payload: event.payload })))

describe('listen scripts', () => {
  test('build the registry with the stated attributes', () => {
    const { page, listen } = listeningPage()
    const registry = page.run(`Object.getOwnPropertyDescriptor(window, '__internal_unstable_listeners_object_id__')`)
    assert.deepEqual([registry.writable, registry.enumerable, registry.configurable], [false, false, false])
    assert.equal(page.run(`Object.getPrototypeOf(${REGISTRY})`), null)

    const names = page.run(`Reflect.ownKeys(${REGISTRY})`)
    assert.deepEqual([...names].sort(), ['', 'caf\u00e9', 'greet', 'mirel://resize'])
    const byName = page.run(`Object.getOwnPropertyDescriptor(${REGISTRY}, 'mirel://resize')`)
    assert.deepEqual([byName.writable, byName.enumerable], [false, false])
    assert.equal(page.run(`Object.getPrototypeOf(${REGISTRY}['mirel://resize'])`), null)

    const record = page.run(`Object.getOwnPropertyDescriptor(${REGISTRY}['mirel://resize'], '1')`)
    assert.equal(record.configurable, true)
    assert.deepEqual(plain(record.value), { target: listen.resizeWindow.target, handlerId: 501 })
    assert.deepEqual(plain(page.run(`${REGISTRY}['greet'][3]`)), { target: { kind: 'Webview', label: 'main-view' }, handlerId: 503 })
  })
})

describe('delivery scripts', () => {
  test('run each listed id that has a record, in order, with one shared event object', () => {
    const { page, delivery } = listeningPage()
    page.run(delivery.resize.script) // ids 2, 1 and 9 (no record)
    assert.deepEqual(calls(page), [
      { handler: 502, id: 2, name: 'mirel://resize', payload: { width: 800, height: 600 } },
      { handler: 501, id: 1, name: 'mirel://resize', payload: { width: 800, height: 600 } }
    ])
    const [first, second] = page.run('calls')
    assert.equal(first.event, second.event)
    assert.equal(page.warnings.length, 0)
  })

  test('names with ":", "/", letters outside ASCII and the empty name; null and array payloads', () => {
    const { page, delivery } = listeningPage()
    for (const name of ['greet', 'accented', 'empty', 'resizeNoIds', 'nobody']) page.run(delivery[name].script)
    assert.deepEqual(calls(page), [
      { handler: 503, id: 3, name: 'greet', payload: null },
      { handler: 504, id: 4, name: 'caf\u00e9', payload: 'x' },
      { handler: 505, id: 5, name: '', payload: [1, 2] }
    ])
  })

  test('the delivery script is exactly the shell form', () => {
    const { delivery } = rendered('events')
    assert.equal(delivery.resize.script,
      "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && fn({event: 'mirel://resize', payload: {\"width\":800,\"height\":600}}, [2,1,9]) })()")
  })

  test('a page without the bridge or without listeners ignores deliveries', () => {
    const { delivery } = rendered('events')
    const bare = createPage()
    bare.run(delivery.resize.script)
    const { page } = bridgePage('linux')
    page.run(delivery.resize.script)
    assert.equal(page.warnings.length + page.errors.length, 0)
  })

  test('a failing listener does not keep the event from the others', () => {
    const { page, delivery } = listeningPage()
    page.run(`window.__MIREL_INTERNALS__.callbacks.set(502, () => { throw new Error('listener bug') })`)
    page.run(delivery.resize.script)
    assert.deepEqual(calls(page).map((c) => c.handler), [501])
    assert.equal(page.errors.length, 1)
    assert.equal(page.errors[0][0].message, 'listener bug')
  })

  test('a listener whose page callback is gone produces the callback warning', () => {
    const { page, delivery } = listeningPage()
    page.run('window.__MIREL_INTERNALS__.callbacks.delete(501)')
    page.run(delivery.resize.script)
    assert.deepEqual(calls(page).map((c) => c.handler), [502])
    assert.equal(page.warnings.length, 1)
    assert.match(page.warnings[0][0], /^\[MIREL\] Couldn't find callback id 501/)
  })
})

describe('unregisterListener', () => {
  test('drops the listener callback and its record', () => {
    const { page, delivery } = listeningPage()
    page.run(`window.__MIREL_EVENT_PLUGIN_INTERNALS__.unregisterListener('mirel://resize', 2)`)
    assert.equal(page.run('window.__MIREL_INTERNALS__.callbacks.has(502)'), false)
    assert.equal(page.run('window.__MIREL_INTERNALS__.callbacks.has(501)'), true)
    assert.equal(page.run(`Object.getOwnPropertyNames(${REGISTRY}['mirel://resize']).join()`), '1')
    page.run(delivery.resize.script)
    assert.deepEqual(calls(page).map((c) => c.handler), [501])
  })

  test('listening and unregistering again and again leaves no records behind', () => {
    const { listen } = rendered('events')
    const { page } = bridgePage('linux')
    for (let i = 0; i < 50; i++) {
      page.run(listen.greet.script)
      page.run(`window.__MIREL_EVENT_PLUGIN_INTERNALS__.unregisterListener('greet', ${listen.greet.id})`)
    }
    assert.equal(page.run(`Object.getOwnPropertyNames(${REGISTRY}['greet']).length`), 0)
  })
})

describe('unlisten scripts from the shell', () => {
  test('remove the record of the listener and leave its callback to the page', () => {
    const { page, delivery, unlisten } = { ...listeningPage(), unlisten: rendered('events').unlisten }
    page.run(unlisten.resizeAny.script)
    assert.equal(page.run(`Object.getOwnPropertyNames(${REGISTRY}['mirel://resize']).join()`), '1')
    assert.equal(page.run('window.__MIREL_INTERNALS__.callbacks.has(502)'), true)
    page.run(delivery.resize.script)
    assert.deepEqual(calls(page).map((c) => c.handler), [501])
  })

  test('an unknown name or id, or a page without the registry, is no error', () => {
    const { unlisten } = rendered('events')
    const { page } = listeningPage()
    page.run(unlisten.nobody.script)
    page.run(unlisten.unknownId.script)
    assert.equal(page.run(`Object.getOwnPropertyNames(${REGISTRY}['mirel://resize']).length`), 2)
    const bare = createPage()
    bare.run(unlisten.resizeAny.script)
    assert.equal(page.errors.length + bare.errors.length, 0)
  })

  test('unknown names and ids are ignored', () => {
    const { page } = listeningPage()
    page.run(`window.__MIREL_EVENT_PLUGIN_INTERNALS__.unregisterListener('nobody', 1)`)
    page.run(`window.__MIREL_EVENT_PLUGIN_INTERNALS__.unregisterListener('mirel://resize', 99)`)
    assert.equal(page.run('window.__MIREL_INTERNALS__.callbacks.size'), 5)
    const bare = bridgePage('linux').page
    bare.run(`window.__MIREL_EVENT_PLUGIN_INTERNALS__.unregisterListener('mirel://resize', 1)`)
  })
})
