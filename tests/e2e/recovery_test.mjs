// A web process that dies takes nothing of its document into the next one,
// in the real program. A page of the app origin (pages/recovery.html) sets a
// window menu whose items send on its page channel and calls over the
// message transport without pause; the driver kills the page's web process
// (by its id, as the system would end it), presses the old page's menu
// shortcuts while the window shows the stopped page, then presses F5. The
// document the reload brings must be answered its own call and catch
// nothing of the old one's answers or channel messages.
// Usage: node recovery_test.mjs <vantorel-pelo-e2e>
import fs from 'node:fs'
import { run, sleep, xdotool } from './driver.mjs'

const exe = process.argv[2]

// The web processes a process started (the engine names them so).
function webProcessesOf(parent) {
  const found = []
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    let stat
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8')
    } catch {
      continue
    }
    const open = stat.indexOf('('), close = stat.lastIndexOf(')')
    const comm = stat.slice(open + 1, close)
    const ppid = Number(stat.slice(close + 2).split(' ')[1])
    if (ppid === parent && comm.startsWith('WebKitWebProces')) found.push(Number(entry))
  }
  return found
}

await run('e2e_recovery', async (t) => {
  await t.start({ scenario: 'recovery', wm: true })
  const shell = t.startShell(exe)
  const id = await t.window()

  const going = await t.report('recovery-going', 60000)
  t.expect('the page called over the message transport and set its window menu',
    going && going.fellBack === true && going.menuSet === true, JSON.stringify(going))

  const victims = webProcessesOf(shell.pid)
  t.expect('the page has a web process', victims.length > 0, `children of ${shell.pid}`)
  for (const pid of victims) process.kill(pid, 'SIGKILL')
  await sleep(1500)

  // The old page's shortcuts, while the window shows the stopped page.
  xdotool('windowfocus', '--sync', id)
  for (const key of ['ctrl+shift+F9', 'ctrl+shift+F10']) {
    xdotool('key', key)
    await sleep(300)
  }
  // F5 on the stopped page loads the page that stopped, in a new process.
  xdotool('key', 'F5')
  const ready = await t.report('recovery-ready', 30000)
  t.expect('after F5, a new web process shows the page', ready && webProcessesOf(shell.pid).some((p) => !victims.includes(p)))
  t.expect('the new document\'s call is answered', ready && ready.answered === 'fresh/call', JSON.stringify(ready && ready.answered))
  const seen = (ready && ready.seen) || []
  t.expect('the new document catches nothing of the old one\'s answers', ready && seen.length === 0,
    `${seen.length} caught, the first: ${JSON.stringify(seen.slice(0, 4))}`)

  xdotool('windowfocus', '--sync', id)
  for (const key of ['ctrl+shift+F9', 'ctrl+shift+F10', 'ctrl+shift+F9']) {
    xdotool('key', key)
    await sleep(300)
  }
  const after = await t.report('recovery-after', 30000)
  const later = (after && after.seen) || []
  t.expect('the old page\'s menu brings the new document nothing', after && later.length === 0,
    `${later.length} caught, the first: ${JSON.stringify(later.slice(0, 4))}`)
  t.expect('no parked data of the old page is left to fetch', after && after.found.length === 0,
    JSON.stringify(after && after.found))

  await t.closeShell(shell, id)
}, { limitMs: 120000 })
