// Helpers of the HTML component control. They run in an isolated world, so the page's own scripts
// (which are off anyway) can neither see nor replace them; they share only the DOM with the page.
var korvantis = (function () {
  function body() { return document.body; }
  // A long page (only those load from our page files) lays out what comes into view: each top-level
  // block skips its layout until it nears the screen, its height estimated until it has been shown.
  // Whatever needs exact pixel positions asks for the whole layout once (exactLayout), or, for the scroll
  // position, for the blocks down to the end of the view (exactAbove).
  var perfSheet = null, userSheet = null, frameSheet = null, exactBlocks = 0;
  var skipped = '{ content-visibility: auto; contain-intrinsic-size: auto 4em; }';
  // A page is read in its window: text wraps to it, and a preformatted block keeps its lines by
  // scrolling sideways itself, so the page never grows wider than the window.
  var readingSheet = new CSSStyleSheet();
  readingSheet.replaceSync('body { overflow-wrap: break-word; }' +
                           ' pre, listing, xmp { max-width: 100% !important; overflow-x: auto !important;' +
                           ' box-sizing: border-box; }' +
                           // A page's inline icon (a picture drawn inside a link, a button or a run of text)
                           // without its stylesheet is drawn at the text's size, not as wide as the window
                           // (the engine's size for an SVG that gives none); a drawing in a block of its own
                           // (a diagram in a figure or a division) keeps the width the page gives it. Any rule
                           // of the page's own outweighs this one.
                           ' :where(:is(a, button, label, summary, span, i, b, em, strong, small, code, kbd, abbr,' +
                           ' h1, h2, h3, h4, h5, h6) > svg:not([width]):not([height])) { width: 1em; height: 1em; }');
  document.adoptedStyleSheets = [readingSheet];
  if (location.protocol === 'file:' && /\/korvantis-page-[^\/]*\.htm$/.test(location.pathname)) {
    perfSheet = new CSSStyleSheet();
    perfSheet.replaceSync('body > * ' + skipped);
    document.adoptedStyleSheets = [readingSheet, perfSheet];
  }
  function adopt() {
    var sheets = [readingSheet];
    if (perfSheet) sheets.push(perfSheet);
    if (userSheet) sheets.push(userSheet);
    if (frameSheet) sheets.push(frameSheet);
    document.adoptedStyleSheets = sheets;
  }
  function exactLayout() {
    if (!perfSheet) return;
    perfSheet = null;
    adopt();
  }
  // A place in the view that is to stay where it is while the page changes around it: the text at a point
  // of the view and its distance from the view's top.
  function placeAt(x, y) {
    var r = document.caretRangeFromPoint(x, y);
    if (!r) return null;
    var place = { node: r.startContainer, offset: r.startOffset };
    place.top = topOf(place);
    return place.top === null ? null : place;
  }
  function topOf(place) {
    var node = place.node;
    if (!node || !node.isConnected) return null;
    if (node.nodeType === 3) {
      var at = Math.min(place.offset, node.data.length), r = document.createRange();
      r.setStart(node, at);
      r.setEnd(node, Math.min(at + 1, node.data.length));
      var rects = r.getClientRects();
      if (rects.length > 0) return rects[0].top;
      node = node.parentNode;
    } else if (node.childNodes[place.offset] && node.childNodes[place.offset].nodeType === 1) {
      node = node.childNodes[place.offset];
    }
    return node && node.getBoundingClientRect ? node.getBoundingClientRect().top : null;
  }
  // Scrolls the page so that the place is as far from the view's top as it was.
  function keepPlace(place) {
    var top = place ? topOf(place) : null;
    if (top === null) return false;
    var moved = top - place.top;
    if (moved !== 0) window.scrollBy({ top: moved, behavior: 'instant' });
    return true;
  }
  // Where the left button last went down in the view: a click that starts editing keeps the text there in
  // its place (else the middle of the view is kept).
  var pressedAt = null, heldPlace = null;
  document.addEventListener('mousedown', function (e) {
    if (e.button === 0) pressedAt = { x: e.clientX, y: e.clientY };
  }, true);
  function holdView() {
    var p = pressedAt;
    if (!p || p.x < 0 || p.y < 0 || p.x >= innerWidth || p.y >= innerHeight) p = { x: innerWidth / 2, y: innerHeight / 2 };
    heldPlace = placeAt(p.x, p.y);
    return heldPlace !== null;
  }
  function keepView() {
    var place = heldPlace;
    heldPlace = null;
    return keepPlace(place);
  }
  // The scroll position needs only the blocks down to the end of the view laid out exactly; the view keeps
  // what it shows at its top while the blocks take their real size, so its offset then reads as in the
  // whole layout. On a long page read near its top that is a fraction of the whole layout.
  function exactAbove() {
    var b = body();
    if (!perfSheet || !b) return;
    var root = document.scrollingElement || document.documentElement;
    var blocks = b.children, bottom = root.clientHeight;
    var place = placeAt(innerWidth / 2, 1);
    var last = exactBlocks;
    for (var i = exactBlocks; i < blocks.length; i++) {
      if (blocks[i].getBoundingClientRect().top >= bottom) break;
      last = i + 1;
    }
    if (last >= blocks.length) {
      exactLayout();
    } else if (last > exactBlocks) {
      exactBlocks = last;
      perfSheet.replaceSync('body > :nth-child(n+' + (exactBlocks + 1) + ') ' + skipped);
    }
    keepPlace(place);
  }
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
    return { ok: true, plain: false, text: wholePage() };
  }
  // Whether the content changed since it was loaded or last saved. Changes are noticed as they happen,
  // so an untouched page is never copied; the content as it was is kept only once editing starts (a
  // long page shown for reading costs nothing), so that an edit undone counts as no change.
  var dirty = true, observer = null, baseline = null, wholeMarked = false;
  function note(records) {
    for (var i = 0; i < records.length; i++) {
      var r = records[i];
      if (r.type === 'attributes' && r.target === document.body &&
          (r.attributeName === 'contenteditable' || r.attributeName === 'spellcheck')) continue;
      dirty = true;
      return;
    }
  }
  function keepBaseline() {
    if (observer) note(observer.takeRecords());
    if (dirty || baseline !== null) return;
    var c = content(wholeMarked);
    if (c.ok) baseline = c.text;
  }
  function mark(whole) {
    if (!body()) return false;
    if (!observer) {
      observer = new MutationObserver(note);
      observer.observe(document.documentElement,
                       { subtree: true, childList: true, characterData: true, attributes: true });
    } else {
      observer.takeRecords();
    }
    dirty = false;
    baseline = null;
    wholeMarked = !!whole;
    if (body().isContentEditable) keepBaseline();
    return true;
  }
  function changed(whole) {
    if (observer) note(observer.takeRecords());
    if (!body()) return true;
    if (!dirty) return false;
    if (baseline === null) return true;
    var c = content(whole);
    if (c.ok && c.text === baseline) {
      dirty = false;
      return false;
    }
    return true;
  }
  // The page's document type as it declared it: without one the page would read in quirks mode.
  function doctype() {
    var d = document.doctype;
    if (!d) return '';
    return '<!DOCTYPE ' + d.name + (d.publicId ? ' PUBLIC "' + d.publicId + '"' : '') +
           (d.systemId ? (d.publicId ? '' : ' SYSTEM') + ' "' + d.systemId + '"' : '') + '>\n';
  }
  // The whole page without our editing attributes on its body. Taken off the text, not the body:
  // changing the body's attributes makes the engine restyle every node of a long page.
  function wholePage() {
    var html = doctype() + document.documentElement.outerHTML;
    var start = html.search(/<body[\s>]/i);
    if (start < 0) return html;
    var end = html.indexOf('>', start);
    var tag = html.substring(start, end).replace(/\s+(contenteditable|spellcheck)="[^"]*"/gi, '');
    return html.substring(0, start) + tag + html.substring(end);
  }
  // A click below a short text lands on the page around the body, which takes no caret; while the
  // body is edited, that click puts the caret at the end of the text instead.
  document.addEventListener('mousedown', function (e) {
    var b = body();
    if (!b || !b.isContentEditable || e.button !== 0 || e.target !== document.documentElement) return;
    e.preventDefault();
    b.focus();
    var r = document.createRange();
    r.selectNodeContents(b);
    r.collapse(false);
    var s = window.getSelection();
    s.removeAllRanges();
    s.addRange(r);
  }, true);
  function setEditable(on) {
    var b = body();
    if (!b) return false;
    if (on) {
      keepBaseline();
      if (b.getAttribute('contenteditable') !== 'true') {
        b.spellcheck = false;
        b.setAttribute('contenteditable', 'true');
      }
      // The page stays where it was read to (the caret a click put there stays in view).
      b.focus({ preventScroll: true });
    } else {
      if (b.hasAttribute('contenteditable')) b.removeAttribute('contenteditable');
      if (b.hasAttribute('spellcheck')) b.removeAttribute('spellcheck');
    }
    return true;
  }
  // Keys typed before the page could take them, in their order: texts inserted at the caret, the
  // editing keys done as the engine does them.
  function typeKeys(keys) {
    var b = body();
    if (!b || !b.isContentEditable) return false;
    if (!b.contains(document.activeElement) && document.activeElement !== b) b.focus();
    var s = window.getSelection();
    // A caret before the first block types into its text, as a click there would.
    if (s.rangeCount === 0 || (s.isCollapsed && s.anchorNode === b && s.anchorOffset === 0)) {
      var first = document.createTreeWalker(b, NodeFilter.SHOW_TEXT).nextNode();
      if (first) s.collapse(first, 0);
    }
    for (var i = 0; i < keys.length; i++) {
      var k = keys[i], how = k.shift ? 'extend' : 'move';
      switch (k.key) {
        case 'text': document.execCommand('insertText', false, k.text); break;
        case 'enter': document.execCommand(k.shift ? 'insertLineBreak' : 'insertParagraph', false, null); break;
        case 'back': document.execCommand('delete', false, null); break;
        case 'delete': document.execCommand('forwardDelete', false, null); break;
        case 'left': s.modify(how, 'backward', k.word ? 'word' : 'character'); break;
        case 'right': s.modify(how, 'forward', k.word ? 'word' : 'character'); break;
        case 'up': s.modify(how, 'backward', 'line'); break;
        case 'down': s.modify(how, 'forward', 'line'); break;
        case 'home': s.modify(how, 'backward', 'lineboundary'); break;
        case 'end': s.modify(how, 'forward', 'lineboundary'); break;
      }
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
  // The selection grows to take whole every element whose text it covers from start to end, so that
  // its markup can be replaced as a piece (no emptied shells of paragraphs or bold print stay behind).
  function widenSelection() {
    var s = window.getSelection();
    var b = body();
    if (!s || !b || s.rangeCount === 0 || !b.contains(s.getRangeAt(0).commonAncestorContainer)) return false;
    var r = s.getRangeAt(0);
    if (r.collapsed) return true;
    while (r.startContainer !== b && r.startOffset === 0 && b.contains(r.startContainer.parentNode))
      r.setStartBefore(r.startContainer);
    var length = function (n) { return n.nodeType === 1 ? n.childNodes.length : n.length; };
    while (r.endContainer !== b && r.endOffset === length(r.endContainer) && b.contains(r.endContainer.parentNode))
      r.setEndAfter(r.endContainer);
    s.removeAllRanges();
    s.addRange(r);
    return true;
  }
  // Pasted source goes in exactly as written (the engine's own insertion drops a lone outer span);
  // the caret follows it.
  function insertHTML(html) {
    var b = body();
    if (!b || !b.isContentEditable) return false;
    var s = window.getSelection();
    if (!s || s.rangeCount === 0 || !b.contains(s.getRangeAt(0).commonAncestorContainer)) return false;
    var r = s.getRangeAt(0);
    var t = document.createElement('template');
    t.innerHTML = html;
    var last = t.content.lastChild;
    r.deleteContents();
    r.insertNode(t.content);
    if (last) {
      r = document.createRange();
      r.setStartAfter(last);
      r.collapse(true);
      s.removeAllRanges();
      s.addRange(r);
    }
    return true;
  }
  // The program's own marks in a page: marks of processed text (a font with a background alone, or with
  // a class of the program), search hits, reference labels, cloze markers. They are not the text's look.
  var programClasses = /^(cloze|clozed|extract|headers|highlight|ignore|reference|reftext|searchhighlight|tablelabel)$/i;
  function programMark(e) {
    if (programClasses.test(e.className || '')) return true;
    if (e.nodeName !== 'FONT') return false;
    for (var i = 0; i < e.attributes.length; i++) {
      var a = e.attributes[i];
      if (a.name !== 'class' && !(a.name === 'style' && /^\s*background-color\s*:[^;]*;?\s*$/i.test(a.value))) return false;
    }
    return true;
  }
  // The selection's markup; empty without a selection inside the body. alone: the fragment is to stand as
  // a page of its own (an extract, a cloze's answer), so it keeps the look the text has where it stands:
  // a word selected inside code, a link or bold print comes with copies of those elements.
  function selectedHTML(alone) {
    var s = window.getSelection();
    var b = body();
    if (!s || !b || s.rangeCount === 0 || !b.contains(s.getRangeAt(0).commonAncestorContainer)) return '';
    var r = s.getRangeAt(0);
    // The fragment keeps the shape it has on the page inside copies of the elements that give it: text
    // of a preformatted block keeps its lines and blanks only inside a copy of the whole block (not of a
    // <b> within it), rows or cells only inside their table, list items only inside their list.
    var c = r.commonAncestorContainer;
    if (c.nodeType !== 1) c = c.parentNode;
    var preformatted = function (e) {
      return e && e !== b && e.nodeType === 1 && /^(pre|break-spaces)/.test(getComputedStyle(e).whiteSpace);
    };
    var top = null;
    for (var e = c; e && e !== b; e = e.parentNode) {
      if (preformatted(e) && !preformatted(e.parentNode)) top = e;
      var name = e.nodeName.toLowerCase();
      if (e === c && /^(table|thead|tbody|tfoot|tr)$/.test(name) && e.closest('table')) {
        var table = e.closest('table');
        if (b.contains(table) && table !== b) top = table;
        e = table;
      } else if (e === c && /^(ul|ol|dl|menu)$/.test(name)) {
        top = e;
      }
    }
    if (top) {
      var shaped = r.cloneContents();
      // Rows begun in a later cell keep their columns: the cells before it come along empty.
      var startCell = r.startContainer.nodeType === 1 ? r.startContainer : r.startContainer.parentNode;
      startCell = startCell && startCell.closest ? startCell.closest('td, th') : null;
      var firstRow = startCell && top.nodeName === 'TABLE' && top.contains(startCell) ? shaped.querySelector('tr') : null;
      if (firstRow)
        for (var k = startCell.cellIndex; k > 0; k--) firstRow.insertBefore(document.createElement('td'), firstRow.firstChild);
      // Items of a list the range only touches at its edge (a selection that runs to the start of the
      // next item) do not come along as empty items; an ordered list keeps the numbers the page shows.
      var listStart = 0;
      if (c === top && /^(ul|ol|menu)$/.test(top.nodeName.toLowerCase())) {
        var bare = function (li) {
          return li && li.nodeName === 'LI' && !li.textContent.trim() && !li.querySelector('img, svg, video, audio, object');
        };
        var skipped = 0;
        for (; bare(shaped.firstElementChild); skipped++) shaped.removeChild(shaped.firstElementChild);
        while (bare(shaped.lastElementChild)) shaped.removeChild(shaped.lastElementChild);
        var firstItem = r.startContainer.nodeType === 1 ? r.startContainer : r.startContainer.parentNode;
        firstItem = firstItem && firstItem.closest ? firstItem.closest('li') : null;
        if (!firstItem && r.startContainer === top)
          for (var n = top.childNodes[r.startOffset]; n && !firstItem; n = n.nextSibling) if (n.nodeName === 'LI') firstItem = n;
        if (top.nodeName === 'OL' && firstItem && firstItem.parentNode === top) {
          var items = Array.prototype.filter.call(top.children, function (k) { return k.nodeName === 'LI'; });
          // A range that begins at the very end of an item begins with the next one.
          var index = items.indexOf(firstItem) + skipped;
          var first = parseInt(top.getAttribute('start'), 10);
          listStart = (isNaN(first) ? 1 : first) + index;
        }
      }
      for (var w = c; ; w = w.parentNode) {
        var copy = w.cloneNode(false);
        if (w === top && listStart > 1) copy.setAttribute('start', String(listStart));
        copy.appendChild(shaped);
        shaped = copy;
        if (w === top) break;
      }
      // A block centred by what holds it (a centre element, an align or a centred text) stays centred.
      for (var holder = top.parentNode; holder && holder !== b && holder.nodeType === 1; holder = holder.parentNode) {
        var align = (holder.getAttribute('align') || '').toLowerCase();
        if (holder.nodeName !== 'CENTER' && align !== 'center' && align !== 'middle' &&
            !/text-align\s*:\s*center/i.test(holder.getAttribute('style') || ''))
          continue;
        var centred = holder.cloneNode(false);
        centred.removeAttribute('id');
        centred.appendChild(shaped);
        shaped = centred;
      }
      return shaped.outerHTML;
    }
    var box = document.createElement('div');
    box.appendChild(r.cloneContents());
    // Text alone is still HTML: its line breaks and runs of blanks are the one space the page shows.
    if (!box.firstElementChild) box.innerHTML = box.innerHTML.replace(/[ \t\n\r\f]+/g, ' ');
    for (var inline = c; alone && inline && inline !== b && /^inline(-block)?$/.test(getComputedStyle(inline).display);
         inline = inline.parentNode) {
      if (programMark(inline)) continue;
      var look = inline.cloneNode(false);
      look.removeAttribute('id');
      while (box.firstChild) look.appendChild(box.firstChild);
      box.appendChild(look);
    }
    return box.innerHTML;
  }
  function htmlText(whole) {
    var b = body();
    if (!b) return null;
    if (!whole) return b.innerHTML;
    return wholePage();
  }
  function setHTMLText(html) {
    var b = body();
    if (!b) return false;
    b.innerHTML = html;
    return true;
  }
  function direction() {
    var b = body();
    return b && b.style.direction ? b.style.direction : 'ltr';
  }
  function setDirection(d) {
    var b = body();
    if (!b || b.style.direction === d) return false;
    b.style.direction = d;
    return true;
  }
  function scrollTop() {
    exactAbove();
    var e = document.scrollingElement || document.documentElement;
    return e ? e.scrollTop : 0;
  }
  function scrollTo(top) { exactLayout(); window.scrollTo(0, top); return scrollTop(); }
  // The caret at a point of the view, as a click would put it.
  function caretAt(x, y) {
    var r = document.caretRangeFromPoint(x, y);
    var b = body();
    if (!r || !b || !b.contains(r.startContainer)) return false;
    var s = window.getSelection();
    s.removeAllRanges();
    s.addRange(r);
    return true;
  }
  // A text as the page shows it, for finding what the user reads: lower-cased, every blank (the no-break
  // space and the other spaces of Unicode among them) and every run of blanks one space, the characters
  // that show nothing (a soft hyphen, zero-width spaces and joiners) left out. at[i] is where character i
  // stands in the text (at[length]: its end).
  function blank(c) {
    return c === 32 || (c >= 9 && c <= 13) || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
           c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000;
  }
  function invisible(c) { return c === 0xad || (c >= 0x200b && c <= 0x200d) || c === 0x2060 || c === 0xfeff; }
  function shown(text) {
    var low = text.toLowerCase();
    // Most texts hold single spaces only: they are shown as they stand.
    if (low.length === text.length && !/[^\S ]|  |[\u00ad\u200b-\u200d\u2060]/.test(text)) return { text: low, at: null };
    var out = [], at = [], inBlank = false;
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (invisible(c)) continue;
      if (blank(c)) {
        if (!inBlank) { out.push(' '); at.push(i); }
        inBlank = true;
        continue;
      }
      inBlank = false;
      // A letter whose lower case is longer (a dotted capital I) is compared as it stands.
      out.push(low.length === text.length ? low.charAt(i) : text.charAt(i).toLowerCase().charAt(0));
      at.push(i);
    }
    at.push(text.length);
    return { text: out.join(''), at: at };
  }
  // Where a text, as shown, is next found in a text from the character `from` on: { start, length } in
  // the text's own characters, or null.
  function findShown(seen, needle, from) {
    var at = seen.at, k = from;
    if (at) for (k = 0; k < at.length - 1 && at[k] < from;) k++;
    var hit = seen.text.indexOf(needle, k);
    if (hit < 0) return null;
    if (!at) return { start: hit, length: needle.length };
    return { start: at[hit], length: at[hit + needle.length - 1] + 1 - at[hit] };
  }
  // Finds the text after the selection as the page shows it (case-insensitive, blanks as blanks), selects
  // and shows it.
  function find(text) {
    var b = body();
    if (!b || !text) return false;
    var needle = shown(text).text;
    if (!needle) return false;
    var s = window.getSelection();
    if (s.rangeCount > 0 && b.contains(s.getRangeAt(0).startContainer)) s.collapseToEnd();
    else { var r = document.createRange(); r.setStart(b, 0); r.collapse(true); s.removeAllRanges(); s.addRange(r); }
    var hit = findShown(shown(textOf(b)), needle, selection().start);
    if (!hit) return false;
    select(hit.start, hit.length);
    var focus = s.focusNode && s.focusNode.nodeType === 3 ? s.focusNode.parentNode : s.focusNode;
    if (focus && focus.scrollIntoView) focus.scrollIntoView({ block: 'nearest' });
    return true;
  }
  // The characters the selection offsets count: the body's text nodes in order.
  function textOf(b) {
    var walker = document.createTreeWalker(b, NodeFilter.SHOW_TEXT), node, out = '';
    while ((node = walker.nextNode())) out += node.data;
    return out;
  }
  function textAfter(max) {
    var b = body();
    if (!b) return '';
    var s = selection();
    return textOf(b).substr(s.start + s.length, max);
  }
  // Blocks skipped by the long-page layout have no rendered text: their markup is read instead.
  function innerText() {
    var b = body();
    if (!b) return null;
    return perfSheet ? { html: b.innerHTML } : b.innerText;
  }
  // What the engine reports for the selection: a value per command, null where it is mixed or unknown.
  function queryFont() {
    function value(c) { try { return document.queryCommandValue(c); } catch (e) { return null; } }
    function state(c) { try { return document.queryCommandState(c); } catch (e) { return false; } }
    var s = window.getSelection(), el = null;
    if (s && s.rangeCount > 0) {
      el = s.getRangeAt(0).startContainer;
      if (el && el.nodeType === 3) el = el.parentNode;
    }
    var style = el && el.nodeType === 1 ? getComputedStyle(el) : null;
    return { name: value('FontName'), size: value('FontSize'), color: value('ForeColor'),
             back: style ? style.backgroundColor : null,
             bold: state('Bold'), italic: state('Italic'), underline: state('Underline') };
  }
  function state(command) { try { return document.queryCommandState(command); } catch (e) { return false; } }
  function selectAll() { return select(0, 500000); }
  function collapse() {
    var s = window.getSelection();
    if (s && s.rangeCount > 0) s.collapseToStart();
    return true;
  }
  // Marks each hit of a text (as find finds it, within one text node) as a search highlight.
  function highlight(text) {
    var b = body();
    if (!b || !text) return 0;
    var needle = shown(text).text;
    if (!needle) return 0;
    var hits = [], walker = document.createTreeWalker(b, NodeFilter.SHOW_TEXT), node;
    while ((node = walker.nextNode())) hits.push(node);
    var count = 0;
    hits.forEach(function (n) {
      var found;
      while (n && n.data.length >= needle.length && (found = findShown(shown(n.data), needle, 0))) {
        var hit = n.splitText(found.start);
        n = hit.splitText(found.length);
        var span = document.createElement('span');
        span.className = 'SearchHighlight';
        hit.parentNode.insertBefore(span, hit);
        span.appendChild(hit);
        span.parentNode.insertBefore(document.createComment('EndHighlight'), span.nextSibling);
        ++count;
      }
    });
    return count;
  }
  function clearHighlights() {
    var b = body();
    if (!b) return false;
    Array.prototype.slice.call(b.querySelectorAll('span.SearchHighlight')).forEach(function (span) {
      var after = span.nextSibling;
      if (after && after.nodeType === 8 && after.data === 'EndHighlight') after.parentNode.removeChild(after);
      while (span.firstChild) span.parentNode.insertBefore(span.firstChild, span);
      span.parentNode.removeChild(span);
    });
    b.normalize();
    return true;
  }
  // The component's stylesheet beside the page's own sheets: its rules for the page's elements lie under the
  // page's (the page shows as the browser shows it), its rules for the program's marks over every rule of the
  // page (a cloze or an extract looks the same on every page). Adopted, so it never becomes markup.
  function applyStylesheet(css) {
    userSheet = null;
    if (css) {
      var parsed = new CSSStyleSheet(), base = [], marks = [];
      parsed.replaceSync(css);
      Array.prototype.forEach.call(parsed.cssRules, function (r) {
        if (!r.selectorText || r.selectorText.indexOf('[class=') < 0) return base.push(r.cssText);
        for (var i = 0; i < r.style.length; i++)
          r.style.setProperty(r.style[i], r.style.getPropertyValue(r.style[i]), 'important');
        marks.push(r.cssText);
      });
      userSheet = new CSSStyleSheet();
      userSheet.replaceSync('@layer korvantis-base, korvantis-marks;\n@layer korvantis-base {\n' + base.join('\n') +
                            '\n}\n@layer korvantis-marks {\n' + marks.join('\n') + '\n}');
    }
    adopt();
    return true;
  }
  // The frame that tells the component's state: 1 not a whole page, 2 plain text, 3 edited; 0 none.
  // Adopted like the stylesheet, so it is never saved with the page. Drawn along the inside of the body's
  // top and sides without taking room from the text: a frame that came and went with editing would wrap
  // the text anew, and the text under the mouse would move at the click that starts editing.
  function frame(mode) {
    var colours = ['', 'silver', 'yellow', 'blue'];
    frameSheet = null;
    if (colours[mode]) {
      frameSheet = new CSSStyleSheet();
      frameSheet.replaceSync('body { box-shadow: inset 1px 1px 0 0 ' + colours[mode] + ', inset -1px 0 0 0 ' +
                             colours[mode] + ' !important; }');
    }
    adopt();
    return true;
  }
  // Our loading tags of a long page leave once it has loaded. A page of very many small blocks is laid
  // out whole at once: watching each block come into view would cost more than it saves.
  function settle() {
    Array.prototype.slice.call(document.querySelectorAll('[data-korvantis]')).forEach(function (e) {
      e.parentNode.removeChild(e);
    });
    if (perfSheet && document.body && document.body.childElementCount > 20000) {
      exactLayout();
      void document.body.offsetHeight;
    }
    return true;
  }
  return { applyStylesheet: applyStylesheet, frame: frame, exactLayout: exactLayout, mark: mark, changed: changed, settle: settle, highlight: highlight, clearHighlights: clearHighlights, content: content, setEditable: setEditable, typeKeys: typeKeys, exec: exec, selectedText: selectedText,
           selection: selection, select: select, insertHTML: insertHTML, selectedHTML: selectedHTML, widenSelection: widenSelection,
           htmlText: htmlText, setHTMLText: setHTMLText, direction: direction, setDirection: setDirection,
           scrollTop: scrollTop, scrollTo: scrollTo, holdView: holdView, keepView: keepView, caretAt: caretAt, find: find, textOf: textOf, textAfter: textAfter,
           innerText: innerText, queryFont: queryFont, state: state, selectAll: selectAll, collapse: collapse };
})();

