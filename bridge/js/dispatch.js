// `ipc`: hands one call object to the sender. With the "brownfield" pattern,
// the only one there is, calls go to `postMessage` unchanged and there is no
// isolation origin.
;(function () {
  const isolationOrigin = __TEMPLATE_isolation_origin__
  const internals = window.__MIREL_INTERNALS__

  function ipc(message) {
    internals.postMessage(message)
  }

  Object.defineProperty(internals, 'ipc', { value: Object.freeze(ipc) })
})()
