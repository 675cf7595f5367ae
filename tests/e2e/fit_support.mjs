// Whether every screen fits the window: the same check runs in Chromium
// (Playwright) and in the real window (WebKitWebDriver), as a function the
// page runs itself.

// The window sizes a laptop gives, smallest first.
export const fitSizes = [{width: 1024, height: 700}, {width: 1400, height: 900}];

// Runs in the page. Looks at every element shown under the elements that
// `selectors` name (the manuscript's own text excepted, which wraps by
// design) and returns a line for each fault a writer would see:
// - an element that reaches past the box that clips it, or past the
//   window, without a scroll bar to bring it back;
// - a box that cuts its own content off without an ellipsis;
// - a text broken inside a word: between two Latin letters or digits, after
//   a hyphen inside a word, or a short text without blanks (a label such as
//   保存済み or 100ページ) spread over two lines;
// - any text wrapping inside an element that `lines` names (one line by
//   design, such as the status bar).
export function misfitsInPage(selectors, lines = '') {
  const faults = [];
  const width = document.documentElement.clientWidth;
  const height = document.documentElement.clientHeight;
  const label = (element) => {
    const parts = [];
    for (let e = element; e && e !== document.body && parts.length < 4; e = e.parentElement) {
      const id = e.getAttribute('data-testid');
      parts.unshift(id ? `[${id}]` : e.tagName.toLowerCase());
      if (id) break;
    }
    return parts.join(' > ');
  };
  const shown = (element) => {
    const style = getComputedStyle(element);
    if (style.visibility === 'hidden' || style.display === 'none' || style.opacity === '0') return false;
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.height > 0;
  };
  const scrolls = (value) => value === 'auto' || value === 'scroll';
  // The nearest box that clips the element, and whether it scrolls.
  const clipOf = (element) => {
    if (getComputedStyle(element).position === 'fixed') return null;
    for (let e = element.parentElement; e && e !== document.documentElement; e = e.parentElement) {
      const style = getComputedStyle(e);
      if (style.overflowX !== 'visible') return {box: e, scrolls: scrolls(style.overflowX)};
      if (style.position === 'fixed') return null;
    }
    return null;
  };
  const excluded = (element) => element.closest('.ProseMirror, textarea, input, option, svg, [data-fit-skip]');
  // A box that shows something of its own: text, or nothing but itself.
  const drawsItself = (element) =>
    element.childElementCount === 0 || [...element.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && /\S/.test(n.data));
  const seen = new Set();
  const add = (line) => {
    if (!seen.has(line)) faults.push(line), seen.add(line);
  };
  const roots = selectors.flatMap((selector) => [...document.querySelectorAll(selector)]).filter(shown);
  for (const root of roots) {
    for (const element of [root, ...root.querySelectorAll('*')]) {
      if (excluded(element) || !shown(element)) continue;
      const box = element.getBoundingClientRect();
      const clip = clipOf(element);
      if (clip === null) {
        if (box.right > width + 1 || box.left < -1 || box.bottom > height + 1)
          add(`${label(element)} reaches out of the window (${Math.round(box.left)}–${Math.round(box.right)} of ${width})`);
      } else if (!clip.scrolls && drawsItself(element)) {
        // Cut: partly inside the clipping box and partly out. A box wholly
        // outside is a part of a sliding strip not shown now.
        const outer = clip.box.getBoundingClientRect();
        const inside = box.right > outer.left && box.left < outer.right;
        if (inside && (box.right > outer.right + 2 || box.left < outer.left - 2))
          add(`${label(element)} is cut off by ${label(clip.box)} (${Math.round(box.right - outer.right)} px)`);
      }
      const style = getComputedStyle(element);
      if (style.overflowX === 'hidden' || style.overflowX === 'clip') {
        if (element.scrollWidth > element.clientWidth + 1 && style.textOverflow !== 'ellipsis' && element.childElementCount === 0)
          add(`${label(element)} cuts its text off (${element.scrollWidth} in ${element.clientWidth})`);
      }
    }
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.data;
      if (!/\S/.test(text) || text.length > 400) continue;
      const parent = node.parentElement;
      if (parent === null || excluded(parent) || !shown(parent)) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      if (tops.size < 2) continue;
      const line = lines ? parent.closest(lines) : null;
      if (line) {
        add(`"${text.trim()}" wraps inside ${label(line)}`);
        continue;
      }
      const word = text.trim();
      if (word.length <= 12 && !/\s/.test(word)) {
        add(`"${word}" is broken over two lines in ${label(parent)}`);
        continue;
      }
      // Where each line starts: a character lower than the one before it.
      let previousTop = null;
      for (let i = 0; i < text.length; i++) {
        if (/\s/.test(text[i])) continue;
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const rect = range.getClientRects()[0];
        if (!rect) continue;
        if (previousTop !== null && rect.top > previousTop + rect.height / 2) {
          const before = text.slice(0, i).trimEnd();
          const a = before.slice(-1);
          const b = text[i];
          const joined = before.length === i;
          const latin = /[A-Za-z0-9]/;
          if (joined && (latin.test(a) && latin.test(b) || a === '-' && latin.test(before.slice(-2, -1)) && latin.test(b)))
            add(`"${word.slice(0, 40)}" breaks inside a word at "${before.slice(-6)}|${text.slice(i, i + 6)}" in ${label(parent)}`);
        }
        previousTop = rect.top;
      }
    }
  }
  return faults;
}

