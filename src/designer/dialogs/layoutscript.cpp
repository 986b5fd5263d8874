#include "designer/dialogs/layoutscript.h"

const char* LayoutEditScript()
{
    return R"JS((function () {
  if (window.zvk) return;
  const partId = /^Zorvek(Sheet|Param)\d+$/;
  function mark(tag, css) {
    const e = document.createElement(tag);
    e.setAttribute('data-zvk-ui', '1');
    e.contentEditable = 'false';
    e.style.cssText = 'position:absolute;display:none;z-index:2147483647;' + css;
    (document.body || document.documentElement).appendChild(e);
    return e;
  }
  const frame = mark('div', 'border:1px dashed #0060c0;pointer-events:none;');
  const mover = mark('div', 'width:12px;height:12px;background:#0060c0;cursor:move;');
  const sizer = mark('div', 'width:10px;height:10px;background:#0060c0;cursor:nwse-resize;');
  mover.title = 'Drag to move';
  sizer.title = 'Drag to size';
  let current = null;
  let drag = null;

  function partOf(node) {
    for (let n = node; n && n.nodeType === 1; n = n.parentElement)
      if (partId.test(n.id || '')) return n;
    return null;
  }
  function show(on) {
    for (const e of [frame, mover, sizer]) e.style.display = on ? 'block' : 'none';
  }
  function place() {
    if (!current || !current.isConnected) { show(false); return; }
    const r = current.getBoundingClientRect();
    const x = r.left + window.scrollX, y = r.top + window.scrollY;
    show(true);
    Object.assign(frame.style, {left: x + 'px', top: y + 'px', width: r.width + 'px', height: r.height + 'px'});
    Object.assign(mover.style, {left: (x - 6) + 'px', top: (y - 6) + 'px'});
    Object.assign(sizer.style, {left: (x + r.width - 5) + 'px', top: (y + r.height - 5) + 'px'});
  }

  document.addEventListener('mouseover', function (e) {
    if (drag || (e.target.hasAttribute && e.target.hasAttribute('data-zvk-ui'))) return;
    const part = partOf(e.target);
    if (part) { current = part; place(); }
  }, true);
  mover.addEventListener('mousedown', function (e) {
    drag = {mode: 'move'};
    e.preventDefault(); e.stopPropagation();
  });
  sizer.addEventListener('mousedown', function (e) {
    const r = current.getBoundingClientRect();
    drag = {mode: 'size', x: e.clientX, y: e.clientY, w: r.width, h: r.height};
    e.preventDefault(); e.stopPropagation();
  });
  document.addEventListener('mousemove', function (e) {
    if (!drag) return;
    if (drag.mode === 'size')
      zvk.resize(current, drag.w + e.clientX - drag.x, drag.h + e.clientY - drag.y);
    else
      Object.assign(mover.style, {left: (e.clientX + window.scrollX - 6) + 'px', top: (e.clientY + window.scrollY - 6) + 'px'});
    e.preventDefault();
  }, true);
  document.addEventListener('mouseup', function (e) {
    if (!drag) return;
    const d = drag;
    drag = null;
    if (d.mode === 'move') zvk.moveTo(current, e.clientX, e.clientY);
    place();
    e.preventDefault();
  }, true);
  window.addEventListener('scroll', place);
  window.addEventListener('resize', place);

  window.zvk = {
    resize: function (part, width, height) {
      part.style.width = Math.max(10, Math.round(width)) + 'px';
      part.style.height = Math.max(10, Math.round(height)) + 'px';
      place();
    },
    // Drops the part at the caret position under the viewport point (x, y).
    moveTo: function (part, x, y) {
      show(false);
      const range = document.caretRangeFromPoint(x, y);
      place();
      if (!range || part.contains(range.startContainer)) return false;
      const other = partOf(range.startContainer.nodeType === 1 ? range.startContainer
                                                                : range.startContainer.parentElement);
      if (other) {
        const r = other.getBoundingClientRect();
        other.parentNode.insertBefore(part, y < r.top + r.height / 2 ? other : other.nextSibling);
      } else {
        range.insertNode(part);
      }
      current = part;
      place();
      return true;
    },
    html: function () {
      const copy = document.documentElement.cloneNode(true);
      for (const e of copy.querySelectorAll('[data-zvk-ui]')) e.remove();
      const type = document.doctype ? new XMLSerializer().serializeToString(document.doctype) + '\n' : '';
      return type + copy.outerHTML;
    }
  };
  document.designMode = 'on';
})();)JS";
}
