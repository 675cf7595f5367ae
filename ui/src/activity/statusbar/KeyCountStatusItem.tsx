import { useAtomValue } from "jotai";
import { memo, useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { currentProjectIdAtom } from "../../base/state/atoms";
import { projectStore } from "../../base/state/stores";
import { paintText, usePainted } from "../../base/state/usePainted";
import { getDailyStats } from "../panel/statsApi";
import { useWritingEngineProvider } from "../providers";
import { formatCount, localDay, shownKeyCount } from "./rules";

// Today's keystrokes of this project: what the database held when the
// project opened, or the live count once typing has passed it. The live
// count moves with every batch of keys, so it is painted, not rendered.
export const KeyCountStatusItem = memo(function KeyCountStatusItem() {
  const { t, i18n } = useTranslation();
  const engine = useWritingEngineProvider();
  const projectId = useAtomValue(currentProjectIdAtom, { store: projectStore });
  const [stored, setStored] = useState(0);
  useEffect(() => {
    if (projectId === null) return;
    let current = true;
    const [from, to] = localDay(new Date());
    getDailyStats(projectId, from, to)
      .then((rows) => {
        if (current && rows.length > 0) setStored(rows[0].key_count);
      })
      .catch((error: unknown) => {
        if (current) console.error("Failed to load today keys in StatusBar", error);
      });
    return () => void (current = false);
  }, [projectId]);
  const changes = useCallback((changed: () => void) => engine.subscribe(changed), [engine]);
  const ref = usePainted<HTMLSpanElement>(changes, (element) => {
    paintText(element, `${formatCount(shownKeyCount(engine.status.daily_key_count ?? 0, stored), i18n.language)} ${t("statusbar.key_count_short")}`);
  });
  return <span data-testid="status-keys" ref={ref} />;
});
