// The timing loop of the end-to-end benchmark, shared by the shell's page and
// the bare web view's page. The program starts a batch with
// benchRun(id, kind, size, count); the page makes `count` round trips one
// after the other, timing each with performance.now(), and hands the
// samples (milliseconds) to window.benchReport. A wrong answer ends the
// batch with an error instead.
//
//   shell    invoke(<command>, {<argument>: text}) through the shell; the
//            answer is the same text
//   bytes    fetch POST of raw bytes to the bare web view's scheme, answered
//            as they came; read as an ArrayBuffer
//   json     the same with {data: text} as JSON text both ways (stringify,
//            response.json()), as the shell's page script does
//   message  {id, data} as JSON text on window.webkit.messageHandlers.echo;
//            the answer comes back as a script that calls __echoReply
//
// Size 0 is the small call: the text "a/b".
//
// Two more workloads (options.workload):
//   rgba     a large answer: invoke('plugin:image|rgba') of an image of
//            `size` bytes (made once per size through plugin:image|new),
//            against fetching the same JSON array text (json) or the same
//            bytes (bytes) from the floor's scheme
//   burst    `size` small calls at once, one sample for all of them:
//            invoke() of the command against as many JSON fetches
//
// The engine coarsens performance.now() to steps of 1 ms, more than a small
// call takes. So each round trip starts right at a step of the clock, and
// where in its last step it ended is read by counting spins of the clock
// until the next step: the end lies that fraction of a step (the most spins
// over one whole step seen in the batch) before the next step. The spins
// come after the answer and before the next call, never inside a round trip.
;(function () {
  const echoUrl = 'floor://localhost/echo'
  const pendingEchoes = new Map()
  let echoSeq = 0

  window.__echoReply = function (message) {
    const resolve = pendingEchoes.get(message.id)
    pendingEchoes.delete(message.id)
    if (resolve) resolve(message)
  }

  function expect(ok, what) {
    if (!ok) throw new Error('wrong answer: ' + what)
  }

  function textOf(size) {
    return size === 0 ? 'a/b' : 'a'.repeat(size)
  }

  // The byte every test image is filled with: each one is "97," in JSON.
  const rgbaByte = 97
  const rgbaImages = new Map()

  function shellRgba(size) {
    const invoke = window.__MIREL_INTERNALS__.invoke
    let rid = rgbaImages.get(size)
    const check = (v) => expect(v.length === size && v[0] === rgbaByte && v[size - 1] === rgbaByte, 'rgba of ' + size)
    return async () => {
      if (rid === undefined) {
        // Made before the first timed call (see benchRun's `prepare`).
        const width = 256
        rid = await invoke('plugin:image|new', { rgba: new Array(size).fill(rgbaByte), width, height: size / 4 / width })
        rgbaImages.set(size, rid)
        return
      }
      return invoke('plugin:image|rgba', { rid }).then(check)
    }
  }

  function floorRgba(size, asJson) {
    const url = 'floor://localhost/' + (asJson ? 'array/' : 'bytes/') + size
    return () =>
      fetch(url)
        .then((r) => (asJson ? r.json() : r.arrayBuffer()))
        .then((v) => {
          const n = asJson ? v.length : v.byteLength
          expect(n === size, 'floor array of ' + size)
        })
  }

  function burstOf(size, one) {
    return () => {
      const all = []
      for (let i = 0; i < size; i++) all.push(one())
      return Promise.all(all)
    }
  }

  const workloads = {
    rgba: {
      shell: (size) => shellRgba(size),
      bytes: (size) => floorRgba(size, false),
      json: (size) => floorRgba(size, true)
    },
    burst: {
      shell: (size, options) => burstOf(size, senders.shell(0, options)),
      bytes: (size) => burstOf(size, senders.bytes(0)),
      json: (size) => burstOf(size, senders.json(0))
    }
  }

  const senders = {
    shell(size, options) {
      const text = textOf(size)
      const args = { [options.argument]: text }
      const invoke = window.__MIREL_INTERNALS__.invoke
      return () => invoke(options.command, args).then((v) => expect(v === text, 'shell echo of ' + text.length))
    },
    bytes(size) {
      const body = new Uint8Array(size === 0 ? 3 : size).fill(97)
      return () =>
        fetch(echoUrl, { method: 'POST', body, headers: { 'Content-Type': 'application/octet-stream' } })
          .then((r) => r.arrayBuffer())
          .then((b) => expect(b.byteLength === body.length, 'bytes echo of ' + body.length))
    },
    json(size) {
      const payload = { data: textOf(size) }
      return () =>
        fetch(echoUrl, { method: 'POST', body: JSON.stringify(payload), headers: { 'Content-Type': 'application/json' } })
          .then((r) => r.json())
          .then((v) => expect(v.data === payload.data, 'JSON echo of ' + payload.data.length))
    },
    message(size) {
      const data = textOf(size)
      return () =>
        new Promise((resolve) => {
          const id = ++echoSeq
          pendingEchoes.set(id, resolve)
          window.webkit.messageHandlers.echo.postMessage(JSON.stringify({ id, data }))
        }).then((m) => expect(m.data === data, 'message echo of ' + data.length))
    }
  }

  // The smallest step of the page's clock, in ms (the engine may coarsen it).
  window.benchClockStep = function () {
    let step = Infinity
    let last = performance.now()
    for (let seen = 0; seen < 20; ) {
      const now = performance.now()
      if (now !== last) {
        step = Math.min(step, now - last)
        last = now
        seen++
      }
    }
    return step
  }

  // Waits for the clock's next step; returns its value.
  function nextStep() {
    const from = performance.now()
    let now
    while ((now = performance.now()) === from) {}
    return now
  }

  // Spins of the clock over one whole step: the most seen in this batch
  // (the scheduler can only make a count smaller, never bigger).
  let spinsPerStep = 0

  // The time of an event that has just happened, finer than the clock's
  // step. `calibrate` also counts the spins over the whole step after it.
  function finerNow(calibrate) {
    const during = performance.now()
    let toStep = 0
    let step
    while ((step = performance.now()) === during) toStep++
    if (calibrate || spinsPerStep === 0) {
      let whole = 0
      while (performance.now() === step) whole++
      spinsPerStep = Math.max(spinsPerStep, whole)
    }
    // The end lies within its step whatever the counts say.
    return Math.max(during, step - Math.min(1, toStep / Math.max(spinsPerStep, 1)) * (step - during))
  }

  window.benchRun = async function (id, kind, size, count, options) {
    try {
      options = options || {}
      const workload = options.workload && workloads[options.workload]
      const make = workload ? workload[kind] : senders[kind]
      if (!make) throw new Error('no ' + kind + ' sender for ' + options.workload)
      const send = make(size, options)
      // The rgba sender's first call makes its image, untimed.
      if (options.workload === 'rgba' && kind === 'shell' && !rgbaImages.has(size)) await send()
      const samples = []
      spinsPerStep = 0
      for (let i = 0; i < count; i++) {
        const start = nextStep()
        await send()
        samples.push(finerNow(i < 16 || i % 8 === 0) - start)
      }
      window.benchReport({ id, samples })
    } catch (e) {
      window.benchReport({ id, error: String((e && e.message) || e) })
    }
  }
})()
