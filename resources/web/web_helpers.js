// Helpers of the HTML component control. They run in an isolated world, so the page's own scripts
// (which are off anyway) can neither see nor replace them; they share only the DOM with the page.
var korvantis = (function () {
  function body() { return document.body; }
  // The content as stored: plain text when the body holds only text, else the body's markup, or the
  // whole document when the page was stored as one.
  function content(whole) {
    var b = body();
    if (!b) return { ok: false };
    var hasElements = false;
    for (var node = b.firstChild; node; node = node.nextSibling)
      if (node.nodeType === 1 && !(node.nodeName === 'BR' && !node.nextSibling)) { hasElements = true; break; }
    if (!hasElements) {
      var text = b.textContent.replace(/\u00a0/g, ' ');
      return { ok: true, plain: true, text: text.trim() === '' ? '' : text };
    }
    if (!whole) return { ok: true, plain: false, text: b.innerHTML };
    var editable = b.getAttribute('contenteditable');
    b.removeAttribute('contenteditable');
    var html = document.documentElement.outerHTML;
    if (editable !== null) b.setAttribute('contenteditable', editable);
    return { ok: true, plain: false, text: html };
  }
  function setEditable(on) {
    var b = body();
    if (!b) return false;
    if (on) {
      b.setAttribute('contenteditable', 'true');
      b.focus();
    } else {
      b.removeAttribute('contenteditable');
    }
    return true;
  }
  function exec(command, value) {
    if (!body() || !body().isContentEditable) return false;
    return document.execCommand(command, false, value === undefined ? null : value);
  }
  function selectedText() {
    var s = window.getSelection();
    return s ? s.toString() : '';
  }
  // The selection as character offsets into the body's text, for the text tools.
  function selection() {
    var s = window.getSelection();
    var b = body();
    if (!s || !b || s.rangeCount === 0) return { start: 0, length: 0 };
    var r = s.getRangeAt(0);
    if (!b.contains(r.startContainer)) return { start: 0, length: 0 };
    var before = document.createRange();
    before.setStart(b, 0);
    before.setEnd(r.startContainer, r.startOffset);
    return { start: before.toString().length, length: r.toString().length };
  }
  function select(start, length) {
    var b = body();
    if (!b) return false;
    var walker = document.createTreeWalker(b, NodeFilter.SHOW_TEXT);
    var at = 0, range = document.createRange(), startSet = false, endSet = false, node, last = null;
    range.setStart(b, 0);
    range.setEnd(b, 0);
    // A start between two text nodes belongs to the later one, an end to the earlier one.
    while ((node = walker.nextNode())) {
      var len = node.data.length;
      last = node;
      if (!startSet && start < at + len) { range.setStart(node, start - at); startSet = true; }
      if (startSet && start + length <= at + len) { range.setEnd(node, start + length - at); endSet = true; break; }
      at += len;
    }
    if (last && !startSet) range.setStart(last, last.data.length);
    if (last && !endSet) range.setEnd(last, last.data.length);
    var s = window.getSelection();
    s.removeAllRanges();
    s.addRange(range);
    return true;
  }
  function insertHTML(html) { return exec('insertHTML', html); }
  return { content: content, setEditable: setEditable, exec: exec, selectedText: selectedText,
           selection: selection, select: select, insertHTML: insertHTML };
})();
