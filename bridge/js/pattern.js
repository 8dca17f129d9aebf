// The pattern record, frozen all the way down.
;(function () {
  function deepFreeze(object) {
    for (const name of Object.getOwnPropertyNames(object)) {
      const value = object[name]
      if (typeof value === 'object' && value !== null) {
        deepFreeze(value)
      }
    }
    return Object.freeze(object)
  }

  Object.defineProperty(window.__MIREL_INTERNALS__, '__MIREL_PATTERN__', {
    value: deepFreeze(__TEMPLATE_pattern__)
  })
})()
