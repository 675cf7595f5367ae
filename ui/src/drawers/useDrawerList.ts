import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "../base/kit/toast";
import { Log } from "../base/logging/logger";
import { projectStore } from "../base/state/stores";
import { ctxPathAtom } from "../project/contextAtoms";
import { enqueue } from "../project/save/writeQueue";
import { invoke, isInShell } from "../shell";
import { createListController, type ListState } from "./listController";

const text = (error: unknown) => (error instanceof Error ? error.message : String(error));

// A list file of the project's configuration folder, read once each time
// its drawer opens. Without the program around the page, it starts empty and
// is not stored.
export function useDrawerList<T extends { id: string }>(name: "todos.json" | "schedule.json", shape: (item: Record<string, unknown>) => T, failure: string) {
  const { t } = useTranslation();
  const [state, setState] = useState<ListState<T>>({ status: "loading" });
  const controller = useMemo(
    () =>
      createListController<T>(
        {
          load: async () => {
            if (!isInShell()) return { items: [] };
            try {
              return await invoke("cmd_load_config_file", { name });
            } catch (error) {
              Log.error("AppInfo", `${failure}${text(error)}`);
              throw error;
            }
          },
          save: async (items) => {
            const path = projectStore.get(ctxPathAtom);
            if (!isInShell() || path === null) return;
            await enqueue(path, () => invoke("cmd_save_config_file", { name, data: { items } }));
          },
          onSaveFailed: (error) => {
            Log.error("AppInfo", `Failed to save ${name}: ${text(error)}`);
            toast.error(t("detail.save_failed"));
          },
        },
        shape,
        setState,
      ),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [name],
  );
  useEffect(() => void controller.load(), [controller]);
  return { state, change: controller.change, reload: controller.load };
}
