// The cases of a long chapter in the manuscript editor, shared by both
// backends. Paragraphs far from the viewport are laid out only when they
// come near it; what a writer sees and does must not tell: ruby and
// paragraph numbers are drawn whole at the top and after a jump, a click
// lands in the paragraph under the pointer and the key typed there with it,
// the chapter's height comes near the truth before it is laid out,
// the keys that move the caret far keep it on screen, and a copy of the
// whole chapter holds every paragraph.
//
// A backend gives a `driver`: evaluate(fn, arg) runs `fn(arg)` in the page
// (awaiting what it returns), screenshot() gives a PNG as base64, press(key)
// presses a key or chord named as Playwright names them ("Control+End"),
// clickAt(x, y) clicks at a point of the viewport, and type(words) types
// and resolves once the words reached the editor.

import assert from 'node:assert/strict';
import {test} from 'node:test';

import {annotationInk, paragraphInView} from './editor_support.mjs';
import {eventually} from './support.mjs';

const editor = '[data-testid="manuscript-editor"]';

export function longChapterCases(driver) {
  const paragraphs = (css) => [...document.querySelectorAll(`${css} p.editor-paragraph`)].map((p) => p.textContent);
  const blocks = (css) => [...document.querySelector(css).children].map((block) => block.textContent);
  // Two frames: the scroll's layout and the paint of what it brought near.
  const settle = () => driver.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  // The typewriter band brings the caret's line to its place with a smooth
  // scroll; what is measured after a key or a click waits until it is over.
  // Still means unmoved across the band's 300 ms scroll lock, after which a
  // caret moved meanwhile is aligned; a busy machine can also leave a running
  // scroll without a frame for longer than one short look.
  const still = () => eventually(() => driver.evaluate(async () => {
    const top = () => document.querySelector('.editor-scroll-container').scrollTop;
    const seen = top();
    for (let i = 0; i < 7; i += 1) {
      await new Promise((r) => setTimeout(r, 50));
      if (top() !== seen) return false;
    }
    return true;
  }), 'the pane stopped scrolling');
  // A click on the first paragraph's text puts the focus in the editor.
  const focus = async () => {
    const [x, y] = await driver.evaluate((css) => {
      const base = document.querySelector(`${css} p.editor-paragraph [data-rt]`);
      base.scrollIntoView({block: 'center'});
      const box = base.getBoundingClientRect();
      return [box.right + 20, box.top + box.height / 2];
    }, editor);
    await driver.clickAt(x, y);
  };

  test("the chapter's height before it is laid out is near its height laid out whole", async () => {
    const heights = await driver.evaluate(async (css) => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const view = document.querySelector(css);
      await frame();
      const guessed = view.getBoundingClientRect().height;
      const whole = document.createElement('style');
      whole.textContent = '.manuscript-view > .editor-paragraph { content-visibility: visible !important; }';
      document.head.append(whole);
      await frame();
      const real = view.getBoundingClientRect().height;
      whole.remove();
      await frame();
      return {guessed, real};
    }, editor);
    const off = Math.abs(heights.guessed - heights.real) / heights.real;
    assert.ok(off < 0.1, `the guessed height ${heights.guessed} is within a tenth of ${heights.real}`);
  });

  test('ruby and paragraph numbers are drawn whole at the top, in the middle and at the end', async () => {
    const places = [
      // The band puts the chapter's first line 60 % down the pane, below
      // the region looked at: the first paragraphs are brought up to it.
      ['top', async () => {
        await driver.press('Control+Home');
        await still();
        await driver.evaluate((css) => [...document.querySelectorAll(`${css} p.editor-paragraph`)]
          .find((p) => p.querySelector('[data-rt]') && p.previousElementSibling?.matches('p.editor-paragraph'))
          .scrollIntoView({block: 'center'}), editor);
      }],
      ['middle', () => driver.evaluate((css) => document.querySelectorAll(`${css} p.editor-paragraph`)[120].scrollIntoView({block: 'center'}), editor)],
      ['end', () => driver.press('Control+End')],
    ];
    await focus();
    for (const [where, go] of places) {
      await go();
      await still();
      await settle();
      const index = await driver.evaluate(paragraphInView);
      assert.ok(index > 0, `${where}: a paragraph that follows another is on screen`);
      const shown = await driver.evaluate(annotationInk, [await driver.screenshot(), index]);
      assert.ok(shown.inView, `${where}: paragraph ${index} is on screen`);
      assert.ok(shown.ruby >= 8, `${where}: the ruby above paragraph ${index}'s first line is drawn (${shown.ruby} pixels)`);
      assert.ok(shown.number >= 8, `${where}: paragraph ${index}'s number is drawn (${shown.number} pixels)`);
    }
  });

  test('after a jump a click lands in the paragraph under the pointer, on its first line and on its last', async () => {
    await focus();
    await driver.press('Control+End');
    // On a busy machine the band's scroll can begin after a first still
    // moment: the paragraph to click is looked for until one is on screen.
    const index = await eventually(async () => {
      await still();
      await settle();
      const found = await driver.evaluate(paragraphInView);
      return found > 0 ? found : null;
    }, 'a paragraph that follows another is on screen after the jump');
    const before = await driver.evaluate(paragraphs, editor);
    // The first line's text, and the last line of the paragraph before it
    // just above its bottom, where the next paragraph's box comes nearest;
    // measured again before the second click, since the first one brings
    // its line to the band.
    const pointsOf = () => driver.evaluate(([css, index]) => {
      const shown = document.querySelectorAll(`${css} p.editor-paragraph`);
      const lines = (p) => {
        const range = document.createRange();
        range.selectNodeContents(p);
        return [...range.getClientRects()];
      };
      const first = lines(shown[index])[0];
      const last = lines(shown[index - 1]).at(-1);
      return [[first.left + 40, first.top + first.height / 2], [last.left + 40, last.bottom - 2]];
    }, [editor, index]);
    await driver.clickAt(...(await pointsOf())[0]);
    await driver.type('甲');
    await still();
    await driver.clickAt(...(await pointsOf())[1]);
    await driver.type('乙');
    const after = await driver.evaluate(paragraphs, editor);
    assert.equal(after.length, before.length);
    after.forEach((text, i) => {
      if (i === index) assert.ok(text.includes('甲') && text.replace('甲', '') === before[i], `paragraph ${i} took the first key`);
      else if (i === index - 1) assert.ok(text.includes('乙') && text.replace('乙', '') === before[i], `paragraph ${i} took the second key`);
      else assert.equal(text, before[i], `paragraph ${i} is unchanged`);
    });
  });

  test('the keys that move the caret far keep it on screen, where the next key lands', async () => {
    const steps = [
      ['Control+Home', (texts) => texts[0]],
      ['PageDown', null],
      ['PageDown', null],
      ['Control+End', (texts) => texts.at(-1)],
      ['PageUp', null],
    ];
    await focus();
    for (const [key, block] of steps) {
      await driver.press(key);
      await settle();
      const caret = await driver.evaluate(() => {
        const range = getSelection().getRangeAt(0);
        const rect = range.getClientRects()[0] ?? range.startContainer.parentElement.getBoundingClientRect();
        const pane = document.querySelector('.editor-scroll-container').getBoundingClientRect();
        return {top: rect.top, bottom: rect.bottom, paneTop: pane.top, paneBottom: pane.bottom};
      });
      assert.ok(caret.top >= caret.paneTop - 1 && caret.bottom <= caret.paneBottom + 1, `${key}: the caret is on screen (${JSON.stringify(caret)})`);
      const before = await driver.evaluate(blocks, editor);
      await driver.type('丙');
      if (block !== null) assert.ok(block(await driver.evaluate(blocks, editor)).includes('丙'), `${key}: the key landed where the caret went`);
      const shown = await driver.evaluate((css) => {
        const pane = document.querySelector('.editor-scroll-container').getBoundingClientRect();
        const box = [...document.querySelector(css).children].find((b) => b.textContent.includes('丙')).getBoundingClientRect();
        return box.bottom > pane.top && box.top < pane.bottom;
      }, editor);
      assert.ok(shown, `${key}: the block typed into is on screen`);
      await driver.press('Backspace');
      await eventually(async () => JSON.stringify(await driver.evaluate(blocks, editor)) === JSON.stringify(before), 'the key was taken back');
    }
  });

  test('copying the whole chapter copies every paragraph, those never laid out too', async () => {
    await focus();
    await driver.evaluate(() => {
      window.__copied = null;
      document.addEventListener('copy', (event) => void (window.__copied = event.clipboardData.getData('text/plain')), {once: true});
    });
    await driver.press('Control+a');
    await driver.press('Control+c');
    let copied = null;
    await eventually(async () => (copied = await driver.evaluate(() => window.__copied)) !== null, 'the copy happened');
    let from = 0;
    for (const [i, text] of (await driver.evaluate(paragraphs, editor)).entries()) {
      const at = copied.indexOf(text, from);
      assert.ok(at >= 0, `paragraph ${i} is in the copy, in its place`);
      from = at + text.length;
    }
  });
}
