// What the binder's end-to-end tests and its benchmark share: the tree as the
// bind files on disk hold it, and the tree as the sidebar draws it.

import {readdirSync} from 'node:fs';
import {join} from 'node:path';

import {readJson} from './editor_support.mjs';

export const bindFiles = (project) =>
  readdirSync(join(project, 'binds')).filter((n) => n.endsWith('.json')).map((n) => readJson(join(project, 'binds', n)));

export const bindOnDisk = (project, id) => bindFiles(project).find((b) => b.id === id);

// "depth:id" per row, as the binder flattens a bind: ranks compared by code
// units, ties in edge order, each node once, depth first.
export function outline(bind) {
  const kids = new Map();
  for (const e of bind.edges ?? []) {
    if (!kids.has(e.parent)) kids.set(e.parent, []);
    kids.get(e.parent).push(e);
  }
  for (const list of kids.values()) list.sort((x, y) => (x.rank < y.rank ? -1 : x.rank > y.rank ? 1 : 0));
  const out = [];
  const seen = new Set();
  const walk = (parent, depth) => {
    for (const e of kids.get(parent) ?? []) {
      if (seen.has(e.child)) continue;
      seen.add(e.child);
      if (!bind.nodes?.[e.child]) continue;
      out.push(`${depth}:${e.child}`);
      walk(e.child, depth + 1);
    }
  };
  walk('root', 0);
  return out;
}

export async function rowsOnScreen(page, scope = '[data-testid="binder"]') {
  return page.$$eval(`${scope} [data-testid="binder-row"]`, (rows) =>
    rows.map((r) => `${r.getAttribute('data-depth')}:${r.getAttribute('data-node-id')}`));
}

// A real pointer drag from the middle of one element to a point relative to
// another, in small steps as a hand moves.
// `during` runs with the row still held, before the release.
export async function drag(page, from, to, {dx = 0, dy = 0, steps = 12, during = null} = {}) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 6, a.y + a.height / 2 + 6, {steps: 3});
  await page.mouse.move(b.x + b.width / 2 + dx, b.y + b.height / 2 + dy, {steps});
  await page.waitForTimeout(50);
  if (during) await during();
  await page.mouse.up();
}

// Whether the drop line is seen where it crosses the dragged label: what the
// page paints topmost at that point, with the line made hit-testable for the
// question only. Null when the label does not cross the line. Runs in the
// page, so the same check serves both backends.
export function dropLineSeen() {
  const line = document.querySelector('[data-testid="drop-line"]');
  if (line === null) return {line: false};
  const label = document.querySelector('[data-testid="drag-label"]');
  if (label === null) return {line: true, label: false};
  const a = line.getBoundingClientRect();
  const b = label.getBoundingClientRect();
  const left = Math.max(a.left, b.left);
  const right = Math.min(a.right, b.right);
  const y = a.top + a.height / 2;
  if (right - left < 4 || y < b.top || y > b.bottom) return {line: true, label: true, crossing: false};
  const held = line.style.pointerEvents;
  const parent = line.parentElement;
  const parentHeld = parent.style.pointerEvents;
  line.style.pointerEvents = 'auto';
  parent.style.pointerEvents = 'auto';
  const top = document.elementFromPoint((left + right) / 2, y);
  line.style.pointerEvents = held;
  parent.style.pointerEvents = parentHeld;
  return {line: true, label: true, crossing: true, seen: top !== null && line.contains(top), depth: Number(parent.getAttribute('data-depth'))};
}
