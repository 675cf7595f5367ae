// What the writer's day in the browser and in the real window share: the
// folder of its screenshots, the README's pick of them, the export plans the
// writer makes and what their files must hold, and the project's records.

import assert from 'node:assert/strict';
import {copyFileSync, mkdirSync, mkdtempSync, readdirSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {readJson} from './editor_support.mjs';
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
              'activity': 'day-activity.png', 'export-plans': 'day-export.png'},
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
export function records(project) {
  const dir = join(project, 'AssetMetadata');
  return Object.fromEntries(readdirSync(dir).sort().map((n) => readJson(join(dir, n))).map((r) => [r.id, r]));
}

// What the page holds at the end of the day, as its export writes it.
export const dayLine = '｜吾輩《わがはい》は虎である。名前［＃「名前」に傍点］はまだ無い。｜東京《とうきょう》へ行く。';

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
