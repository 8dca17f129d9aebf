// The window group's drag regions.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { PLATFORMS, bridgePage, until } from './harness.mjs'

const element = (attribute) => ({ getAttribute: (name) => (name === 'data-mirel-drag-region' ? attribute : null) })

function mousedown(page, target, { button = 0, detail = 1 } = {}) {
  const event = { type: 'mousedown', target, button, detail, prevented: false, stopped: false }
  event.preventDefault = () => { event.prevented = true }
  event.stopImmediatePropagation = () => { event.stopped = true }
  for (const listener of page.listeners.mousedown ?? []) listener(event)
  return event
}

describe('drag regions', () => {
  const cases = [
    // [case, attribute value, button, click count, command or null]
    ['empty attribute, single click', '', 0, 1, 'plugin:window|start_dragging'],
    ['"true", double click', 'true', 0, 2, 'plugin:window|internal_toggle_maximize'],
    ['any value, single click', 'titlebar', 0, 1, 'plugin:window|start_dragging'],
    ['"false"', 'false', 0, 1, null],
    ['element without the attribute (a child of a region)', null, 0, 1, null],
    ['right button', '', 2, 1, null],
    ['middle button', '', 1, 2, null],
    ['triple click', '', 0, 3, null],
    ['click count 0', '', 0, 0, null]
  ]
  for (const platform of PLATFORMS) {
    test(platform, async () => {
      const { page, forms } = bridgePage(platform)
      assert.equal(page.listeners.mousedown.length, 1)
      for (const [name, attribute, button, detail, command] of cases) {
        const before = page.requests.length
        const event = mousedown(page, element(attribute), { button, detail })
        if (command === null) {
          assert.equal(page.requests.length, before, name)
          assert.deepEqual([event.prevented, event.stopped], [false, false], name)
          continue
        }
        assert.deepEqual([event.prevented, event.stopped], [true, true], name)
        assert.equal(page.requests.length, before + 1, name)
        const { url, init } = page.requests[before]
        assert.equal(url, `${forms.ipcBase}/${encodeURIComponent(command)}`, name)
        assert.equal(init.body, '{}', name)
      }
      // A target that is not an element (no getAttribute) is ignored.
      mousedown(page, {})
      mousedown(page, null)
      await until(() => page.run('window.__MIREL_INTERNALS__.callbacks.size') === 0)
    })
  }
})
