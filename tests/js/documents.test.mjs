// What the shell sends a document runs in that document only. Every script
// comes behind the guard of the document that made the call; the next
// document of the web view runs none of it, whatever it has done to its
// built-ins before the script arrives.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { PLATFORMS, bridgePage, rendered, shellResponse, until } from './harness.mjs'

const INTERNALS = 'window.__MIREL_INTERNALS__'
const file = rendered('documents')

// The id a page's bridge made for its document, as its first call carries it.
async function documentIdOf(page) {
  await page.run(`${INTERNALS}.invoke('plugin:app|name')`)
  return page.requests[0].init.headers['Mirel-Document-Id']
}

const guardFor = (id) => file.guard.replace(file.zeroId, id)

// A next document that wraps everything an answer could pass through and
// notes what it sees; it also puts its own getters where the event scripts
// look for the listener registry.
const TRAPS = `
  var seen = []
  var apply = Reflect.apply
  function note(what) { seen[seen.length] = what }
  ;[[Map.prototype, ['get', 'has', 'set', 'delete']], [Function.prototype, ['apply', 'call', 'bind']],
    [JSON, ['parse', 'stringify']], [Promise.prototype, ['then', 'catch']], [console, ['warn', 'error', 'log']],
    [Object, ['create', 'defineProperty', 'freeze']], [window.crypto, ['getRandomValues']]].forEach(function (entry) {
    entry[1].forEach(function (name) {
      var original = entry[0][name]
      entry[0][name] = function () { note(name); return apply(original, this, arguments) }
    })
  })
  Object.defineProperty(window, '__internal_unstable_listeners_object_id__', {
    get: function () { note('listeners'); return {} }, configurable: true
  })
  window.__MIREL_INTERNALS__.callbacks.set = function () { note('callbacks.set') }
  seen.length = 0
`

describe('scripts for one document', () => {
  for (const platform of PLATFORMS) {
    test(`run nothing in the next document of the web view (${platform})`, async () => {
      const previous = bridgePage(platform).page
      const guard = guardFor(await documentIdOf(previous))
      const { page } = bridgePage(platform)
      page.run(TRAPS)
      const before = { requests: page.requests.length, warnings: page.warnings.length, errors: page.errors.length }
      for (const [name, script] of Object.entries(file.forms)) {
        assert.equal(page.run(guard + script), false, name)
        assert.equal(page.run('seen.length'), 0, name)
      }
      await new Promise((resolve) => setTimeout(resolve, 10))
      assert.equal(page.run('seen.join(", ")'), '')
      assert.deepEqual(
        { requests: page.requests.length, warnings: page.warnings.length, errors: page.errors.length },
        before,
        'no fetch, warning or console message'
      )
    })
  }

  test('run in their own document', async () => {
    const { page } = bridgePage('linux', {
      respond: () => shellResponse('{"secret":"parked"}', { contentType: 'application/json', mirelResponse: 'ok' })
    })
    const guard = guardFor(await documentIdOf(page))
    page.run(`var got = []; [777, 778, 779].forEach((id) => ${INTERNALS}.callbacks.set(id, (v) => got.push([id, v])))`)
    page.run(guard + file.forms.result)
    page.run(guard + file.forms.error)
    page.run(guard + file.forms.channelMessage)
    page.run(guard + file.forms.callbackChannelParked)
    await until(() => page.run('got.length') === 4)
    assert.deepEqual(JSON.parse(page.run('JSON.stringify(got)')), [
      [777, { secret: 'answer' }],
      [778, 'secret refusal'],
      [779, { message: 'secret', index: 0 }],
      [777, { secret: 'parked' }]
    ])
    assert.equal(page.requests[1].init.headers['Mirel-Channel-Id'], '0')
  })

  test('a script for no document, or for an id of another form, runs nowhere', async () => {
    const { page } = bridgePage('linux')
    const own = await documentIdOf(page)
    page.run(`var ran = 0; ${INTERNALS}.callbacks.set(777, () => { ran++ })`)
    page.run(file.noIdGuard + file.forms.result)
    // The page's own id, written otherwise.
    for (const id of [own.toUpperCase(), ` ${own}`, own.slice(1)]) {
      assert.equal(page.run(`${INTERNALS}.inDocument(${JSON.stringify(id)})`), false)
    }
    assert.equal(page.run(`${INTERNALS}.inDocument(${JSON.stringify(own)})`), true)
    assert.equal(page.run('ran'), 0)
  })
})
