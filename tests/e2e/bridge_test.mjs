// The bridge as pages see it, in one run of the shell:
//   the remote ERP page (remote/bridge.html): refusals, the channel fetch, the
//     bridge object, the app origin as the ERP origin reads it, window.open;
//   then a page of the app origin (pages/local.html): granted and refused
//     commands, the event bus, the app origin's headers;
//   then pages/transport.html: custom protocol, fallback to the message
//     transport with its warning, 10 MB answers;
//   then pages/channel.html: a page channel fed by menu-item shortcuts.
// Usage: node bridge_test.mjs <vantorel-pelo-e2e>
import path from 'node:path'
import { run, sleep, xdotool } from './driver.mjs'

const exe = process.argv[2]

await run('e2e_bridge', async (t) => {
  await t.start({ scenario: 'bridge', wm: true })
  const shell = t.startShell(exe)
  const id = await t.window()

  const remote = await t.report('remote', 30000)
  if (remote) t.pageChecks(remote)
  const ready = await t.report('remote-ready')

  if (ready) {
    // A real click (a user gesture) on the page's button, which calls
    // window.open and clicks a link with target _blank.
    const before = t.visibleWindows()
    xdotool('mousemove', '--window', id, '640', '400')
    xdotool('click', '1')
    const opened = await t.report('remote-open')
    if (opened) t.pageChecks(opened)
    await sleep(1000)
    const after = t.visibleWindows()
    // (Under the window manager the frame is a top-level window too.)
    t.expect('window.open and target=_blank open no second window', before.length > 0 && after.length === before.length,
      `visible windows before ${before.length}, after ${after.length}`)
    t.expect('the new-window page was never requested', t.server.requested('/pelo/popup.html').length === 0)
  }

  const local = await t.report('local', 30000)
  if (local) {
    t.pageChecks(local)
    const expected = path.join(t.dataHome, 'com.vantorel.pelo', 'logs')
    t.expect('"plugin:path|resolve_directory" 17 is the profile\'s logs folder under XDG_DATA_HOME',
      local.dataFolder === expected, `answered ${local.dataFolder}, expected ${expected}`)
    t.expect('the app-origin page reported from the origin mirel://localhost', local.origin === 'mirel://localhost',
      `origin ${local.origin}`)
  }

  const transport = await t.report('transport', 60000)
  if (transport) t.pageChecks(transport)

  // Shortcuts of the page's menu items send on its page channel.
  const channelReady = await t.report('channel-ready')
  if (channelReady && channelReady.ready) {
    xdotool('windowfocus', '--sync', id)
    for (const key of ['ctrl+shift+F7', 'ctrl+shift+F8', 'ctrl+shift+F7']) {
      xdotool('key', key)
      await sleep(400)
    }
  }
  const channel = await t.report('channel')
  if (channel) t.pageChecks(channel)

  // The pages' channels, callbacks and the 10 MB answers hold nothing up.
  await t.closeShell(shell, id)
})
