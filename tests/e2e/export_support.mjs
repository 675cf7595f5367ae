// What the export plans' end-to-end tests in the browser and in the window
// share: a small book as a project, a plan per format with what its file
// must hold, and the reading of an exported file in its encoding.

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {importBook, readJson} from './editor_support.mjs';

const book = [
  '見本の本',
  '作者',
  '',
  '　吾輩《わがはい》は猫である。',
  '　名前はまだ無い。',
  '',
].join('\r\n');

export function bookProject(folder, env) {
  const source = join(folder, 'mihon.txt');
  writeFileSync(source, book);
  return importBook(folder, 'mihon.txt', env, source);
}

export const decode = (bytes, charset) =>
  execFileSync('iconv', ['-f', charset, '-t', 'UTF-8'], {input: bytes}).toString('utf8');

// The plans as the writer makes them: `edit` the fields set when the plan is
// edited after its first save, by the editor's test ids.
export const formats = [
  {
    name: 'なろう用',
    edit: {format: 'txt', rubyStyle: 'hameln_tag', lineEnding: 'CRLF', encoding: 'gbk', fileName: 'narou'},
    file: 'narou.txt',
    charset: 'CP936',
    check: (text) => assert.equal(text, '見本の本\r\n作者\r\n\r\n　[r:吾輩/わがはい]は猫である。\r\n　名前はまだ無い。'),
  },
  {
    name: '青空用',
    edit: {format: 'aozora', encoding: 'shift_jis', notes: true, fileName: ''},
    file: '青空用.txt',
    charset: 'CP932',
    check: (text) => assert.equal(text, [
      '-------------------------------------------------------',
      '【テキスト中に現れる記号について】',
      '',
      '《》：ルビ',
      '｜：ルビの付く文字列の始まりを特定する記号',
      '［＃］：入力者注　主に外字の説明や、傍点の位置の指定',
      '-------------------------------------------------------',
      '',
      '見本の本',
      '作者',
      '',
      // The book's own notation, as it came: no bar where the base needs
      // none, and its last line feed.
      '　吾輩《わがはい》は猫である。',
      '　名前はまだ無い。',
      '',
    ].join('\n')),
  },
  {
    name: 'RTF用',
    // RTF writes code page 932 whatever is chosen: it offers no choice.
    edit: {format: 'rtf', fileName: 'word'},
    file: 'word.rtf',
    charset: null,
    check: (text) => {
      assert.ok(text.startsWith('{\\rtf1'), text.slice(0, 20));
      assert.match(text, /\\u21566\\'8c\\'e1/, 'the base 吾 as \\uN with its code-page-932 bytes');
    },
  },
];

// Fills the plan editor category by category; the fields by the editor's
// test ids. Only the fields given are touched.
export async function fillPlanEditor(page, {name, trigger, format, fileName, encoding, rubyStyle, lineEnding, notes}) {
  await page.getByTestId('plan-editor').waitFor();
  await page.getByTestId('plan-category-basic').click();
  if (name !== undefined) await page.getByTestId('plan-name').fill(name);
  if (trigger) await page.getByTestId('plan-trigger').selectOption(trigger);
  await page.getByTestId('plan-category-output').click();
  if (fileName !== undefined) await page.getByTestId('plan-file-name').fill(fileName);
  if (format) await page.getByTestId('plan-format').selectOption(format);
  await page.getByTestId('plan-category-advanced').click();
  if (rubyStyle) await page.getByTestId('plan-ruby-style').selectOption(rubyStyle);
  if (lineEnding) await page.getByTestId(`plan-line-ending-${lineEnding}`).click();
  if (notes !== undefined) await page.getByTestId('plan-aozora-notes').setChecked(notes);
  if (encoding) await page.getByTestId('plan-encoding').selectOption(encoding);
}

// The exported file of a plan in the encoding it names, not left in UTF-8.
export function readExport(project, plan) {
  const bytes = readFileSync(join(project, 'exports', plan.file));
  if (!plan.charset) return bytes.toString('latin1');
  const decoded = decode(bytes, plan.charset);
  assert.notDeepEqual(bytes, Buffer.from(decoded, 'utf8'), `${plan.file} is not left in UTF-8`);
  return decoded;
}

// convert.json as the editor stored the plans of `formats`.
export function checkStoredPlans(project) {
  const stored = readJson(join(project, 'config', 'convert.json')).cards;
  assert.deepEqual(stored.slice(0, formats.length).map((c) => c.name), formats.map((f) => f.name));
  const [txt, aozora, rtf] = stored;
  assert.deepEqual(txt.options, {lineEnding: 'CRLF', rubyStyle: 'hameln_tag', encoding: 'gbk', fileName: 'narou'});
  assert.deepEqual(aozora.options, {rubyStyle: 'aozora', encoding: 'shift_jis', aozoraNotes: true});
  assert.deepEqual(rtf.options, {fileName: 'word'});
  for (const plan of stored) {
    assert.deepEqual(plan.includeExportStates, ['outline', 'candidate', 'wip', 'ready']);
    assert.equal(plan.autoExportIntervalMin, undefined);
  }
}
