// Page-side sender of calls (`postMessage` on the bridge object).
//
// A call goes out as a POST to the shell's `ipc` scheme and its answer comes
// back as the response. When that transport fails once, the document gives it
// up: the call is sent again, and every later call is sent, as one JSON text
// posted on the host channel (window.ipc), and the shell answers by running a
// callback script in the page.
//
// The document's id is made here, when the document starts, and goes with
// every call: what the shell sends back for the document (answers on the host
// channel, channel messages, events) runs only behind `inDocument`, so none
// of it runs in the next document of the web view, whatever that document
// has done to its built-ins.
//
// The invoke key lives only in this closure; no property of any object holds
// it. This script runs before any script of the page and takes here what it
// calls later (fetch, the host channel, JSON.stringify, ...): a page may
// replace or wrap any global or prototype member afterwards, and nothing it
// installs (a wrapper, a setter, a getter or toJSON on a prototype) ever gets
// hold of a value that carries the key. The key goes only into an object
// without a prototype that the engine's own fetch reads, and into the text
// handed to the host channel.
;(function () {
  const nativeFetch = window.fetch
  const hostPostMessage = window.ipc ? window.ipc.postMessage : undefined
  const stringify = JSON.stringify
  const entries = Object.entries
  const toText = String
  const callOn = Function.prototype.call
  const lowerCase = callOn.bind(String.prototype.toLowerCase)
  const sliceText = callOn.bind(String.prototype.slice)

  const processIpcMessage = __RAW_process_ipc_message_fn__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const invokeKey = __TEMPLATE_invoke_key__
  const invokeKeyMember = '"__MIREL_INVOKE_KEY__":' + stringify(invokeKey)
  const internals = window.__MIREL_INTERNALS__
  let customProtocolIpcFailed = false

  // 128 random bits as 32 lowercase hex digits.
  const documentId = (function () {
    const words = new Uint32Array(4)
    window.crypto.getRandomValues(words)
    let id = ''
    for (let i = 0; i < words.length; i++) {
      id += (words[i] + 0x100000000).toString(16).slice(1)
    }
    return id
  })()
  const documentIdMember = '"__MIREL_DOCUMENT_ID__":"' + documentId + '",'

  // On Windows the shell's scheme is an http(s) address, and a service
  // worker that controls the page sees every request the page makes there,
  // the key among its headers. While one does, calls take the host channel,
  // which no worker sees. The container and its getter are taken now, so a
  // page cannot hide its worker later; a custom scheme (Linux) never reaches
  // a worker.
  const controlledByWorker = (function () {
    if (osName !== 'windows') return () => false
    try {
      const container = window.navigator.serviceWorker
      if (!container) return () => false
      const readController = callOn.bind(Object.getOwnPropertyDescriptor(Object.getPrototypeOf(container), 'controller').get)
      return () => {
        try {
          return readController(container) !== null
        } catch (e) {
          return true
        }
      }
    } catch (e) {
      return () => false
    }
  })()

  function isOwnHeader(name) {
    const lower = lowerCase(toText(name))
    return (
      lower === 'content-type' ||
      lower === 'mirel-callback' ||
      lower === 'mirel-error' ||
      lower === 'mirel-invoke-key' ||
      lower === 'mirel-document-id'
    )
  }

  // The caller's extra headers first, then ours, replacing same-named ones
  // whatever their letter case.
  function requestHeaders(options, contentType, callback, error) {
    const headers = { __proto__: null }
    const extra = options && options.headers
    if (extra) {
      const list = entries(extra)
      for (let i = 0; i < list.length; i++) {
        const name = list[i][0]
        if (!isOwnHeader(name)) {
          headers[name] = list[i][1]
        }
      }
    }
    headers['Content-Type'] = contentType
    headers['Mirel-Callback'] = toText(callback)
    headers['Mirel-Error'] = toText(error)
    headers['Mirel-Invoke-Key'] = invokeKey
    headers['Mirel-Document-Id'] = documentId
    return headers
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

  // The text posted on the host channel: the call object as the payload
  // encoder writes it (binary values become arrays of numbers), with the
  // document's id and the key added as its last members. The encoder never
  // sees either.
  function postedCallText(cmd, callback, error, options, payload) {
    const call = {
      __proto__: null,
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
      payload
    }
    const text = processIpcMessage(call).data
    return sliceText(text, 0, text.length - 1) + (text.length > 2 ? ',' : '') + documentIdMember + invokeKeyMember + '}'
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message

    if (!customProtocolIpcFailed && !controlledByWorker()) {
      const { contentType, data } = processIpcMessage(payload)
      nativeFetch(internals.convertFileSrc(cmd, 'ipc'), {
        __proto__: null,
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
          (answer) => {
            try {
              internals.runCallback(answer[0], answer[1])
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

    hostPostMessage(postedCallText(cmd, callback, error, options, payload))
  }

  Object.defineProperty(internals, 'postMessage', { value: sendIpcMessage })
  // Whether this is the document `id`: the condition in front of every
  // script the shell runs in a page. A comparison of two strings, which no
  // page script can change.
  Object.defineProperty(internals, 'inDocument', { value: (id) => id === documentId })
})()
