import { useAtomValue } from "jotai";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "../base/kit/toast";
import { Log } from "../base/logging/logger";
import { projectStore } from "../base/state/stores";
import { useAssetActions } from "../assets/store/useAssetActions";
import { ctxActiveBindAtom, ctxActiveNodeIdAtom, ctxAssetsAtom } from "../project/contextAtoms";
import { todoShape, type TodoItem } from "./listFile";
import { ListStatus } from "./ListStatus";
import { TodoList } from "./TodoList";
import { useDrawerList } from "./useDrawerList";

const text = (error: unknown) => (error instanceof Error ? error.message : String(error));

function ProjectTodos() {
  const { t } = useTranslation();
  const { state, change, reload } = useDrawerList("todos.json", todoShape, "Failed to load project todos: ");
  return (
    <section className="flex flex-col gap-2">
      <h3 className="text-xs font-semibold text-ui-muted">{t("detail.todo_project")}</h3>
      {state.status === "ready" ? (
        <TodoList testId="project-todos" items={state.items} unsaved={state.unsaved} onChange={(items, id) => void change(items, id)} />
      ) : (
        <ListStatus state={state} onRetry={() => void reload()} />
      )}
    </section>
  );
}

function useOpenNodeAsset(): Record<string, unknown> | null {
  const node = useAtomValue(ctxActiveNodeIdAtom, { store: projectStore });
  const bind = useAtomValue(ctxActiveBindAtom, { store: projectStore });
  const assets = useAtomValue(ctxAssetsAtom, { store: projectStore });
  if (node.nodeId === null || bind === null) return null;
  const entry = bind.nodes?.[node.nodeId] as { asset_id?: unknown } | undefined;
  return typeof entry?.asset_id === "string" ? (assets[entry.asset_id] ?? null) : null;
}

function NodeTodos({ record }: { record: Record<string, unknown> }) {
  const { t } = useTranslation();
  const actions = useAssetActions();
  const [unsaved, setUnsaved] = useState<ReadonlySet<string>>(new Set());
  const id = String(record.id);
  const title = typeof record.title === "string" && record.title !== "" ? record.title : t("detail.untitled_node");
  const save = (items: TodoItem[], changedId: string) =>
    actions.saveAssetTodos(id, items).then(
      () => setUnsaved(new Set()),
      (error: unknown) => {
        Log.error("AppInfo", `Failed to save node todos: ${text(error)}`);
        toast.error(t("detail.save_failed"));
        setUnsaved((old) => new Set([...old, changedId]));
      },
    );
  const todos = Array.isArray(record.todos) ? (record.todos as Record<string, unknown>[]).filter((i) => typeof i?.id === "string").map(todoShape) : null;
  return (
    <section className="flex flex-col gap-2">
      <h3 className="text-xs font-semibold text-ui-muted">{t("detail.todo_node", { title })}</h3>
      {todos !== null ? (
        <TodoList testId="node-todos" items={todos} unsaved={unsaved} onChange={(items, changed) => void save(items, changed)} />
      ) : (
        <button type="button" data-testid="todo-attach" onClick={() => void save([], "")} className="rounded border border-dashed border-ui-border px-2 py-2 text-xs text-ui-muted hover:bg-ui-active">
          {t("detail.todo_attach_to_node")}
        </button>
      )}
    </section>
  );
}

// The project's to-dos and those of the node open in the editor.
export function TodoDrawer() {
  const record = useOpenNodeAsset();
  return (
    <div data-testid="todo-drawer" className="flex flex-col gap-4 p-3">
      <ProjectTodos />
      {record !== null && <NodeTodos key={String(record.id)} record={record} />}
    </div>
  );
}
