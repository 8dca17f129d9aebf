// Page script of the window group: elements marked with the attribute
// "data-mirel-drag-region" (any value but "false") move the window on a
// left click and maximise or restore it on a double click. Only the element
// that received the mousedown is tested, not its ancestors.
const osName = __TEMPLATE_os_name__

document.addEventListener('mousedown', (e) => {
  const target = e.target
  if (!target || typeof target.getAttribute !== 'function') {
    return
  }
  const region = target.getAttribute('data-mirel-drag-region')
  if (region === null || region === 'false') {
    return
  }
  if (e.button !== 0 || (e.detail !== 1 && e.detail !== 2)) {
    return
  }
  e.preventDefault()
  e.stopImmediatePropagation()
  window.__MIREL_INTERNALS__.invoke(
    e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging'
  )
})
