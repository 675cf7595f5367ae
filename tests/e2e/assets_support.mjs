// What the asset tests of both backends share: asset records and nodes
// added to a project on disk before it opens, and a search term that only
// one paragraph of a book holds.

import assert from 'node:assert/strict';
import {readdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';

import {readJson, textNodes} from './editor_support.mjs';

// The first bind of a project holding nodes, as stored.
export function mainBind(project) {
  for (const name of readdirSync(join(project, 'binds')).sort()) {
    const file = join(project, 'binds', name);
    const bind = readJson(file);
    if (Object.keys(bind.nodes ?? {}).length > 0) return {file, bind};
  }
  throw new Error(`no bind with nodes in ${project}`);
}

// Adds asset records and their nodes to a project on disk, before it opens.
export function addNodes(project, entries) {
  const {file, bind} = mainBind(project);
  const now = new Date().toISOString();
  for (const [index, entry] of entries.entries()) {
    const record = {kind: 'blob', is_trashed: false, created_at: now, updated_at: now, meta: null, ...entry.record};
    writeFileSync(join(project, 'AssetMetadata', `${record.id}.json`), JSON.stringify(record, null, 2));
    bind.nodes[entry.nodeId] = {id: entry.nodeId, asset_id: record.id, link_type: 'primary'};
    bind.edges.push({parent: entry.parent ?? 'root', child: entry.nodeId, rank: `0|z${String(index).padStart(5, '0')}:`});
  }
  writeFileSync(file, JSON.stringify(bind, null, 2));
}

// The top-level paragraphs of a stored node that hold plain text only (no
// ruby or other inline marks): {id, text}.
export function paragraphs(file) {
  return readJson(file).content.data
      .filter((block) => block.node?.type === 'paragraph' && Array.isArray(block.node.data) &&
                         block.node.data.every((child) => child.type === 'text'))
      .map((block) => ({id: block.attributes?.id, text: block.node.data.map((child) => child.data).join('')}));
}

// A term of four characters that one plain paragraph of the book alone holds,
// far into its last chapter, so that the start of the chapter cannot pass
// for the match: {nodes, chapter, target: {id, text, term}}.
export function searchTarget(project) {
  const nodes = textNodes(project).map((node) => ({...node, paragraphs: paragraphs(node.file)}));
  const stored = nodes.map((node) => JSON.stringify(readJson(node.file))).join('\n');
  const once = (term) => stored.indexOf(term) !== -1 && stored.indexOf(term) === stored.lastIndexOf(term);
  const chapter = nodes.at(-1);
  let target = null;
  for (const paragraph of chapter.paragraphs.slice(10)) {
    for (let at = 0; target === null && at + 4 <= paragraph.text.length; at++) {
      const term = paragraph.text.slice(at, at + 4);
      if (!/\s/.test(term) && once(term)) target = {...paragraph, term};
    }
    if (target !== null) break;
  }
  assert.ok(target, 'no paragraph with a term of its own');
  return {nodes, chapter, target};
}

// Run in the page: the paragraph the caret is in ({id, visible on screen,
// the search marks it holds}), or null.
export function caretPlace() {
  const at = window.getSelection()?.anchorNode;
  const element = at instanceof Element ? at : at?.parentElement;
  const paragraph = element?.closest('[data-testid="manuscript-editor"] p');
  if (!paragraph) return null;
  const box = paragraph.getBoundingClientRect();
  const pane = document.querySelector('.editor-scroll-container').getBoundingClientRect();
  return {id: paragraph.id, visible: box.bottom > pane.top && box.top < pane.bottom,
          marked: [...paragraph.querySelectorAll('.search-result')].map((m) => m.textContent).join('|')};
}
