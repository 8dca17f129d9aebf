// Payload encoder: turns a call payload into the content type and body the
// shell reads. Binary payloads go as they are; anything else becomes JSON
// text, with Maps, Uint8Arrays and ArrayBuffers made plain and objects that
// carry __MIREL_TO_IPC_KEY__ replaced by what that member returns.
(function processIpcMessage(message) {
  if (message instanceof ArrayBuffer || ArrayBuffer.isView(message) || Array.isArray(message)) {
    return { contentType: 'application/octet-stream', data: message }
  }
  const data = JSON.stringify(message, (_key, value) => {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries())
    }
    if (value instanceof Uint8Array) {
      return Array.from(value)
    }
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value))
    }
    if (typeof value === 'object' && value !== null && '__MIREL_TO_IPC_KEY__' in value) {
      return value['__MIREL_TO_IPC_KEY__']()
    }
    return value
  })
  return { contentType: 'application/json', data }
})
