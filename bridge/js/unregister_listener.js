// Drops the page callback of one listener record. The record itself stays;
// the shell forgets the listener through "plugin:event|unlisten".
(function unregisterListener(event, eventId) {
  const registry = window[__TEMPLATE_listeners_object_name__]
  const records = registry && registry[event]
  const record = records && records[eventId]
  if (record) {
    window.__MIREL_INTERNALS__.unregisterCallback(record.handlerId)
  }
})
