import { describe, expect, it } from "vitest";
import { dictionaries } from "../../base/i18n";

// The labels the core's action catalogue names by key, as a writer reads them
// on the toolbar and in the bubble menu.
const labels: [key: string, en: string, ja: string][] = [
  ["toolbar.group.view", "View", "機能"],
  ["toolbar.group.cjk", "Japanese", "日本語"],
  ["toolbar.group.asset", "Assets", "アセット"],
  ["toolbar.group.align", "Align", "配置"],
  ["toolbar.group.style", "Style", "スタイル"],
  ["toolbar.group.other", "Other", "その他"],
  ["menu.undo", "Undo", "元に戻す"],
  ["menu.redo", "Redo", "やり直す"],
  ["menu.view.zen_mode", "Toggle Zen Mode", "集中モードの切り替え"],
  ["menu.ruby", "Ruby", "ルビ"],
  ["menu.emphasis", "Emphasis Dot", "傍点"],
  ["menu.sideline", "Sideline", "傍線"],
  ["menu.warichu", "Warichu", "割り注"],
  ["menu.gaiji", "Gaiji", "外字"],
  ["menu.kaeriten", "Kaeriten", "返り点"],
  ["menu.box", "Box", "囲み"],
  ["menu.image", "Insert Image", "画像挿入"],
  ["menu.video", "Insert Video", "動画挿入"],
  ["menu.align_left", "Align Left", "左揃え"],
  ["menu.align_center", "Align Center", "中央揃え"],
  ["menu.align_right", "Align Right", "右揃え"],
  ["menu.bold", "Bold", "太字"],
  ["menu.italic", "Italic", "斜体"],
  ["menu.underline", "Underline", "下線"],
  ["menu.color", "Text color", "文字色"],
  ["menu.color_none", "No color", "色指定なし"],
  ["menu.background_color", "Highlight", "文字背景色"],
  ["menu.background_color_none", "No highlight", "背景指定なし"],
  ["menu.font_family", "Font", "フォント"],
  ["menu.font_family_none", "No Font Specified", "フォント指定なし"],
  ["menu.font_family_serif", "Serif", "明朝"],
  ["menu.font_family_sans", "Sans", "ゴシック"],
  ["menu.font_size", "Font Size", "文字サイズ"],
  ["menu.font_size_standard", "Standard Font Size", "標準文字サイズ"],
  ["menu.hr", "Rule", "区切り線"],
];

const lookup = (dict: object, key: string) =>
  key.split(".").reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], dict);

describe("the editor action labels", () => {
  it("read the catalogue's words in both languages", () => {
    const wrong = labels.filter(
      ([key, en, ja]) => lookup(dictionaries.en, key) !== en || lookup(dictionaries.ja, key) !== ja,
    );
    expect(wrong.map(([key]) => [key, lookup(dictionaries.en, key), lookup(dictionaries.ja, key)])).toEqual([]);
  });
});
