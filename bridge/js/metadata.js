// Labels of the window and the web view that hold this document.
Object.defineProperty(window.__MIREL_INTERNALS__, 'metadata', {
  value: {
    currentWindow: { label: __RAW_window_label__ },
    currentWebview: { label: __RAW_webview_label__ }
  }
})
