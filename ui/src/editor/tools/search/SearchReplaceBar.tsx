import { ChevronDown, ChevronUp, Replace, X } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { useEditorInstance } from "../../EditorInstanceProvider";
import { historyKey, routesToEditor } from "./undoRouting";

const TERM_DELAY_MS = 150;
const COMPOSITION_TAIL_MS = 150;
const FOCUS_DELAY_MS = 50;

interface Counts {
  count: number;
  current: number;
  term: string;
}

const button =
  "flex h-[26px] min-w-[26px] items-center justify-center rounded px-1 text-ui-text hover:bg-ui-surface-offset disabled:opacity-40 disabled:hover:bg-transparent";
const field =
  "h-[26px] min-w-0 flex-1 rounded border border-ui-border bg-ui-surface px-2 text-sm text-ui-text outline-none placeholder:text-ui-muted focus:border-ui-accent";

// The search and replace bar in the node title header. It drives the
// editor's search and takes the undo and redo keys for the editor.
export function SearchReplaceBar({ readOnly }: { readOnly: boolean }) {
  const { t } = useTranslation();
  const editor = useEditorInstance();
  const [term, setTerm] = useState("");
  const [replacement, setReplacement] = useState("");
  const [showReplace, setShowReplace] = useState(false);
  const [counts, setCounts] = useState<Counts>({ count: 0, current: -1, term: "" });
  const bar = useRef<HTMLDivElement>(null);
  const searchField = useRef<HTMLInputElement>(null);
  const replaceField = useRef<HTMLInputElement>(null);
  const changingTerm = useRef(false);
  const composingUntil = useRef(0);
  const composing = useRef(false);

  const inComposition = (event: KeyboardEvent) =>
    composing.current || event.nativeEvent.isComposing || event.keyCode === 229 || Date.now() < composingUntil.current;
  const compositionProps = {
    onCompositionStart: () => void (composing.current = true),
    onCompositionEnd: () => {
      composing.current = false;
      composingUntil.current = Date.now() + COMPOSITION_TAIL_MS;
    },
  };

  // The field's text reaches the editor a moment after the last change.
  useEffect(() => {
    if (editor === null || !changingTerm.current) return;
    const timer = setTimeout(() => {
      if (editor.isDestroyed) return;
      if (term === "") editor.commands.clearSearch();
      else editor.commands.setSearchTerm(term);
      changingTerm.current = false;
    }, TERM_DELAY_MS);
    return () => clearTimeout(timer);
  }, [editor, term]);

  useEffect(() => {
    if (editor === null) return;
    const read = () => {
      const s = editor.storage.search;
      setCounts((old) =>
        old.count === s.results.length && old.current === s.currentIndex && old.term === s.searchTerm
          ? old
          : { count: s.results.length, current: s.currentIndex, term: s.searchTerm },
      );
      if (!changingTerm.current) setTerm(s.searchTerm);
    };
    read();
    editor.on("transaction", read);
    return () => void editor.off("transaction", read);
  }, [editor]);

  useEffect(() => {
    if (!showReplace) return;
    const timer = setTimeout(() => replaceField.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [showReplace]);

  useEffect(() => {
    const pane = () => bar.current?.closest('[data-testid="editor-pane"]') ?? null;
    const onKey = (event: globalThis.KeyboardEvent) => {
      const mod = event.ctrlKey || event.metaKey;
      if (mod && event.altKey && event.code === "KeyF") {
        event.preventDefault();
        event.stopPropagation();
        setShowReplace((on) => !on);
        // Select what the field held, never what the writer has typed into
        // it since: on a busy machine the first keys can come first.
        const held = replaceField.current?.value ?? "";
        setTimeout(() => {
          const input = replaceField.current;
          if (input !== null && input.value === held) input.select();
        }, FOCUS_DELAY_MS);
        return;
      }
      if (mod && !event.altKey && !event.shiftKey && event.code === "KeyF") {
        event.preventDefault();
        event.stopPropagation();
        searchField.current?.focus();
        searchField.current?.select();
        return;
      }
      const step = historyKey(event);
      if (step === null || editor === null || event.isComposing) return;
      if (!routesToEditor(event.target, bar.current, pane())) return;
      event.preventDefault();
      event.stopPropagation();
      if (step === "undo") editor.commands.undo();
      else editor.commands.redo();
    };
    const onBeforeInput = (event: InputEvent) => {
      if (editor === null || !routesToEditor(event.target, bar.current, pane())) return;
      if (event.inputType !== "historyUndo" && event.inputType !== "historyRedo") return;
      event.preventDefault();
      if (event.inputType === "historyUndo") editor.commands.undo();
      else editor.commands.redo();
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("beforeinput", onBeforeInput, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("beforeinput", onBeforeInput, true);
    };
  }, [editor]);

  const hasMatches = counts.count > 0;
  const canReplace = hasMatches && !readOnly && showReplace;
  const afterReplace = () => editor?.commands.focus();
  const changeTerm = (value: string) => {
    changingTerm.current = true;
    setTerm(value);
  };

  return (
    <div ref={bar} data-testid="search-bar" className="flex w-full max-w-[360px] flex-col gap-1 text-sm">
      <div className="flex h-[30px] items-center gap-1">
        <input
          ref={searchField}
          data-testid="search-field"
          value={term}
          placeholder={t("editor.search_placeholder")}
          aria-label={t("editor.search_placeholder")}
          className={field}
          onChange={(event) => changeTerm(event.target.value)}
          {...compositionProps}
          onKeyDown={(event) => {
            if (inComposition(event)) return;
            if (event.key === "Enter") {
              event.preventDefault();
              if (event.shiftKey) editor?.commands.prevSearchResult();
              else editor?.commands.nextSearchResult();
            } else if (event.key === "Escape" && term !== "") {
              event.preventDefault();
              changeTerm("");
            }
          }}
        />
        {term !== "" && (
          <>
            <span data-testid="search-position" className="shrink-0 tabular-nums text-xs text-ui-muted">
              {hasMatches ? `${counts.current + 1}/${counts.count}` : "0"}
            </span>
            <button
              type="button"
              data-testid="search-clear"
              className={button}
              title={t("common.clear")}
              aria-label={t("common.clear")}
              onClick={() => {
                changingTerm.current = true;
                setTerm("");
                editor?.commands.clearSearch();
                searchField.current?.focus();
              }}
            >
              <X size={14} />
            </button>
          </>
        )}
        <button type="button" data-testid="search-prev" className={button} disabled={!hasMatches} title={t("editor.prev_match")} aria-label={t("editor.prev_match")} onClick={() => editor?.commands.prevSearchResult()}>
          <ChevronUp size={16} />
        </button>
        <button type="button" data-testid="search-next" className={button} disabled={!hasMatches} title={t("editor.next_match")} aria-label={t("editor.next_match")} onClick={() => editor?.commands.nextSearchResult()}>
          <ChevronDown size={16} />
        </button>
        <button
          type="button"
          data-testid="search-toggle-replace"
          aria-pressed={showReplace}
          className={`${button} ${showReplace ? "bg-ui-surface-offset" : ""}`}
          title={t("editor.toggle_replace")}
          aria-label={t("editor.toggle_replace")}
          onClick={() => setShowReplace((on) => !on)}
        >
          <Replace size={16} />
        </button>
      </div>
      {showReplace && (
        <div className="flex h-[30px] items-center gap-1">
          <input
            ref={replaceField}
            data-testid="replace-field"
            value={replacement}
            placeholder={t("editor.replace_placeholder")}
            aria-label={t("editor.replace_placeholder")}
            className={field}
            onChange={(event) => setReplacement(event.target.value)}
            {...compositionProps}
            onKeyDown={(event) => {
              if (event.key !== "Enter" || inComposition(event) || !canReplace) return;
              event.preventDefault();
              editor?.commands.replaceCurrent(replacement);
            }}
          />
          <button type="button" data-testid="replace-current" className={button} disabled={!canReplace} onClick={() => (editor?.commands.replaceCurrent(replacement), afterReplace())}>
            {t("editor.replace")}
          </button>
          <button type="button" data-testid="replace-all" className={button} disabled={!canReplace} onClick={() => (editor?.commands.replaceAll(replacement), afterReplace())}>
            {t("editor.replace_all")}
          </button>
        </div>
      )}
    </div>
  );
}
