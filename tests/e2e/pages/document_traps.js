// What a page that comes after another in the same web view can install to
// catch what was meant for the page before it: wrappers of the registry's
// Map methods, of JSON.parse, Function.prototype.apply and call and of the
// console, and getters where the event scripts look. Each notes anything
// that carries the earlier page's data (the marker "doc-secret") or runs a
// callback this page never registered. Loaded as the page's first script;
// window.DocumentTraps.seen is what it caught.
;(function () {
  const internals = window.__MIREL_INTERNALS__
  const registry = internals.callbacks
  const apply = Reflect.apply
  const setAdd = Set.prototype.add
  const setHas = Set.prototype.has
  const stringify = JSON.stringify
  const includes = String.prototype.includes
  const push = Array.prototype.push
  const seen = []
  const mine = new Set()
  let busy = false

  function text(value) {
    try {
      const s = apply(stringify, JSON, [value])
      return s === undefined ? String(value) : s
    } catch (e) {
      return String(value)
    }
  }
  function note(what) {
    apply(push, seen, [String(what).slice(0, 160)])
  }
  // Notes a value that carries the earlier page's data.
  function look(where, values) {
    if (busy) return
    busy = true
    try {
      for (let i = 0; i < values.length; i++) {
        const t = text(values[i])
        if (apply(includes, t, ['doc-secret'])) note(where + ': ' + t)
      }
    } finally {
      busy = false
    }
  }

  const mapSet = Map.prototype.set
  const mapGet = Map.prototype.get
  Map.prototype.set = function (key) {
    if (this === registry) apply(setAdd, mine, [key])
    return apply(mapSet, this, arguments)
  }
  Map.prototype.get = function (key) {
    if (this === registry && !apply(setHas, mine, [key])) {
      note('an answer for callback ' + key + ', which this page never registered')
      return function (data) {
        note('callback ' + key + ' got ' + text(data))
      }
    }
    return apply(mapGet, this, arguments)
  }
  const parse = JSON.parse
  JSON.parse = function () {
    look('JSON.parse', arguments)
    return apply(parse, JSON, arguments)
  }
  for (const name of ['apply', 'call']) {
    const original = Function.prototype[name]
    Function.prototype[name] = function () {
      look('Function.prototype.' + name, arguments)
      return apply(original, this, arguments)
    }
  }
  for (const name of ['warn', 'error', 'log']) {
    const original = console[name]
    console[name] = function () {
      look('console.' + name, arguments)
      for (let i = 0; i < arguments.length; i++) {
        if (apply(includes, String(arguments[i]), ["Couldn't find callback id"])) note('console.' + name + ': ' + arguments[i])
      }
      return apply(original, console, arguments)
    }
  }
  Object.defineProperty(window, '__internal_unstable_listeners_object_id__', {
    get() {
      note('the listener registry was looked up')
      return undefined
    },
    configurable: true
  })

  window.DocumentTraps = { seen }
})()
