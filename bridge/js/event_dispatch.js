// The event dispatch function the shell's delivery scripts call: runs, for
// each listener id in order, the page callback of that listener's record in
// the listener registry. One eventData object serves all ids of an emission.
;(function () {
  const listenersObjectName = __TEMPLATE_listeners_object_name__

  function dispatch(eventData, ids) {
    const registry = window[listenersObjectName]
    const records = (registry && registry[eventData.event]) || Object.create(null)
    for (const id of ids) {
      const record = records[id]
      if (!record) {
        continue
      }
      eventData.id = id
      // One failing listener must not keep the others from the event.
      try {
        window.__MIREL_INTERNALS__.runCallback(record.handlerId, eventData)
      } catch (e) {
        console.error(e)
      }
    }
  }

  Object.defineProperty(window, __TEMPLATE_function_name__, { value: dispatch })
})()
