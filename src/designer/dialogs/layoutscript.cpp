/*
 * Supplies the script the HTML layout dialog injects into its page when the document is ready. The
 * script defines window.zvk once, adds drag handles for elements whose id is ZorvekSheet or
 * ZorvekParam followed by digits, and puts the document into design mode. The dialog reads the
 * page back through zvk.html(). That copy has the handles removed and the doctype put back at the
 * front.
 */
#include "designer/dialogs/layoutscript.h"

// Returns a string literal with static storage, so the caller may keep the pointer for as long as
// the program runs. Nothing is allocated.
const char* LayoutEditScript()
{
    // If window.zvk already exists, the script returns at once, so running it twice adds no second
    // set of handles. For a move, the handles are hidden while elementFromPoint runs, so they
    // never count as the drop target. moveTo then places the part before the child whose middle
    // lies below the pointer, inside the body, a table cell or a block that holds only blocks. For
    // a resize, each side is set to the start size plus the mouse offset, with 10 px as the floor.
    // For example, 200×100 dragged by (+30, −120) becomes 230×10.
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
  const line = mark('div', 'height:0;border-top:3px solid #e06000;pointer-events:none;');
  line.setAttribute('data-zvk-drop', '1');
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
  function ours(e) { return e.nodeType !== 1 || e.hasAttribute('data-zvk-ui'); }
  function isBlock(e) {
    return /^(block|list-item|table|flex|grid|flow-root)$/.test(getComputedStyle(e).display);
  }
  // Where parts go between other blocks: the body, a table cell, a block of blocks.
  function isContainer(e) {
    if (e === document.body || e.tagName === 'TD' || e.tagName === 'TH') return true;
    if (!isBlock(e) || partOf(e) || !e.firstElementChild) return false;
    for (const n of e.childNodes)
      if (n.nodeType === 3 ? n.data.trim() !== '' : n.nodeType === 1 && !ours(n) && !isBlock(n)) return false;
    return true;
  }
  // The place between blocks nearest to the viewport point (x, y), as the parent and
  // the node the part goes before (null: at its end); never inside a text or a part.
  function dropPlace(part, x, y) {
    let e = document.elementFromPoint(x, y) || document.body;
    if (e === document.documentElement || !document.body.contains(e)) e = document.body;
    if (part.contains(e)) return null;
    let block = partOf(e) || e;
    while (block !== document.body && !isContainer(block) && !(isBlock(block) && isContainer(block.parentElement)))
      block = block.parentElement;
    if (!isContainer(block) || partOf(block)) {
      const r = block.getBoundingClientRect();
      return {parent: block.parentElement, before: y < r.top + r.height / 2 ? block : block.nextSibling};
    }
    for (const c of block.children) {
      if (c === part || ours(c)) continue;
      const r = c.getBoundingClientRect();
      if (r.height > 0 && y < r.top + r.height / 2) return {parent: block, before: c};
    }
    return {parent: block, before: null};
  }
  // The drop indicator: a line where the part would land.
  function indicate(place) {
    if (!place) { line.style.display = 'none'; return; }
    let y, r;
    let next = place.before;
    while (next && (next.nodeType !== 1 || ours(next) || next === current)) next = next.nextSibling;
    if (next) {
      r = next.getBoundingClientRect();
      y = r.top;
    } else {
      r = place.parent.getBoundingClientRect();
      const last = [...place.parent.children].filter(c => !ours(c) && c !== current).pop();
      y = last ? last.getBoundingClientRect().bottom : r.top;
    }
    Object.assign(line.style, {display: 'block', left: (r.left + window.scrollX) + 'px',
                               top: (y + window.scrollY - 1) + 'px', width: Math.max(20, r.width) + 'px'});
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
    else {
      Object.assign(mover.style, {left: (e.clientX + window.scrollX - 6) + 'px', top: (e.clientY + window.scrollY - 6) + 'px'});
      show(false);
      indicate(dropPlace(current, e.clientX, e.clientY));
      show(true);
    }
    e.preventDefault();
  }, true);
  document.addEventListener('mouseup', function (e) {
    if (!drag) return;
    const d = drag;
    drag = null;
    indicate(null);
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
    // Drops the part between the blocks nearest to the viewport point (x, y).
    moveTo: function (part, x, y) {
      show(false);
      const target = dropPlace(part, x, y);
      place();
      if (!target || target.before === part) return false;
      target.parent.insertBefore(part, target.before);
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
