import { Extension, type Editor } from "@tiptap/core";
import { DOMParser as PmDomParser } from "@tiptap/pm/model";
import { NodeSelection, Plugin, PluginKey } from "@tiptap/pm/state";
import type { AssetMetadata } from "../../../shell/commandTypes";
import { invoke } from "../../../shell";
import { KIND_NAMES } from "../../kinds";
import { coreImageAssets, type ImageAssetOperations } from "./imageAssets";
import { fitSegments, pasteRule, plainHtml, segmentsHtml, type Segment } from "./pasteRules";
import { checkPicture, type PictureRefusal } from "./pictures";
import { tellRefusedFile } from "./refusedFiles";

export interface PasteDropOptions {
  assets: ImageAssetOperations;
  parseSegments: (content: string) => Promise<Segment[]>;
  // Tells the writer why a pasted or dropped file was not taken in.
  refuse: (reason: PictureRefusal, name: string) => void;
}

// Pictures go in in the order they were pasted or dropped, each as soon as
// it and every picture before it are saved, whatever order the saves end in.
export function insertInOrder(saves: Promise<AssetMetadata | null>[], insert: (record: AssetMetadata, index: number) => void): Promise<void> {
  let chain = Promise.resolve();
  saves.forEach((save, index) => {
    chain = chain.then(() => save).then((record) => {
      if (record !== null) insert(record, index);
    });
  });
  return chain;
}

const bytesOf = async (file: File) => new Uint8Array(await file.arrayBuffer());

// Saves one file as a picture when its content is one; anything else is
// refused on screen and inserts nothing.
async function savePicture(file: File, options: PasteDropOptions): Promise<AssetMetadata | null> {
  const check = await checkPicture(file);
  if ("refused" in check) {
    options.refuse(check.refused, file.name);
    return null;
  }
  return options.assets.saveImageBytes(await bytesOf(file), check.extension);
}

// Inserts one paste's pictures: the first at the selection (or the drop
// point), each next one right after the one before.
function imageInserter(editor: Editor, at?: number) {
  let cursor = at;
  return (record: AssetMetadata) => {
    if (editor.isDestroyed) return;
    const node = { type: KIND_NAMES.image, attrs: { assetId: record.id } };
    if (cursor === undefined) editor.commands.setImage({ assetId: record.id });
    else editor.commands.insertContentAt(Math.min(cursor, editor.state.doc.content.size), node);
    const selection = editor.state.selection;
    cursor = selection instanceof NodeSelection ? selection.to : selection.from;
  };
}

async function pasteNotation(editor: Editor, text: string, parse: PasteDropOptions["parseSegments"]) {
  let html = plainHtml(text);
  try {
    const segments = await parse(text);
    const fitted = segments.length > 0 ? fitSegments(text, segments) : null;
    if (fitted !== null) html = segmentsHtml(fitted);
  } catch (error) {
    console.error("[TiptapEditor] Failed to parse ruby text segments:", error);
  }
  insertHtml(editor, html);
}

// As a paste of that HTML, so that a single line joins the paragraph it
// lands in instead of splitting it.
function insertHtml(editor: Editor, html: string) {
  if (editor.isDestroyed) return;
  // An inert document: nothing in it loads or runs.
  const body = new DOMParser().parseFromString(`<body>${html}</body>`, "text/html").body;
  const slice = PmDomParser.fromSchema(editor.schema).parseSlice(body);
  editor.view.dispatch(editor.state.tr.replaceSelection(slice).scrollIntoView());
}

// Pasted and dropped pictures become image assets of the project; pasted
// ruby notation becomes ruby marks. Everything else is the editor's own.
export const PasteDrop = Extension.create<PasteDropOptions>({
  name: "pasteDrop",

  addOptions() {
    return {
      assets: coreImageAssets,
      parseSegments: (content: string) => invoke<Segment[]>("parse_ruby_text_segments", { content }),
      refuse: tellRefusedFile,
    };
  },

  addProseMirrorPlugins() {
    const editor = this.editor;
    const options = this.options;
    const { assets, parseSegments } = options;
    return [
      new Plugin({
        key: new PluginKey("pasteDrop"),
        props: {
          handlePaste: (_view, event) => {
            const data = event.clipboardData;
            if (data === null) return false;
            const files = Array.from(data.items).filter((item) => item.kind === "file" && item.type.startsWith("image/"));
            const rule = pasteRule({ imageTypes: files.map((f) => f.type), uriList: data.types.includes("text/uri-list") ? data.getData("text/uri-list") : null, text: data.getData("text/plain") });
            switch (rule.kind) {
              case "images": {
                const saves = files.map((item) => {
                  const file = item.getAsFile();
                  return file === null ? Promise.resolve(null) : savePicture(file, options);
                });
                void insertInOrder(saves, imageInserter(editor));
                return true;
              }
              case "addresses":
                void insertInOrder(rule.inputs.map((input) => assets.registerImage(input)), imageInserter(editor));
                return true;
              case "pictureAddress":
                void insertInOrder([assets.registerImage(rule.input)], imageInserter(editor));
                return true;
              case "notation":
                void pasteNotation(editor, data.getData("text/plain"), parseSegments);
                return true;
              case "plain":
                insertHtml(editor, plainHtml(data.getData("text/plain")));
                return true;
              default:
                return false;
            }
          },
          // Every dropped file is claimed (the editor then cancels the
          // browser's own handling): left to the browser, a file it cannot
          // insert would replace the whole page with itself.
          handleDrop: (view, event, _slice, moved) => {
            if (moved) return false;
            const files = Array.from(event.dataTransfer?.files ?? []);
            if (files.length === 0) return false;
            const at = view.posAtCoords({ left: event.clientX, top: event.clientY })?.pos;
            void insertInOrder(files.map((file) => savePicture(file, options)), imageInserter(editor, at));
            return true;
          },
        },
      }),
    ];
  },
});
