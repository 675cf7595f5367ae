import { Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { submitKeyHint } from "../base/kit/ime";
import { localDate, newId, scheduleShape, sortedByDueDate, type ScheduleItem } from "./listFile";
import { ListStatus } from "./ListStatus";
import { SubmitField } from "./SubmitField";
import { useDrawerList } from "./useDrawerList";

const field = "rounded border border-ui-border bg-ui-surface-offset px-2 py-1 text-sm text-ui-text outline-none focus:border-ui-accent";

// Dated entries, listed by due date and stored in the order of adding.
export function ScheduleDrawer() {
  const { t } = useTranslation();
  const { state, change, reload } = useDrawerList("schedule.json", scheduleShape, "Failed to load schedule: ");
  const [draft, setDraft] = useState("");
  const [date, setDate] = useState(() => localDate());
  if (state.status !== "ready") {
    return (
      <div data-testid="schedule-drawer" className="p-3">
        <ListStatus state={state} onRetry={() => void reload()} />
      </div>
    );
  }
  const items = state.items;
  const update = (next: ScheduleItem) => change(items.map((i) => (i.id === next.id ? next : i)), next.id);
  const add = () => {
    const title = draft.trim();
    if (title === "" || date === "") return;
    const item = { id: newId(), title, due_date: date };
    change([...items, item], item.id);
    setDraft("");
  };
  return (
    <div data-testid="schedule-drawer" className="flex flex-col gap-3 p-3">
      {items.length === 0 ? (
        <p className="text-xs text-ui-muted">{t("detail.schedule_empty")}</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {sortedByDueDate(items).map((item) => (
            <li key={item.id} data-testid="schedule-row" data-unsaved={state.unsaved.has(item.id)} className="group flex items-center gap-1">
              <input value={item.title} aria-label={item.title} onChange={(event) => update({ ...item, title: event.target.value })} className="min-w-0 flex-1 bg-transparent text-sm text-ui-text outline-none" />
              <input type="date" aria-label={t("detail.schedule_date")} value={item.due_date} onChange={(event) => update({ ...item, due_date: event.target.value })} className={`${field} w-36`} />
              {state.unsaved.has(item.id) && <span className="text-[10px] text-ui-danger">{t("detail.unsaved")}</span>}
              <button type="button" aria-label={t("detail.schedule_delete")} onClick={() => change(items.filter((i) => i.id !== item.id), item.id)} className="text-ui-muted opacity-0 hover:text-ui-danger focus:opacity-100 group-hover:opacity-100">
                <Trash2 size={14} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="flex items-center gap-1">
        <SubmitField testId="schedule-entry" value={draft} onChange={setDraft} onSubmit={add} placeholder={`${t("detail.schedule_placeholder")} (${submitKeyHint()})`} />
        <input type="date" data-testid="schedule-entry-date" aria-label={t("detail.schedule_date")} value={date} onChange={(event) => setDate(event.target.value)} className={`${field} w-36`} />
        <button type="button" aria-label={t("detail.schedule_add")} onClick={add} className="rounded p-1 text-ui-muted hover:bg-ui-active hover:text-ui-text">
          <Plus size={14} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
