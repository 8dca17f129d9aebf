// What the shell sends a document never reaches the next document of the
// same web view, in the real engine. A page of the app origin
// (pages/documents.html) calls without pause over the message transport and
// goes while the answers are on their way: by a reload, by a navigation to
// a hostile remote page (remote/documents_next.html) and by a step back in
// the history to that page. The document that follows each time wraps what
// an answer passes through (pages/document_traps.js) and must catch none of
// the earlier page's answers. The earlier page's window menu sends on a
// page channel of that page; its shortcuts, pressed while the remote page
// is shown, must bring the remote page neither the inline nor the parked
// message, and no parked data is left for it to fetch.
// Usage: node documents_test.mjs <vantorel-pelo-e2e>
import { run, sleep, xdotool } from './driver.mjs'

const exe = process.argv[2]

await run('e2e_documents', async (t) => {
  await t.start({ scenario: 'documents', wm: true })
  const shell = t.startShell(exe)
  const id = await t.window()

  const caughtNothing = (name, report) => {
    const seen = (report && report.seen) || []
    t.expect(name, report && seen.length === 0, `${seen.length} caught, the first: ${JSON.stringify(seen.slice(0, 4))}`)
  }

  const reload = await t.report('documents-reload', 60000)
  caughtNothing('after a reload, the new document catches nothing of the old one\'s answers', reload)

  const ready = await t.report('documents-next-ready', 60000)
  caughtNothing('after a navigation to a remote page, it catches nothing of the app page\'s answers', ready)
  if (ready) {
    xdotool('windowfocus', '--sync', id)
    for (const key of ['ctrl+shift+F9', 'ctrl+shift+F10', 'ctrl+shift+F9']) {
      xdotool('key', key)
      await sleep(500)
    }
  }
  const next = await t.report('documents-next', 60000)
  caughtNothing('the shortcuts of the app page\'s menu bring the remote page none of its channel\'s messages', next)
  t.expect('no parked data is left for the remote page to fetch', next && next.found.length === 0,
    JSON.stringify(next && next.found))

  const back = await t.report('documents-back', 60000)
  caughtNothing('after a step back in the history, the remote page catches nothing of the app page\'s answers', back)
  if (back) console.log(`the remote page came back ${back.fromPageCache ? 'from the page cache' : 'by a new load'}`)

  // Each round did go over to the message transport and set what it needed.
  const going = t.server.state.reports.filter((r) => r.name === 'documents-going')
  t.expect('each round of the app page called over the message transport',
    going.length === 3 && going.every((r) => r.fellBack === true), JSON.stringify(going).slice(0, 500))
  t.expect('the app page set its window menu', going.some((r) => r.round === 'navigate' && r.menuSet === true),
    JSON.stringify(going).slice(0, 500))

  await t.closeShell(shell, id)
}, { limitMs: 150000 })
