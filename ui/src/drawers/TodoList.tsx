import { Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { submitKeyHint } from "../base/kit/ime";
import { newId, type TodoItem } from "./listFile";
import { SubmitField } from "./SubmitField";

function TodoRow({ item, unsaved, onChange, onDelete }: { item: TodoItem; unsaved: boolean; onChange: (item: TodoItem) => void; onDelete: () => void }) {
  const { t } = useTranslation();
  return (
    <li data-testid="todo-row" data-unsaved={unsaved} className="group flex items-center gap-2 py-0.5">
      <input type="checkbox" aria-label={t("detail.todo_toggle")} checked={item.done} onChange={() => onChange({ ...item, done: !item.done })} />
      <input
        value={item.text}
        aria-label={item.text}
        onChange={(event) => onChange({ ...item, text: event.target.value })}
        className={`min-w-0 flex-1 bg-transparent text-sm outline-none ${item.done ? "text-ui-muted line-through" : "text-ui-text"}`}
      />
      {unsaved && <span className="text-[10px] text-ui-danger">{t("detail.unsaved")}</span>}
      <button type="button" aria-label={t("detail.todo_delete")} onClick={onDelete} className="text-ui-muted opacity-0 hover:text-ui-danger focus:opacity-100 group-hover:opacity-100">
        <Trash2 size={14} aria-hidden="true" />
      </button>
    </li>
  );
}

// A to-do list with its entry field; `onChange` gets the whole new list and
// the id of the item that changed.
export function TodoList({ items, unsaved, onChange, testId }: { items: TodoItem[]; unsaved: ReadonlySet<string>; onChange: (items: TodoItem[], changedId: string) => void; testId: string }) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState("");
  const add = () => {
    const text = draft.trim();
    if (text === "") return;
    const item = { id: newId(), text, done: false };
    onChange([...items, item], item.id);
    setDraft("");
  };
  return (
    <div data-testid={testId} className="flex flex-col gap-1">
      {items.length === 0 ? (
        <p className="text-xs text-ui-muted">{t("detail.todo_empty")}</p>
      ) : (
        <ul>
          {items.map((item) => (
            <TodoRow
              key={item.id}
              item={item}
              unsaved={unsaved.has(item.id)}
              onChange={(next) => onChange(items.map((i) => (i.id === item.id ? next : i)), item.id)}
              onDelete={() => onChange(items.filter((i) => i.id !== item.id), item.id)}
            />
          ))}
        </ul>
      )}
      <div className="flex items-center gap-1">
        <SubmitField testId={`${testId}-entry`} value={draft} onChange={setDraft} onSubmit={add} placeholder={`${t("detail.todo_placeholder")} (${submitKeyHint()})`} />
        <button type="button" aria-label={t("detail.todo_add")} onClick={add} className="rounded p-1 text-ui-muted hover:bg-ui-active hover:text-ui-text">
          <Plus size={14} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
