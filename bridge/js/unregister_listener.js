// Forgets one listener in the page: drops its callback and its record in the
// listener registry. The shell forgets it through "plugin:event|unlisten".
(function unregisterListener(event, eventId) {
  const registry = window[__TEMPLATE_listeners_object_name__]
  const records = registry && registry[event]
  const record = records && records[eventId]
  if (record) {
    window.__MIREL_INTERNALS__.unregisterCallback(record.handlerId)
    delete records[eventId]
  }
})
