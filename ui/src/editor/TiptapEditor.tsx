import type { Editor } from "@tiptap/core";
import { EditorContent, useEditor } from "@tiptap/react";
import { useAtomValue } from "jotai";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { activeNodeParamsAtom, nodeSelectionCacheAtom } from "../base/state/atoms";
import { projectStore } from "../base/state/stores";
import { keyCounting } from "../activity/keys/keyCounting";
import { registerParticipant } from "../project/save";
import { createDocumentReader } from "./context/documentNormaliser";
import type { EditorDocument } from "./context/editorStore";
import { createHandOverTimer } from "./context/handOverTimer";
import { useSetEditorInstance } from "./EditorInstanceProvider";
import { editorExtensions } from "./extensions";
import { OPENING_FOCUS_DELAY_MS, opensWithFocus } from "./openingFocus";
import { isTypewriterModeAtom } from "./pane/paneAtoms";
import { toolExtensions } from "./tools/extensions";
import { keepNodeViews } from "./views/keepNodeViews";
import { afterFrame } from "./tools/actions/derivedHub";
import { isLongChapter, presetParagraphEstimate, setParagraphEstimate, viewClass } from "./views/paragraphEstimate";

export interface TiptapEditorProps {
  loadId: string;
  assetId: string;
  content: EditorDocument;
  onUpdate: (document: EditorDocument) => void;
  // Every change, as it is made: the text is unsaved from the first key.
  onChange?: () => void;
  readOnly?: boolean;
}

// Where the caret was when the node was last left; the start of the first
// paragraph when it was never opened or has since shrunk below it.
export function restoredCaret(cached: number | undefined, documentSize: number): number {
  return cached !== undefined && cached >= 1 && cached <= documentSize ? cached : 1;
}

// A pending jump of the project search: the paragraph's term marked and the
// caret put at its start. A jump whose paragraph this document lacks stays
// pending for the opening it was meant for.
export function jumpToPendingParagraph(editor: Editor): boolean {
  const params = projectStore.get(activeNodeParamsAtom);
  const paragraphId = typeof params?.paragraphId === "string" ? params.paragraphId : null;
  if (paragraphId === null || editor.isDestroyed) return false;
  const term = typeof params?.searchTerm === "string" ? params.searchTerm : "";
  if (!editor.can().jumpToParagraph(paragraphId)) return false;
  projectStore.set(activeNodeParamsAtom, null);
  if (term !== "") editor.commands.setSearchTerm(term);
  return editor.commands.jumpToParagraph(paragraphId);
}

