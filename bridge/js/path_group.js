// Page script of the path group: this platform's path separator and list
// delimiter.
Object.defineProperty(window.__MIREL_INTERNALS__.plugins, 'path', {
  value: { sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ }
})
