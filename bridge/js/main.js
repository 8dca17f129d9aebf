// The bridge's main script. Its pieces run in this order: prototype freezing
// (when switched on), the pattern record, `ipc`, the callback registry with
// `invoke`, and the event dispatch function.
;(function () {
  __RAW_freeze_prototype__;
  __RAW_pattern_script__;
  __RAW_ipc_script__;
  __RAW_core_script__;
  __RAW_event_initialization_script__;
})()
