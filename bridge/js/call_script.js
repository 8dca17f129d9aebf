// Page-side sender of calls (`postMessage` on the bridge object).
//
// A call goes out as a POST to the shell's `ipc` scheme and its answer comes
// back as the response. When that transport fails once, the document gives it
// up: the call is sent again, and every later call is sent, as one JSON text
// posted on the host channel (window.ipc), and the shell answers by running a
// callback script in the page.
//
// The invoke key lives only in this closure; no property of any object holds it.
;(function () {
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const invokeKey = __TEMPLATE_invoke_key__
  const internals = window.__MIREL_INTERNALS__
  let customProtocolIpcFailed = false

  // The caller's extra headers first, then ours, replacing same-named ones
  // whatever their letter case.
  function requestHeaders(options, contentType, callback, error) {
    const own = {
      'Content-Type': contentType,
      'Mirel-Callback': String(callback),
      'Mirel-Error': String(error),
      'Mirel-Invoke-Key': invokeKey
    }
    const ownNames = Object.keys(own).map((name) => name.toLowerCase())
    const headers = {}
    const extra = options && options.headers
    if (extra) {
      for (const [name, value] of Object.entries(extra)) {
        if (!ownNames.includes(name.toLowerCase())) {
          headers[name] = value
        }
      }
    }
    return Object.assign(headers, own)
  }

  // The answer's value, by the response's content type (up to the first comma).
  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0]
    switch (contentType) {
      case 'application/json':
        return response.json()
      case 'text/plain':
        return response.text()
      default:
        return response.arrayBuffer()
    }
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message

    if (!customProtocolIpcFailed) {
      const { contentType, data } = processIpcMessage(payload)
      fetch(internals.convertFileSrc(cmd, 'ipc'), {
        method: 'POST',
        body: data,
        headers: requestHeaders(options, contentType, callback, error)
      })
        .then((response) =>
          readBody(response).then((value) => [
            response.headers.get('Mirel-Response') === 'ok' ? callback : error,
            value
          ])
        )
        // Only a failed request or an unreadable response switches transports;
        // a page callback that throws is reported, and the call is not sent again.
        .then(
          ([id, value]) => {
            try {
              internals.runCallback(id, value)
            } catch (e) {
              console.error(e)
            }
          },
          (e) => {
            console.warn('IPC custom protocol failed, Mirel will now use the postMessage interface instead', e)
            customProtocolIpcFailed = true
            // A re-send that cannot go out either (a payload that cannot be
            // written as JSON, a host channel that throws) settles the call
            // through its error callback instead of leaving it waiting.
            try {
              sendIpcMessage(message)
            } catch (sendError) {
              try {
                internals.runCallback(error, sendError)
              } catch (callbackError) {
                console.error(callbackError)
              }
            }
          }
        )
      return
    }

    const { data } = processIpcMessage({
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
      payload,
      __MIREL_INVOKE_KEY__: invokeKey
    })
    window.ipc.postMessage(data)
  }

  Object.defineProperty(internals, 'postMessage', { value: sendIpcMessage })
})()
