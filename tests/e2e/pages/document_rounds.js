// What the pages of the document tests share (after e2e_checks.js): giving
// up the custom protocol for the message transport, a window menu whose
// items send on a page channel of the document, and the parked channel data
// a document can fetch. window.DocumentRounds holds them.
;(function () {
  const { invoke, sleep } = E2E
  const internals = window.__MIREL_INTERNALS__
  const fallbackWarning = 'IPC custom protocol failed, Mirel will now use the postMessage interface instead'

  // Makes the bridge give up the custom protocol (as a blocked scheme
  // would): a header value the engine's fetch refuses. Every later call
  // goes over the message transport and is answered by a script. True once
  // the bridge said so.
  async function fallBack() {
    let warned = false
    const warn = console.warn
    console.warn = function (...args) {
      if (String(args[0]).includes(fallbackWarning)) warned = true
      return warn.apply(console, args)
    }
    internals.invoke('plugin:app|version', {}, { headers: { 'X-Blocked': 'a\nb' } }).catch(() => {})
    for (let i = 0; i < 500 && !warned; i++) await sleep(20)
    console.warn = warn
    return warned
  }

  // The window menu: Ctrl+Shift+F9 sends a message inline on a page channel
  // of this document, Ctrl+Shift+F10 one too large for a script (parked).
  async function channelMenu() {
    const channel = internals.transformCallback(() => {})
    const item = async (id, accelerator) => {
      const [rid] = await invoke('plugin:menu|new', {
        kind: 'MenuItem', options: { id, text: id.slice(0, 20), accelerator }, handler: `__CHANNEL__:${channel}`
      })
      return rid
    }
    const inline = await item('doc-secret-inline', 'Ctrl+Shift+F9')
    const parked = await item('doc-secret-parked-' + 'p'.repeat(8192), 'Ctrl+Shift+F10')
    const [sub] = await invoke('plugin:menu|new', {
      kind: 'Submenu', options: { text: 'Doc', items: [[inline, 'MenuItem'], [parked, 'MenuItem']] }
    })
    const [bar] = await invoke('plugin:menu|new', { kind: 'Menu', options: { items: [[sub, 'Submenu']] } })
    await invoke('plugin:menu|set_as_window_menu', { rid: bar })
  }

  // The parked channel data this document can fetch: ids count up from 0;
  // each id found, or answered otherwise than "data not found".
  async function parkedData() {
    const found = []
    for (let id = 0; id < 64; id++) {
      try {
        await internals.invoke('plugin:__MIREL_CHANNEL__|fetch', null, { headers: { 'Mirel-Channel-Id': String(id) } })
        found.push(id)
      } catch (e) {
        if (e !== 'data not found') found.push(`${id}: ${e}`)
      }
    }
    return found
  }

  window.DocumentRounds = { fallBack, channelMenu, parkedData }
})()
