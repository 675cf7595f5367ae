import { FileWarning, Wrench } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { RepairReport } from "../../project/load/loadRoad";
import { fileName } from "../../project/dialogs/repairOutcome";

// In place of a manuscript whose file the check found damaged: what is wrong
// with it and the way to the repair, while the rest of the book stays usable.
export function DamagedNodePanel({ report, onRepair }: { report: RepairReport; onRepair: () => void }) {
  const { t } = useTranslation();
  const problems = (report.results ?? []).filter((result) => result.status !== "OK" && result.status !== "FIXED");
  return (
    <div data-testid="damaged-node" className="absolute inset-0 z-10 flex items-center justify-center bg-zed-bg p-6">
      <div className="w-full max-w-[32rem] rounded-xl border border-ui-warning-border bg-ui-warning-bg p-5 text-ui-text">
        <div className="flex items-center gap-3">
          <FileWarning size={22} className="shrink-0 text-ui-warning" aria-hidden="true" />
          <h2 className="text-base font-semibold">{t("repair.node_damaged_title")}</h2>
        </div>
        <p className="mt-3 text-sm">{t("repair.node_damaged_body")}</p>
        <ul className="mt-3 flex flex-col gap-1.5" data-testid="damaged-node-problems">
          {problems.map((result, i) => (
            <li key={i} className="rounded-md border border-ui-border bg-zed-bg p-2 text-xs">
              <p className="font-mono">{fileName(result.file)}</p>
              {result.details && <p className="mt-0.5 line-clamp-2 break-all text-ui-muted">{result.details}</p>}
            </li>
          ))}
        </ul>
        <div className="mt-4 flex justify-end">
          <button className="ui-button-primary" data-testid="damaged-node-repair" onClick={onRepair}>
            <Wrench size={16} /> {t("repair.open_node_repair")}
          </button>
        </div>
      </div>
    </div>
  );
}
