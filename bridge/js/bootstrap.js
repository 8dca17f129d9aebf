// Marks the document as hosted by the shell and creates the bridge object
// that the scripts after this one fill in.
Object.defineProperty(window, 'isMirel', { value: true })
if (window.__MIREL_INTERNALS__ === undefined) {
  Object.defineProperty(window, '__MIREL_INTERNALS__', { value: { plugins: {} } })
}
