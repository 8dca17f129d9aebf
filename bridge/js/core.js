// The callback registry, `invoke` and `convertFileSrc`.
;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const internals = window.__MIREL_INTERNALS__
  const callbacks = new Map()
  // Taken before any script of the page runs: the address a call goes to is
  // not the page's to change.
  const encodeComponent = encodeURIComponent

  // URL of a resource the shell serves under the scheme `protocol`. Windows
  // reaches custom schemes as <http|https>://<protocol>.localhost/, the other
  // platforms register them as real schemes: <protocol>://localhost/.
  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeComponent(filePath)
    return osName === 'windows'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  }

  // Random ids no entry holds: two entries under one id would hand one
  // call's answer to another and leave the first waiting for ever. With
  // thousands of calls in flight a repeated draw is no rare event. A call's
  // two ids come from one draw into one array, kept for every call.
  const draws = new Uint32Array(2)

  function newCallbackIds() {
    do {
      window.crypto.getRandomValues(draws)
    } while (draws[0] === draws[1] || callbacks.has(draws[0]) || callbacks.has(draws[1]))
    return draws
  }

  function newCallbackId() {
    return newCallbackIds()[0]
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function transformCallback(callback, once = false) {
    const id = newCallbackId()
    callbacks.set(id, (data) => {
      if (once) {
        unregisterCallback(id)
      }
      return callback && callback(data)
    })
    return id
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      return callback(data)
    }
    console.warn(
      "[MIREL] Couldn't find callback id " +
        id +
        '. This can happen when the page was reloaded while the shell was still carrying out an asynchronous operation.'
    )
  }

  // Sends waiting for `ipc` to exist. They go out in the order they were
  // made, and before any send made after `ipc` has appeared.
  const waitingSends = []
  let waitTimer = null

  function sendWaiting() {
    if (waitTimer !== null) {
      clearInterval(waitTimer)
      waitTimer = null
    }
    for (const queued of waitingSends.splice(0)) {
      queued()
    }
  }

  function sendWhenReady(send) {
    if (internals.ipc) {
      sendWaiting()
      send()
      return
    }
    waitingSends.push(send)
    if (waitTimer === null) {
      waitTimer = setInterval(() => {
        if (internals.ipc) {
          sendWaiting()
        }
      }, 50)
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      // Each entry removes both when it runs: a call is answered once.
      const ids = newCallbackIds()
      const callback = ids[0]
      const error = ids[1]
      callbacks.set(callback, (response) => {
        callbacks.delete(callback)
        callbacks.delete(error)
        resolve(response)
      })
      callbacks.set(error, (e) => {
        callbacks.delete(error)
        callbacks.delete(callback)
        reject(e)
      })

      // A call that cannot even be sent (a payload that cannot be encoded)
      // rejects its own promise and leaves the other waiting sends alone.
      sendWhenReady(() => {
        try {
          internals.ipc({ cmd, callback, error, payload, options })
        } catch (e) {
          callbacks.delete(callback)
          callbacks.delete(error)
          reject(e)
        }
      })
    })
  }

  Object.defineProperty(internals, 'convertFileSrc', { value: convertFileSrc })
  Object.defineProperty(internals, 'transformCallback', { value: transformCallback })
  Object.defineProperty(internals, 'unregisterCallback', { value: unregisterCallback })
  Object.defineProperty(internals, 'runCallback', { value: runCallback })
  Object.defineProperty(internals, 'callbacks', { value: callbacks })
  Object.defineProperty(internals, 'invoke', { value: invoke })
})()
