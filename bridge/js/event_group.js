// Page script of the event group.
Object.defineProperty(window, '__MIREL_EVENT_PLUGIN_INTERNALS__', {
  value: { unregisterListener: __RAW_unregister_listener_function__ }
})
