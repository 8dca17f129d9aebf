// Payload encoder: turns a call payload into the content type and body the
// shell reads. Binary payloads go as they are; anything else becomes JSON
// text, with Maps, Uint8Arrays and ArrayBuffers made plain and objects that
// carry __MIREL_TO_IPC_KEY__ replaced by what that member returns. What it
// uses is taken when the bridge is set up, before any script of the page runs.
(function () {
  const stringify = JSON.stringify
  const isArray = Array.isArray
  const isView = ArrayBuffer.isView
  const arrayFrom = Array.from
  const fromEntries = Object.fromEntries
  const NativeMap = Map
  const NativeUint8Array = Uint8Array
  const NativeArrayBuffer = ArrayBuffer

  return function processIpcMessage(message) {
    if (message instanceof NativeArrayBuffer || isView(message) || isArray(message)) {
      return { contentType: 'application/octet-stream', data: message }
    }
    const data = stringify(message, (_key, value) => {
      if (value instanceof NativeMap) {
        return fromEntries(value.entries())
      }
      if (value instanceof NativeUint8Array) {
        return arrayFrom(value)
      }
      if (value instanceof NativeArrayBuffer) {
        return arrayFrom(new NativeUint8Array(value))
      }
      if (typeof value === 'object' && value !== null && '__MIREL_TO_IPC_KEY__' in value) {
        return value['__MIREL_TO_IPC_KEY__']()
      }
      return value
    })
    return { contentType: 'application/json', data }
  }
})()