// Marks left in read texts: every piece of text in the selection is wrapped in a font element with the
// class and the background given (an empty colour removes the background), so that the marks can be
// found and taken out again; the selection then covers the marked text.
korvantis.markSelection = function (className, color) {
  var s = window.getSelection(), b = document.body;
  if (!s || !b || s.rangeCount === 0) return false;
  var range = s.getRangeAt(0);
  if (range.collapsed || !b.contains(range.commonAncestorContainer)) return false;
  // Only the text nodes from the start to the end of the range are visited: a long page stays cheap.
  var nodes = [], walker = document.createTreeWalker(b, NodeFilter.SHOW_TEXT), node = range.startContainer;
  if (node.nodeType !== 3) {
    walker.currentNode = node.childNodes[range.startOffset] || node;
    node = walker.currentNode.nodeType === 3 ? walker.currentNode : walker.nextNode();
  } else {
    walker.currentNode = node;
  }
  // Blanks between a table's rows and cells are never drawn; a mark around them would be drawn as a cell
  // of its own, pushing the row's cells aside.
  var tablePart = /^(TABLE|THEAD|TBODY|TFOOT|TR|COLGROUP)$/;
  for (; node; node = walker.nextNode()) {
    if (range.comparePoint(node, 0) > 0) break;
    if (node.data.length > 0 && range.intersectsNode(node) &&
        !(tablePart.test(node.parentNode.nodeName) && /^[ \t\n\r\f]*$/.test(node.data)))
      nodes.push(node);
  }
  var first = null, last = null;
  nodes.forEach(function (n) {
    var from = n === range.startContainer ? range.startOffset : 0;
    var to = n === range.endContainer ? range.endOffset : n.data.length;
    if (to <= from) return;
    if (to < n.data.length) n.splitText(to);
    if (from > 0) n = n.splitText(from);
    var font = document.createElement('font');
    if (className) font.className = className;
    if (color) font.style.backgroundColor = color;
    n.parentNode.insertBefore(font, n);
    font.appendChild(n);
    if (!first) first = n;
    last = n;
  });
  if (!first) return false;
  var r = document.createRange();
  r.setStart(first, 0);
  r.setEnd(last, last.data.length);
  s.removeAllRanges();
  s.addRange(r);
  return true;
};

// Brings the first element matching the selector into the middle of the view, unless it is in view.
korvantis.revealFirst = function (selector) {
  var e = document.querySelector(selector);
  if (!e || !e.scrollIntoView) return false;
  var r = e.getBoundingClientRect();
  if (r.top >= 0 && r.bottom <= window.innerHeight && (r.height > 0 || r.width > 0)) return true;
  e.scrollIntoView({ block: 'center' });
  return true;
};

// Brings the selection into the middle of the view without laying out the whole page.
korvantis.reveal = function () {
  var s = window.getSelection();
  if (!s || s.rangeCount === 0) return false;
  var node = s.focusNode;
  var element = node && node.nodeType === 3 ? node.parentElement : node;
  if (!element || !element.scrollIntoView) return false;
  element.scrollIntoView({ block: 'center' });
  return true;
};