// One editor instance for one opening of a text node. Typing reaches the
// edit buffer after a short pause or, while the writer types on, a little
// later than the first change not yet handed over; at once when the editor
// loses the focus, when a save asks for it and when the page goes away.
export function TiptapEditor({ loadId, assetId, content, onUpdate, onChange, readOnly = false }: TiptapEditorProps) {
  const setInstance = useSetEditorInstance();
  const latest = useRef({ onUpdate, onChange, assetId });
  latest.current = { onUpdate, onChange, assetId };
  const instance = useRef<Editor | null>(null);
  const [timer] = useState(() => {
    const read = createDocumentReader();
    return createHandOverTimer(() => {
      const current = instance.current;
      if (current === null || current.isDestroyed) return;
      latest.current.onUpdate(read(current.state.doc));
    });
  });
  const ready = useRef(false);
  const extensions = useMemo(() => editorExtensions([...toolExtensions(), keyCounting()]), []);
  const typewriter = useAtomValue(isTypewriterModeAtom, { store: projectStore });


  // The caret is kept for the next opening when the editor is left, not on
  // every key: a key then costs the page no state update of its own.
  const rememberCaret = (editor: Editor) => {
    if (!ready.current) return;
    const id = latest.current.assetId;
    const from = editor.state.selection.from;
    projectStore.set(nodeSelectionCacheAtom, (cache) => (cache[id] === from ? cache : { ...cache, [id]: from }));
  };

  const editor = useEditor(
    {
      extensions,
      content,
      editable: !readOnly,
      immediatelyRender: true,
      shouldRerenderOnTransaction: false,
      onBeforeCreate: ({ editor }) => keepNodeViews(editor),
      // The core's delete events replay every transaction's steps after each
      // key; nothing here listens to them.
      enableCoreExtensions: { delete: false },
      editorProps: {
        attributes: (state) => ({ class: viewClass(state.doc), "data-testid": "manuscript-editor", spellcheck: "false" }),
      },
      onUpdate: ({ editor }) => {
        instance.current = editor;
        if (!timer.pending()) latest.current.onChange?.();
        timer.changed();
      },
      onBlur: ({ editor }) => {
        rememberCaret(editor);
        timer.flush();
      },
    },
    [loadId],
  );

  // Before the first frame, which lays the chapter out with it.
  useLayoutEffect(() => {
    if (editor !== null) presetParagraphEstimate(editor.view.dom, editor.state.doc);
  }, [editor]);

  useEffect(() => {
    if (editor === null) return;
    instance.current = editor;
    setInstance(editor);
    if (!jumpToPendingParagraph(editor)) {
      const cached = projectStore.get(nodeSelectionCacheAtom)[assetId];
      try {
        editor.commands.setTextSelection(restoredCaret(cached, editor.state.doc.content.size));
      } catch {
        editor.commands.setTextSelection(1);
      }
    }
    ready.current = true;
    // The keys typed right after the opening belong in the text, not on the
    // binder row or search result that opened it.
    const takeFocus = () => {
      if (editor.isDestroyed || !editor.view.dom.isConnected) return;
      if (opensWithFocus(document.activeElement, editor.view.dom)) editor.view.focus();
    };
    let refocus: ReturnType<typeof setTimeout> | undefined;
    const focusNow = () => {
      takeFocus();
      refocus = setTimeout(takeFocus, OPENING_FOCUS_DELAY_MS);
    };
    // A long chapter takes the focus once its first frame is painted: that
    // frame is where the window's engine finds which paragraphs are near the
    // view, and a focus (or any read of the layout) before it lays out the
    // whole chapter. A key the writer presses sooner brings the focus at once.
    let stopWaiting = () => {};
    if (isLongChapter(editor.state.doc)) {
      const early = () => {
        stopWaiting();
        focusNow();
      };
      const cancelFrame = afterFrame(early);
      document.addEventListener("keydown", early, true);
      document.addEventListener("compositionstart", early, true);
      stopWaiting = () => {
        stopWaiting = () => {};
        cancelFrame();
        document.removeEventListener("keydown", early, true);
        document.removeEventListener("compositionstart", early, true);
      };
    } else focusNow();
    // Measured once the first frame is painted, for the same reason; a
    // figure that differs from the preset one restyles the chapter.
    const cancelEstimate = afterFrame(() => {
      if (!editor.isDestroyed) setParagraphEstimate(editor.view.dom, editor.state.doc);
    });
    // A search result of the node already open jumps without a new opening.
    const unsubscribe = projectStore.sub(activeNodeParamsAtom, () => void jumpToPendingParagraph(editor));
    return () => {
      stopWaiting();
      clearTimeout(refocus);
      cancelEstimate();
      unsubscribe();
      rememberCaret(editor);
      ready.current = false;
      // Whatever was typed since the last hand-over still reaches the buffer.
      timer.flush();
      timer.cancel();
      instance.current = null;
      setInstance(null);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor]);

  useEffect(() => {
    if (editor === null || readOnly) return;
    return registerParticipant("SAVE", `tiptap-${assetId}`, async () => timer.flush());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor, assetId, readOnly]);

  useEffect(() => {
    if (editor !== null && editor.isEditable === readOnly) editor.setEditable(!readOnly);
  }, [editor, readOnly]);

  return (
    <div
      className="tiptap-editor-container"
      onMouseDown={(event) => {
        if (editor !== null && !editor.view.dom.contains(event.target as Node)) {
          event.preventDefault();
          editor.commands.focus();
        }
      }}
    >
      {/* Room for the first and last lines to reach the typewriter line; without
          typewriter mode a short chapter starts at the top of the pane. */}
      <div className={typewriter ? "editor-typewriter-space" : "editor-head-space"} aria-hidden="true" />
      <EditorContent editor={editor} />
      <div className={typewriter ? "editor-typewriter-space" : "editor-tail-space"} aria-hidden="true" />
    </div>
  );
}
