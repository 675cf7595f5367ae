import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useEditorInstance } from "../../EditorInstanceProvider";
import { useOpenEditorDialog } from "../../pane/useEditorDialogs";
import { placedItems } from "../actions/catalog";
import { useCatalog } from "../actions/useCatalog";
import { useEditorDerived } from "../actions/useEditorDerived";
import { ItemControl } from "../toolbar/ItemControl";
import { BubbleLockContext, createLockCounter } from "./bubbleLock";
import { bubbleEligible, bubbleItemsFor, placeBubble } from "./bubbleRules";

export const BUBBLE_DELAY_MS = 200;

function referenceRect(editor: Editor): DOMRect | null {
  const { selection } = editor.state;
  if (selection instanceof NodeSelection) {
    const dom = editor.view.nodeDOM(selection.from);
    return dom instanceof Element ? dom.getBoundingClientRect() : null;
  }
  const start = editor.view.coordsAtPos(selection.from);
  const end = editor.view.coordsAtPos(selection.to);
  const left = Math.min(start.left, end.left);
  const right = Math.max(start.right, end.right);
  const top = Math.min(start.top, end.top);
  const bottom = Math.max(start.bottom, end.bottom);
  return new DOMRect(left, top, right - left, bottom - top);
}

// The small floating toolbar over the selection.
export function SelectionBubble() {
  const { t } = useTranslation();
  const editor = useEditorInstance();
  const catalog = useCatalog();
  const openDialog = useOpenEditorDialog();
  const all = useMemo(() => (catalog === null ? [] : placedItems(catalog, "bubble")), [catalog]);
  const bubble = useRef<HTMLDivElement>(null);
  const [locks, setLocks] = useState(0);
  const [focusInside, setFocusInside] = useState(false);
  const [pointerDown, setPointerDown] = useState(false);
  const [shown, setShown] = useState(false);
  const [entered, setEntered] = useState(false);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const request = useRef(0);
  const lock = useMemo(() => createLockCounter(setLocks, () => editor?.commands.focus()), [editor]);

  // The selection's ends matter only to a bubble that may show: a caret
  // moved by typing draws nothing again.
  const view = useEditorDerived(editor, (e) => {
    const eligible = bubbleEligible(e, all);
    return {
      eligible,
      focused: e?.isFocused ?? false,
      ids: bubbleItemsFor(e, all).map((p) => p.item.id),
      from: eligible ? (e?.state.selection.from ?? 0) : 0,
      to: eligible ? (e?.state.selection.to ?? 0) : 0,
    };
  });
  const items = all.filter((p) => view.ids.includes(p.item.id));
  const should = view.eligible && (locks > 0 || focusInside || view.focused);

  useEffect(() => {
    if (!should) return void setShown(false);
    if (locks > 0) return void setShown(true);
    if (shown || pointerDown) return;
    const timer = setTimeout(() => setShown(true), BUBBLE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [should, locks, pointerDown, shown]);

  useEffect(() => {
    const down = (event: PointerEvent) => {
      if (bubble.current?.contains(event.target as Node)) return;
      setPointerDown(true);
      setShown(false);
    };
    const up = () => setPointerDown(false);
    window.addEventListener("pointerdown", down, true);
    window.addEventListener("pointerup", up, true);
    return () => {
      window.removeEventListener("pointerdown", down, true);
      window.removeEventListener("pointerup", up, true);
    };
  }, []);

  useLayoutEffect(() => {
    if (!should || editor === null) return;
    let frame = 0;
    const place = () => {
      const id = ++request.current;
      const element = bubble.current;
      const reference = referenceRect(editor);
      const container = editor.view.dom.closest(".editor-scroll-container");
      if (id !== request.current || element === null || reference === null || container === null) return setPosition(null);
      setPosition(placeBubble(reference, { width: element.offsetWidth, height: element.offsetHeight }, container.getBoundingClientRect()));
    };
    const later = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(place);
    };
    place();
    window.addEventListener("resize", later);
    window.addEventListener("scroll", later, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", later);
      window.removeEventListener("scroll", later, true);
    };
  }, [should, editor, view.from, view.to, view.ids.join(",")]);

  const visible = shown && position !== null;
  useEffect(() => {
    if (!visible) return void setEntered(false);
    const frame = requestAnimationFrame(() => setEntered(true));
    return () => cancelAnimationFrame(frame);
  }, [visible]);

  if (editor === null || items.length === 0) return null;
  return (
    <BubbleLockContext.Provider value={lock}>
      <div
        ref={bubble}
        role="toolbar"
        aria-label={t("editor.selection_bubble")}
        aria-hidden={!visible}
        data-testid="selection-bubble"
        data-shown={visible}
        className="fixed z-[180] flex max-w-[40rem] flex-wrap items-center gap-0.5 rounded-md border border-ui-border bg-ui-surface-bright p-1 shadow-lg transition-[opacity,transform] duration-200"
        style={{
          left: position?.left ?? 0,
          top: position?.top ?? 0,
          opacity: visible && entered ? 1 : 0,
          // No transform once in: a transformed bubble would hold its menus' fixed
          // click catchers inside its own box instead of over the window.
          transform: visible && entered ? "none" : "scale(0.96)",
          pointerEvents: visible ? "auto" : "none",
          visibility: position === null ? "hidden" : "visible",
        }}
        onMouseDown={(event) => {
          const target = event.target as HTMLElement;
          if (target.closest("input, textarea, select, [role='listbox']") === null) event.preventDefault();
        }}
        onFocus={() => setFocusInside(true)}
        onBlur={(event) => {
          if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocusInside(false);
        }}
      >
        {items.map((placed) => (
          <ItemControl key={placed.item.id} item={placed.item} editor={editor} readOnly={false} surface="bubble" openDialog={openDialog} />
        ))}
      </div>
    </BubbleLockContext.Provider>
  );
}