// Runs in the page. For each element that `selector` names, what a writer
// sees of it as colour contrasts (WCAG's formula, from 1 to 21): its text
// against its own face, its face and its border against what lies behind
// it. Translucent faces and an element's opacity are blended as drawn.
export function contrastsInPage(selector) {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 1;
  const context = canvas.getContext('2d', {willReadFrequently: true});
  // Any CSS colour as sRGB bytes and an alpha from 0 to 1.
  const rgba = (colour) => {
    context.clearRect(0, 0, 1, 1);
    context.fillStyle = '#000';
    context.fillStyle = colour;
    context.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = context.getImageData(0, 0, 1, 1).data;
    return {r, g, b, a: a / 255};
  };
  const over = (top, below) => ({
    r: top.r * top.a + below.r * (1 - top.a),
    g: top.g * top.a + below.g * (1 - top.a),
    b: top.b * top.a + below.b * (1 - top.a),
    a: 1,
  });
  const luminance = ({r, g, b}) => {
    const channel = (v) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  };
  const ratio = (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return Math.round(((light + 0.05) / (dark + 0.05)) * 100) / 100;
  };
  // What is drawn behind an element: the faces of its ancestors, blended
  // from the first opaque one down.
  const behind = (element) => {
    const faces = [];
    for (let e = element.parentElement; e; e = e.parentElement) {
      const face = rgba(getComputedStyle(e).backgroundColor);
      faces.push(face);
      if (face.a === 1) break;
    }
    return faces.reverse().reduce((below, face) => over(face, below), {r: 255, g: 255, b: 255, a: 1});
  };
  return [...document.querySelectorAll(selector)].map((element) => {
    const style = getComputedStyle(element);
    let opacity = 1;
    for (let e = element; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
    const back = behind(element);
    const ownFace = rgba(style.backgroundColor);
    const face = over({...ownFace, a: ownFace.a * opacity}, back);
    const text = rgba(style.color);
    const border = rgba(style.borderTopWidth === '0px' ? 'transparent' : style.borderTopColor);
    return {
      id: element.getAttribute('data-testid') ?? element.tagName.toLowerCase(),
      disabled: element.matches(':disabled'),
      cursor: style.cursor,
      text: ratio(over({...text, a: text.a * opacity}, face), face),
      face: ratio(face, back),
      border: ratio(over({...border, a: border.a * opacity}, back), back),
    };
  });
}
