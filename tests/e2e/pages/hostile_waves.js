// Waves of forged and malformed calls, shared by the hostile remote page
// (remote/hostile.html) and the hostile page of the app origin
// (pages/hostile.html). Each wave is a table of cases, input -> the exact
// answer the shell must give; after each wave a well-formed call must still
// be answered correctly. The page reports markers around its flood of calls
// so that the driver can read the shell's memory at those moments, and it
// reports every text it got back, so that the driver can look for the invoke
// key in them.
;(function () {
  const { check, eq, ok, show, sleep, waitFor, report, finish } = E2E
  const internals = window.__MIREL_INTERNALS__

  // Everything the shell says to the page outside a promise: its console
  // errors (unreadable posted calls) and the bridge's warnings.
  const consoleErrors = []
  const consoleWarnings = []
  const realError = console.error
  const realWarn = console.warn
  console.error = function (...args) {
    consoleErrors.push(args.map(String).join(' '))
    return realError.apply(console, args)
  }
  console.warn = function (...args) {
    consoleWarnings.push(args.map(String).join(' '))
    return realWarn.apply(console, args)
  }

  // Every text the page received, for the driver's look for the key.
  const seen = []
  const keep = (value) => {
    seen.push(typeof value === 'string' ? value : show(value))
    return value
  }

  // The JSON reader's messages for the bodies and texts of the cases below
  // (they name the problem and where it is).
  const LIBRARY = '[json.exception.parse_error.101] parse error at line 1, column '
  const SURROGATE = 'syntax error while parsing value - invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF; last read: '
  const READER = {
    truncated: LIBRARY + "20: syntax error while parsing array - unexpected end of input; expected ']'",
    nested: 'recursion limit exceeded at line 1 column 129',
    // The junk begins with the byte 0xFF, which the page reads back as U+FFFD.
    junk: LIBRARY + "1: syntax error while parsing value - invalid literal; last read: '\ufffd'",
    // Four megabytes of it get the same answer: the reader's nesting check
    // ends at the junk's first NUL byte, as the reader itself does, so the
    // first fault named is the one at its first byte.
    bigJunk: LIBRARY + "1: syntax error while parsing value - invalid literal; last read: '\ufffd'",
    surrogate: LIBRARY + '16: ' + SURROGATE + '\'"\\udc80\'',
    postedWord: LIBRARY + "1: syntax error while parsing value - invalid literal; last read: 'h'",
    postedTruncated: LIBRARY + "31: syntax error while parsing object key - invalid string: missing closing quote; last read: '\"call'; expected string literal",
    postedJunk: LIBRARY + "1: syntax error while parsing value - invalid literal; last read: 'x'",
    postedSurrogate: LIBRARY + '21: ' + SURROGATE + '\'"plugin:\\udc80\'',
    payloadNested: 'recursion limit exceeded at line 1 column 136',
    // Posted, the column depends on the callback ids the bridge drew.
    payloadNestedPosted: 'recursion limit exceeded at line 1 column N',
    eventSurrogate: LIBRARY + '16: ' + SURROGATE + '\'"\\udc80\'',
    eventSurrogatePosted: LIBRARY + 'N: ' + SURROGATE + '\'"\\udc80\''
  }

  const WRONG_KEY = 'wrongwrongwrongwrong'
  const ipcUrl = 'ipc://localhost/'
  const fallbackWarning = 'IPC custom protocol failed, Mirel will now use the postMessage interface instead'

  function settle(promise, ms = 20000) {
    let timer
    return Promise.race([
      promise.then((value) => ({ value: keep(value) }), (error) => ({ error: keep(error) })),
      new Promise((resolve) => {
        timer = setTimeout(() => resolve({ timeout: true }), ms)
      })
    ]).finally(() => clearTimeout(timer))
  }

  // A request to the call scheme made by hand: any headers (pairs, so that
  // a name can repeat), any body. {status, text} or {dropped} when the shell
  // gave no answer (the engine fails the request).
  async function forged(path, headers, body, method = 'POST') {
    try {
      const response = await fetch(ipcUrl + path, { method, headers, body })
      const text = keep(await response.text())
      return { status: response.status, text }
    } catch (e) {
      return { dropped: true }
    }
  }

  // A text posted on the host channel by hand; the console error the shell
  // runs in the page in answer, or null when none comes.
  async function posted(text, ms = 5000) {
    const before = consoleErrors.length
    window.ipc.postMessage(text)
    try {
      await waitFor(() => consoleErrors.length > before, ms, 'console error')
    } catch {
      return null
    }
    return keep(consoleErrors[before])
  }

  // Bytes that look random but are the same in every run (the reader's
  // message depends on them); the first is 0xFF, not UTF-8.
  const junk = (bytes) => {
    const out = new Uint8Array(bytes)
    let x = 0x9e3779b9
    for (let i = 0; i < bytes; i++) {
      x ^= x << 13
      x ^= x >>> 17
      x ^= x << 5
      out[i] = x & 0xff
    }
    out[0] = 0xff
    return out
  }
  const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth)

  // ---- the custom protocol, requests made by hand --------------------------------
  // Well-formed but for the case's own fault; the wrong key makes a request
  // that the reader accepts a dropped one.
  const good = [
    ['Content-Type', 'application/json'],
    ['Mirel-Invoke-Key', WRONG_KEY],
    ['Mirel-Callback', '1'],
    ['Mirel-Error', '2']
  ]
  const without = (name) => good.filter(([n]) => n !== name)
  const withHeader = (name, value) => [...without(name), [name, value]]

  function requestCases(readerMessage) {
    const big = 'k'.repeat(256 * 1024)
    return [
      ['no invoke-key header', 'plugin:app|name', without('Mirel-Invoke-Key'), '{}', { status: 500, text: 'missing Mirel-Invoke-Key header' }],
      ['an invoke key with a byte outside ASCII', 'plugin:app|name', withHeader('Mirel-Invoke-Key', 'wrong\u00e9'), '{}',
        { status: 500, text: 'Mirel invoke key header value must be a string' }],
      ['no callback header', 'plugin:app|name', without('Mirel-Callback'), '{}', { status: 500, text: 'missing Mirel-Callback header' }],
      ['no error header', 'plugin:app|name', without('Mirel-Error'), '{}', { status: 500, text: 'missing Mirel-Error header' }],
      ['a callback id of 2^32', 'plugin:app|name', withHeader('Mirel-Callback', '4294967296'), '{}',
        { status: 500, text: 'Mirel callback header value must be a numeric string' }],
      ['a callback id of 2^64', 'plugin:app|name', withHeader('Mirel-Callback', '18446744073709551616'), '{}',
        { status: 500, text: 'Mirel callback header value must be a numeric string' }],
      ['a negative error id', 'plugin:app|name', withHeader('Mirel-Error', '-1'), '{}',
        { status: 500, text: 'Mirel error header value must be a numeric string' }],
      ['an error id with a byte outside ASCII', 'plugin:app|name', withHeader('Mirel-Error', '1\u00ff'), '{}',
        { status: 500, text: 'Mirel error header value must be a string' }],
      ['a repeated callback header (joined "1, 2")', 'plugin:app|name', [...good, ['Mirel-Callback', '2']], '{}',
        { status: 500, text: 'Mirel callback header value must be a numeric string' }],
      ['a repeated invoke-key header', 'plugin:app|name', [...good, ['Mirel-Invoke-Key', WRONG_KEY]], '{}', { dropped: true }],
      ['a 256 KB invoke key', 'plugin:app|name', withHeader('Mirel-Invoke-Key', big), '{}', { dropped: true }],
      ['a 256 KB header of its own', 'plugin:app|name', [...good, ['X-Big', big]], '{}', { dropped: true }],
      ['a 256 KB callback id', 'plugin:app|name', withHeader('Mirel-Callback', '1'.repeat(256 * 1024)), '{}',
        { status: 500, text: 'Mirel callback header value must be a numeric string' }],
      ['a content type that is no MIME type', 'plugin:app|name', withHeader('Content-Type', 'not a type'), '{}',
        { status: 500, text: 'unknown content type' }],
      ['JSON with a charset', 'plugin:app|name', withHeader('Content-Type', 'application/json; charset=utf-8'), '{}',
        { status: 500, text: 'content type application/json; charset=utf-8 is not implemented' }],
      ['a content type of text', 'plugin:app|name', withHeader('Content-Type', 'text/html'), '<p>',
        { status: 500, text: 'content type text/html is not implemented' }],
      ['truncated JSON', 'plugin:app|name', good, '{"paths": ["a", "b"', { status: 500, text: readerMessage.truncated }],
      ['JSON nested 100000 deep', 'plugin:app|name', good, nested(100000), { status: 500, text: readerMessage.nested }],
      ['64 bytes of junk as JSON', 'plugin:app|name', good, junk(64), { status: 500, text: readerMessage.junk }],
      ['4 MB of junk as JSON', 'plugin:app|name', good, junk(4 * 1024 * 1024), { status: 500, text: readerMessage.bigJunk }],
      ['4 MB of junk as bytes', 'plugin:app|name', withHeader('Content-Type', 'application/octet-stream'), junk(4 * 1024 * 1024),
        { dropped: true }],
      ['a lone surrogate escaped in the JSON body', 'plugin:event|emit', good, '{"event":"\\udc80"}',
        { status: 500, text: readerMessage.surrogate }],
      ['invalid UTF-8 in the command name', 'plugin%3Aevent%7C%FF%FEemit', good, '{}', { dropped: true }],
      ['a command name of an unknown group', 'plugin%3Anosuch%7Cx', good, '{}', { dropped: true }],
      ['a well-formed call with a wrong key', 'plugin%3Aapp%7Cname', good, '{}', { dropped: true }],
      ['GET', 'plugin:app|name', [], undefined, { status: 405, text: 'only POST and OPTIONS are allowed' }, 'GET']
    ]
  }

  // ---- the message transport, texts posted by hand --------------------------------
  function postedCases(readerMessage) {
    const call = (fields) => JSON.stringify({ cmd: 'plugin:app|name', callback: 1, error: 2, payload: {}, options: null,
      __MIREL_INVOKE_KEY__: WRONG_KEY, ...fields })
    const minus = (name) => {
      const fields = { cmd: 'plugin:app|name', callback: 1, error: 2, payload: {}, __MIREL_INVOKE_KEY__: WRONG_KEY }
      delete fields[name]
      return JSON.stringify(fields)
    }
    return [
      ['not JSON', 'hello', 'JSON error: ' + readerMessage.postedWord],
      ['truncated JSON', call({}).slice(0, 30), 'JSON error: ' + readerMessage.postedTruncated],
      ['JSON nested 100000 deep', nested(100000), 'JSON error: ' + readerMessage.nested],
      ['3 MB of junk', 'x'.repeat(3 * 1024 * 1024), 'JSON error: ' + readerMessage.postedJunk],
      ['an array', '[1,2]', 'JSON error: expected a call object, found array'],
      ['no cmd', minus('cmd'), 'JSON error: missing field `cmd`'],
      ['a cmd that is a number', call({ cmd: 7 }), 'JSON error: invalid type for field `cmd`: expected a string'],
      ['no callback', minus('callback'), 'JSON error: missing field `callback`'],
      ['a callback id of 2^32', call({ callback: 4294967296 }), 'JSON error: invalid value for field `callback`: expected u32'],
      ['a negative callback id', call({ callback: -1 }), 'JSON error: invalid value for field `callback`: expected u32'],
      ['a fractional error id', call({ error: 1.5 }), 'JSON error: invalid value for field `error`: expected u32'],
      ['an error id of 2^53', call({ error: 2 ** 53 }), 'JSON error: invalid value for field `error`: expected u32'],
      ['no payload', minus('payload'), 'JSON error: missing field `payload`'],
      ['options that are a string', call({ options: 'x' }), 'JSON error: invalid type for field `options`: expected an object'],
      ['a header name with a space', call({ options: { headers: { 'Bad Name': 'x' } } }), 'JSON error: invalid header `Bad Name` `x`'],
      ['a header value with a line break', call({ options: { headers: { 'X-A': 'a\nb' } } }), 'JSON error: invalid header `X-A` `a\nb`'],
      ['a header value that is a number', call({ options: { headers: { 'X-A': 5 } } }), 'JSON error: invalid header `X-A` `5`'],
      ['no invoke key', minus('__MIREL_INVOKE_KEY__'), 'JSON error: missing field `__MIREL_INVOKE_KEY__`'],
      ['an invoke key that is a number', call({ __MIREL_INVOKE_KEY__: 5 }),
        'JSON error: invalid type for field `__MIREL_INVOKE_KEY__`: expected a string'],
      ['a lone surrogate in the command name', call({}).replace('"plugin:app|name"', '"plugin:\\udc80|name"'),
        'JSON error: ' + readerMessage.postedSurrogate],
      // Well-formed with a wrong key: dropped, nothing comes back.
      ['a well-formed call with a wrong key', call({}), null],
      ['an unknown group with a wrong key', call({ cmd: 'plugin:nosuch|x' }), null],
      ['a 1 MB wrong key', call({ __MIREL_INVOKE_KEY__: 'k'.repeat(1024 * 1024) }), null]
    ]
  }

  // ---- calls with the real key, through the bridge ---------------------------------
  // Each: [name, cmd, payload, options, expected]; expected {value} or {error}.
  // On the message transport a call whose text the shell cannot read gets
  // no answer, only a console error ({console}).
  function keyedCases(local, transport, readerMessage) {
    const unreadable = (key) => (transport === 'custom protocol' ? { error: readerMessage[key] } : { console: 'JSON error: ' + readerMessage[key + 'Posted'] })
    const acl = (cmd) => ({ error: `Command ${cmd} not allowed by ACL` })
    const longName = 'plugin:app|' + 'n'.repeat(100 * 1024)
    const cases = [
      ['an unknown group', 'plugin:nosuch|x', {}, undefined, acl('plugin:nosuch|x')],
      ['an unknown group the table grants', 'plugin:tray|set_tooltip', { tooltip: 'x' }, undefined,
        local ? { error: 'plugin tray not found' } : acl('plugin:tray|set_tooltip')],
      ['an application command', 'pelo\u00e9_x', {}, undefined, { error: 'Command pelo\u00e9_x not found' }],
      ['a 100 KB command name', longName, {}, undefined, acl(longName)],
      ['a payload nested 100 deep', 'plugin:app|name', JSON.parse(nested(100)), undefined,
        local ? { value: 'Vantorel Pelo' } : acl('plugin:app|name')],
      // (A plain array would go as bytes: the object makes it JSON.)
      ['a payload nested 5000 deep', 'plugin:app|name', { deep: JSON.parse(nested(5000)) }, undefined, unreadable('payloadNested')],
      ['an event name with a lone surrogate', 'plugin:event|emit', { event: '\udc80', payload: 1 }, undefined, unreadable('eventSurrogate')],
      ['an event name outside the permitted characters', 'plugin:event|emit', { event: 'a b\u00e9', payload: 1 }, undefined,
        local ? { error: 'invalid args `event` for command `emit`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.' }
          : acl('plugin:event|emit')],
      ['a channel id nothing was parked under (2^32 - 1)', 'plugin:__MIREL_CHANNEL__|fetch', null,
        { headers: { 'Mirel-Channel-Id': '4294967295' } }, { error: 'data not found' }],
      ['a channel id of 2^32', 'plugin:__MIREL_CHANNEL__|fetch', null, { headers: { 'Mirel-Channel-Id': '4294967296' } },
        { error: 'missing channel id header' }],
      ['a channel id that is no number', 'plugin:__MIREL_CHANNEL__|fetch', null, { headers: { 'Mirel-Channel-Id': 'abc' } },
        { error: 'missing channel id header' }]
    ]
    return cases.map(([name, ...rest]) => [`${name} (${transport})`, ...rest])
  }

  // The call every wave ends with: the shell must still answer it right.
  async function wellFormed(local, label) {
    await check(`after ${label}: a well-formed call is answered correctly`, async () => {
      if (local) {
        eq(await E2E.invoke('plugin:path|join', { paths: ['a', label.length.toString()] }), `a/${label.length}`, 'answer')
      } else {
        await E2E.refused('plugin:app|name', {}, 'Command plugin:app|name not allowed by ACL')
      }
    })
  }

  async function keyedWave(local, transport, readerMessage) {
    for (const [name, cmd, payload, options, expected] of keyedCases(local, transport, readerMessage)) {
      await check(name, async () => {
        const errorsBefore = consoleErrors.length
        const got = await settle(internals.invoke(cmd, payload, options), 'console' in expected ? 2000 : 20000)
        if ('console' in expected) {
          eq(got, { timeout: true }, 'no answer')
          const columnFree = (text) => text.replace(/column \d+/, 'column N')
          eq(consoleErrors.slice(errorsBefore).map(columnFree), [expected.console], 'console errors')
          return
        }
        const shown = (v) => (typeof v === 'string' && v.length > 200 ? v.slice(0, 200) + '...' : v)
        if ('value' in expected) {
          ok('value' in got, `answered ${show(got)}`)
          eq(got.value, expected.value, 'answer')
        } else {
          ok('error' in got, `answered ${show(got)}`)
          ok(got.error === expected.error, `refused with ${show(shown(got.error))}, expected ${show(shown(expected.error))}`)
        }
      })
    }
  }

  // Callback ids chosen by the page: at the 32-bit limit and past it, sent
  // with the bridge's own sender (the key included).
  async function callbackIdWave(local, transport) {
    const ran = []
    const register = (id) => internals.callbacks.set(id, (data) => ran.push({ id, data: keep(data) }))
    const cases = [
      // [name, callback, error, answered by (id), answer]
      ['success id 2^32 - 1', 4294967295, 4294967294, local ? 4294967295 : 4294967294,
        local ? 'Vantorel Pelo' : 'Command plugin:app|name not allowed by ACL'],
      ['success id 0', 0, 4294967293, local ? 0 : 4294967293,
        local ? 'Vantorel Pelo' : 'Command plugin:app|name not allowed by ACL']
    ]
    if (transport === 'custom protocol') {
      // The request cannot be read; the page's error callback gets the text.
      cases.push(['success id 2^32', 4294967296, 4294967292, 4294967292, 'Mirel callback header value must be a numeric string'])
      cases.push(['error id 2^53', 5, 2 ** 53, 2 ** 53, 'Mirel error header value must be a numeric string'])
    } else {
      cases.push(['success id 2^32', 4294967296, 4294967292, null, 'JSON error: invalid value for field `callback`: expected u32'])
      cases.push(['error id 2^53', 5, 2 ** 53, null, 'JSON error: invalid value for field `error`: expected u32'])
    }
    for (const [name, callback, error, answeredBy, answer] of cases) {
      await check(`a call with ${name} (${transport})`, async () => {
        ran.length = 0
        register(callback)
        register(error)
        const errorsBefore = consoleErrors.length
        internals.postMessage({ cmd: 'plugin:app|name', callback, error, payload: {}, options: undefined })
        if (answeredBy !== null) {
          await waitFor(() => ran.length > 0, 10000, 'an answer')
          await sleep(50)
          eq(ran, [{ id: answeredBy, data: answer }], 'callbacks run')
        } else {
          await waitFor(() => consoleErrors.length > errorsBefore, 10000, 'a console error')
          eq(consoleErrors[errorsBefore], answer, 'console error')
          await sleep(100)
          eq(ran, [], 'callbacks run')
        }
        internals.callbacks.delete(callback)
        internals.callbacks.delete(error)
      })
    }
  }

  async function requestWave(local, readerMessage) {
    for (const [name, path, headers, body, expected, method] of requestCases(readerMessage)) {
      await check(`a request made by hand: ${name}`, async () => {
        const got = await forged(path, headers, body, method)
        if (got.text && got.text.length > 300) got.text = got.text.slice(0, 300) + '...'
        eq(got, expected, 'answer')
      })
    }
    await wellFormed(local, 'the requests made by hand')
  }

  async function postedWave(local, readerMessage) {
    for (const [name, text, expected] of postedCases(readerMessage)) {
      await check(`a posted text: ${name}`, async () => {
        const got = await posted(text, expected === null ? 600 : 8000)
        eq(got === null ? null : got.length > 400 ? got.slice(0, 400) + '...' : got, expected, 'console error')
      })
    }
    await wellFormed(local, 'the posted texts')
  }

  // 10,000 calls in flight at once; every one must be answered right.
  async function flood(local, transport, count = 10000) {
    const page = local ? 'local' : 'remote'
    await report('hostile-flood-start', { transport, page })
    const t0 = performance.now()
    const calls = []
    for (let i = 0; i < count; i++) {
      // (Generous limits: they are watchdogs, for the sanitizer build too.)
      calls.push(settle(local ? internals.invoke('plugin:path|join', { paths: ['f', String(i)] }) : internals.invoke('plugin:app|name'), 200000))
    }
    const answers = await Promise.all(calls)
    const ms = performance.now() - t0
    seen.length = Math.min(seen.length, 1000) // the flood's answers are checked below, not kept
    await report('hostile-flood-answered', { transport, page, ms })
    await check(`${count} calls in flight at once over the ${transport} are each answered correctly`, () => {
      const wrong = []
      answers.forEach((a, i) => {
        const right = local ? a.value === `f/${i}` : a.error === 'Command plugin:app|name not allowed by ACL'
        if (!right) wrong.push(`#${i}: ${show(a)}`)
      })
      ok(wrong.length === 0, `${wrong.length} wrong answers, the first: ${wrong.slice(0, 3).join('; ')}`)
    }, 240000)
    // The allocator's moment before the driver reads the memory again.
    await sleep(3000)
    await report('hostile-flood-settled', { transport, page })
    await wellFormed(local, `the flood over the ${transport}`)
  }

  // Makes the bridge give up the custom protocol (as a blocked scheme
  // would): a header value the engine's fetch refuses.
  async function fallBack() {
    internals.invoke('plugin:app|version', {}, { headers: { 'X-Blocked': 'a\nb' } }).catch(() => {})
    await check('the bridge goes over to the message transport', () =>
      waitFor(() => consoleWarnings.some((w) => w.includes(fallbackWarning)), 10000, 'the fallback warning'))
  }

  // What a page can read: its globals' names and string values, the bridge
  // object's members, the document, storage.
  function readable() {
    const texts = []
    for (const name of Object.getOwnPropertyNames(window)) {
      texts.push(name)
      try {
        if (typeof window[name] === 'string') texts.push(window[name])
      } catch {}
    }
    for (const name of Object.getOwnPropertyNames(internals)) {
      texts.push(name)
      try {
        texts.push(show(internals[name]))
        if (typeof internals[name] === 'function') texts.push(String(internals[name]))
      } catch {}
    }
    texts.push(document.documentElement.outerHTML, document.cookie, JSON.stringify({ ...localStorage }), JSON.stringify({ ...sessionStorage }))
    for (const s of document.scripts) texts.push(s.textContent)
    return texts
  }

  async function run(local) {
    const readerMessage = READER
    await wellFormed(local, 'the start')
    await requestWave(local, readerMessage)
    await keyedWave(local, 'custom protocol', readerMessage)
    await wellFormed(local, 'the calls with the key over the custom protocol')
    await callbackIdWave(local, 'custom protocol')
    await wellFormed(local, 'the callback ids over the custom protocol')
    await flood(local, 'custom protocol')
    await postedWave(local, readerMessage)
    await fallBack()
    await keyedWave(local, 'message transport', readerMessage)
    await wellFormed(local, 'the calls with the key over the message transport')
    await callbackIdWave(local, 'message transport')
    await wellFormed(local, 'the callback ids over the message transport')
    if (local) await flood(local, 'message transport')
    return { readable: readable(), seen: seen.slice(0, 2000), consoleErrors: consoleErrors.slice(-200), consoleWarnings }
  }

  window.Hostile = { run }
})()
