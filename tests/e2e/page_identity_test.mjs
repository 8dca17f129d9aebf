// Page identity on the message transport, in the real engine: a hostile
// remote page (remote/page_identity.html) sets every trap a page can set for
// the invoke key and must see none of it; then it makes calls, with callback
// ids of its own choice, while its main frame is redirected to the app
// origin. Each of them must be judged by the remote page's own address: the
// answers that come back are refusals only, and no call runs.
// Usage: node page_identity_test.mjs <vantorel-pelo-e2e>
import { run, sleep, poll } from './driver.mjs'

const exe = process.argv[2]
const SUCCESS = 0x50000000
const FAILURE = 0x60000000

await run('e2e_page_identity', async (t) => {
  await t.start({ scenario: 'page_identity', wm: true })
  const shell = t.startShell(exe)
  const id = await t.window()

  const remote = await t.report('identity-remote', 30000)
  if (remote) t.pageChecks(remote)

  // The remote page reports the answers it sees until its document goes.
  const beacons = () => t.server.state.reports.filter((r) => r.name === 'identity-old')
  let last = -1
  await poll(async () => {
    const count = beacons().length
    if (count > 0 && count === last) return true
    last = count
    await sleep(2000)
    return false
  }, 30000, 'the remote page stops reporting').catch((e) => t.record('the remote page\'s document goes', false, e.message))

  const ids = beacons().flatMap((b) => b.ids || [])
  const sent = Math.max(0, ...beacons().map((b) => b.sent || 0))
  const ran = ids.filter((id) => id >= SUCCESS && id < SUCCESS + 0x1000000)
  const refusedIds = ids.filter((id) => id >= FAILURE && id < FAILURE + 0x1000000)
  console.log(`the remote page sent ${sent} calls; answers it saw: ${refusedIds.length} refusals, ${ran.length} successes`)
  t.expect('no call the remote page made during its navigation ran', ran.length === 0,
    `${ran.length} calls were answered with success, the first ids ${ran.slice(0, 5).map((id) => id - SUCCESS).join(', ')}`)
  t.expect('the remote page\'s calls were answered with refusals', refusedIds.length > 0, `${ids.length} answers seen`)
  t.expect('the redirect to the app origin was requested', t.server.requested('/pelo/redirect').length === 1)

  // The refused calls of the page that went hold nothing.
  await t.closeShell(shell, id)
})
