// "plugin:app|bundle_type" from a copy of the test build whose installer
// code was written as the Debian package's is (tools/bundle_marker.py set
// ... DEB): a page of the app origin gets "deb", where the bare build says
// "nsis".
// Usage: node bundle_type_test.mjs <vantorel-pelo-e2e> <bundle_marker.py>
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { run, slow, wmctrl } from './driver.mjs'

const [exe, tool] = process.argv.slice(2)
const marker = (...args) =>
  execFileSync('python3', [tool, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 60000 }).trim()

await run('e2e_bundle_type', async (t) => {
  await t.start({ scenario: 'bundle', wm: true })
  const copy = path.join(t.tmp, 'vantorel-pelo-deb')
  fs.copyFileSync(exe, copy)
  fs.chmodSync(copy, 0o755)
  t.expect('the bare build carries the code NSS', marker('get', exe) === 'NSS')
  marker('set', copy, 'DEB')
  t.expect('the copy carries the code DEB', marker('get', copy) === 'DEB')

  const shell = t.startShell(copy)
  const id = await t.window()
  const report = await t.report('bundle', 30000)
  if (report) {
    t.pageChecks(report)
    t.expect('"plugin:app|bundle_type" answers "deb"', report.answer === 'deb', `answered ${JSON.stringify(report.answer)}`)
  }
  // Closing the window ends the shell with 0 (in the sanitizer build this is
  // when the leak check runs).
  wmctrl('-i', '-c', id)
  const exit = await t.shellExit(shell, 30000 * slow)
  t.expect('the shell ends with code 0 when its window is closed', exit && exit.code === 0,
    `${JSON.stringify(exit)}; ${shell.output().slice(-2000)}`)
  if (t.results.some((r) => !r.ok)) console.log(`--- shell output ---\n${shell.output().slice(-4000)}`)
})
