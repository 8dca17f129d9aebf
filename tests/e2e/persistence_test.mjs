// Two runs of the shell on one profile (the same XDG_DATA_HOME): what the
// ERP page stored in local storage and the cookie the ERP server set in the
// first run are there in the second. Each run ends by the close button of
// the last window, and the shell exits with 0.
// Usage: node persistence_test.mjs <vantorel-pelo-e2e>
import fs from 'node:fs'
import path from 'node:path'
import { run, sleep, slow, wmctrl } from './driver.mjs'

const exe = process.argv[2]

await run('e2e_persistence', async (t) => {
  await t.start({ scenario: 'persistence', wm: true })
  const cookie = `pelo_session=s${Date.now()}`

  // First run: the server sets a cookie with the page.
  t.server.state.setCookies = [`${cookie}; Max-Age=3600; Path=/; SameSite=Lax; HttpOnly`]
  let shell = t.startShell(exe)
  let id = await t.window()
  const first = await t.report('storage')
  if (!first) return
  t.expect('first run: the profile starts empty', first.before === null, `found ${first.before}`)
  await sleep(300)
  wmctrl('-i', '-c', id)
  let exit = await t.shellExit(shell, 15000 * slow)
  t.expect('first run: closing the last window ends the shell with 0', exit && exit.code === 0,
    exit ? JSON.stringify(exit) : `still running after ${15 * slow} s`)
  t.expect('the profile folder is under XDG_DATA_HOME', fs.existsSync(path.join(t.dataHome, 'com.vantorel.pelo')))

  // Second run, same profile, no new cookie.
  t.server.state.setCookies = []
  t.server.state.reports.length = 0
  const requestsBefore = t.server.state.requests.length
  shell = t.startShell(exe)
  id = await t.window()
  const second = await t.report('storage')
  if (!second) return
  t.expect('second run: local storage kept the value of the first run', second.before === first.stored,
    `found ${second.before}, expected ${first.stored}`)
  const pageRequest = t.server.state.requests.slice(requestsBefore).find((r) => r.path === '/pelo')
  t.expect('second run: the ERP server gets the cookie of the first run',
    pageRequest && `pelo_session=${pageRequest.cookies.pelo_session}` === cookie,
    `cookies sent: ${JSON.stringify(pageRequest && pageRequest.cookies)}`)
  wmctrl('-i', '-c', id)
  exit = await t.shellExit(shell, 15000 * slow)
  t.expect('second run: closing the last window ends the shell with 0', exit && exit.code === 0,
    exit ? JSON.stringify(exit) : `still running after ${15 * slow} s`)
})
