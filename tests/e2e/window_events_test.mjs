// Window events reach a page of the app origin in the window "main", under
// a window manager (openbox): "mirel://resize" after a resize; a listener of
// "mirel://close-requested" with the target Window "main" holds the window
// open when its close button is pressed; with only a listener of target Any
// the window closes and the shell ends with status 0. Then a second run of
// the shell: a page that holds the close request goes to a remote page
// without unlistening; its listener goes with it and the close button closes
// the window.
// Usage: node window_events_test.mjs <vantorel-pelo-e2e>
import { run, sleep, slow, xdotool, wmctrl } from './driver.mjs'

const exe = process.argv[2]

await run('e2e_window_events', async (t) => {
  await t.start({ scenario: 'window_events', wm: true })
  const shell = t.startShell(exe)
  const id = await t.window()
  if (!(await t.report('events-ready', 20000))) return

  xdotool('windowsize', id, '1000', '700')
  const resized = await t.report('resized')
  if (resized) t.pageChecks(resized)

  // The close button, as the window manager delivers it.
  t.expect('wmctrl asks the window to close', wmctrl('-i', '-c', id) !== null)
  const held = await t.report('close-held')
  if (held) t.pageChecks(held)
  await sleep(500)
  t.expect('a Window-target listener of the close request keeps the window open', t.isViewable(id))
  t.expect('the shell is still running after the held close request',
    (await Promise.race([shell.exit, sleep(10).then(() => 'running')])) === 'running', shell.output().slice(-2000))

  if (!(await t.report('any-ready'))) return
  wmctrl('-i', '-c', id)
  const exit = await t.shellExit(shell, 15000 * slow)
  t.expect('with only an Any-target listener the close button closes the window and the shell exits with 0',
    exit && exit.code === 0, exit ? `exit ${JSON.stringify(exit)}` : `the shell did not end within ${15 * slow} s`)
  if (t.results.some((r) => !r.ok)) console.log(`--- shell output ---\n${shell.output().slice(-4000)}`)

  // The listener of a page that went elsewhere holds nothing.
  t.server.setScenario('close_after_navigation')
  const second = t.startShell(exe)
  const secondId = await t.window()
  if (!(await t.report('hold-ready', 20000))) return
  wmctrl('-i', '-c', secondId)
  const holding = await t.report('held')
  if (holding) t.pageChecks(holding)
  t.expect('the window stays open while the page that holds its close request is there', t.isViewable(secondId))
  if (!(await t.report('left', 20000))) return
  wmctrl('-i', '-c', secondId)
  const secondExit = await t.shellExit(second, 15000 * slow)
  t.expect('once that page went to a remote page, the close button closes the window and the shell exits with 0',
    secondExit && secondExit.code === 0, secondExit ? `exit ${JSON.stringify(secondExit)}` : `the shell did not end within ${15 * slow} s`)
  if (t.results.some((r) => !r.ok)) console.log(`--- shell output ---\n${second.output().slice(-4000)}`)
})
