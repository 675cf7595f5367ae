// What the writer's day in the browser and in the real window share: the
// folder of its screenshots, the README's pick of them, the export plans the
// writer makes and what their files must hold, and the project's records.

import assert from 'node:assert/strict';
import {copyFileSync, mkdirSync, mkdtempSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {test} from 'node:test';
import {crc32, deflateSync} from 'node:zlib';

import {assetRecords} from './editor_support.mjs';
import {root} from './support.mjs';

// The day's screenshots stay after the run, to be looked at.
export function dayShots(prefix) {
  if (process.env.VP_E2E_SHOTS) {
    mkdirSync(process.env.VP_E2E_SHOTS, {recursive: true});
    return process.env.VP_E2E_SHOTS;
  }
  return mkdtempSync(join(tmpdir(), prefix));
}

// The steps the README shows, by the name of their screenshot.
const readmeShots = {
  'browser': {'binder-reordered': 'day-binder.png', 'written': 'day-writing.png', 'picture-in-page': 'day-picture.png',
              'activity': 'day-activity.png', 'export-run': 'day-export.png'},
  'window': {'reopened': 'day-window-reopened.png'},
};

// With VP_DAY_README=1 a step the README shows is copied into docs/screenshots.
export function keepShot(file, name, backend = 'browser') {
  const target = readmeShots[backend][name];
  if (process.env.VP_DAY_README !== '1' || target === undefined) return;
  mkdirSync(join(root, 'docs', 'screenshots'), {recursive: true});
  copyFileSync(file, join(root, 'docs', 'screenshots', target));
}

// The project's asset records by id.
export const records = assetRecords;

// What the page holds at the end of the day, as its export writes it.
// Ruby the writer made takes the shortest notation: no bar before a base of
// kanji that the text before does not continue.
export const dayLine = '吾輩《わがはい》は虎である。名前［＃「名前」に傍点］はまだ無い。東京《とうきょう》へ行く。';

// A plan run by hand (its file named after the plan) and one run on exit.
export const dayPlans = [
  {
    fields: {name: '青空文庫', format: 'aozora', encoding: 'shift_jis'},
    file: '青空文庫.txt',
    check: (text) => assert.ok(text.includes(dayLine), text),
  },
  {
    fields: {name: '終了時', trigger: 'on_exit', format: 'txt', fileName: 'on-exit'},
    file: 'on-exit.txt',
    check: (text) => assert.match(text, /吾輩.*は虎である。名前はまだ無い。.*東京.*へ行く。/, text),
  },
];

// A 240×120 PNG picture of an evening sky over a hill, big enough to be seen
// in a screenshot.
export function eveningPng(width = 240, height = 120) {
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) {
      const hill = y > height * 0.7 - 18 * Math.sin((x / width) * Math.PI);
      const t = y / height;
      const [r, g, b] = hill ? [40, 70 + 30 * t, 50] : [230 - 120 * t, 140 - 60 * t, 90 + 100 * t];
      row.set([r, g, b].map(Math.round), 1 + x * 3);
    }
    rows.push(row);
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The day's steps, in order: a step after a failed one is left out, since
// the day goes on only from where the failed step left it. A failed step
// leaves its screen behind through `shot`.
export function daySteps(shot) {
  let failed = null;
  return (name, body) => test(name, async (t) => {
    if (failed !== null) return t.skip(`after "${failed}" failed`);
    try {
      await body(t);
    } catch (error) {
      failed = name;
      await shot('failed').catch(() => undefined);
      throw error;
    }
  });
}
