import { useAtom, useAtomValue } from "jotai";
import { Loader2, Plus } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { NativeDialogs } from "../base/kit/nativeDialogs";
import { explainCoreError } from "../base/kit/coreError";
import { toast } from "../base/kit/toast";
import { activeBindAtom, projectPathAtom } from "../base/state/atoms";
import { useServices } from "../project/ProjectProvider";
import { isInShell } from "../shell";
import { approveFolder, isFolderApproved, loadConvertSettings, loadExportFormats, runExport, saveConvertSettings } from "./calls";
import { convertBindsAtom, convertLoadingAtom, convertSettingsAtom, exportFormatsAtom, runningPlanIdAtom } from "./exportAtoms";
import { PlanCard } from "./PlanCard";
import { PlanEditor } from "./PlanEditor";
import { EXPORT_ERRORS, formError, formOfPlan, newPlanForm, planOfForm, runRequest, withPlan, withoutPlan, type Plan, type PlanForm } from "./plans";

const onWindows = () => typeof navigator !== "undefined" && navigator.platform.startsWith("Win");

interface Editor {
  form: PlanForm;
  error: string | null;
}

// The project's export plans: cards to run by hand, and the editor that
// keeps them in convert.json.
export function ExportPlansPanel() {
  const { t } = useTranslation();
  const services = useServices();
  const projectPath = useAtomValue(projectPathAtom);
  const activeBind = useAtomValue(activeBindAtom);
  const [settings, setSettings] = useAtom(convertSettingsAtom);
  const [loading, setLoading] = useAtom(convertLoadingAtom);
  const [binds, setBinds] = useAtom(convertBindsAtom);
  const [formats, setFormats] = useAtom(exportFormatsAtom);
  const [running, setRunning] = useAtom(runningPlanIdAtom);
  const [editor, setEditor] = useState<Editor | null>(null);
  const [approved, setApproved] = useState<Record<string, boolean>>({});

  useEffect(() => {
    if (!projectPath) return;
    let live = true;
    setLoading(true);
    void loadConvertSettings().then((loaded) => {
      if (!live) return;
      setSettings(loaded);
      setLoading(false);
    });
    services.storage.listBinds().then(
      (list) => live && setBinds(list),
      (error) => console.error("Failed to list binds:", error),
    );
    void loadExportFormats().then((list) => live && setFormats(list));
    return () => {
      live = false;
    };
  }, [projectPath, services, setBinds, setFormats, setLoading, setSettings]);

  // The approval of each local plan's folder on this computer.
  useEffect(() => {
    if (!projectPath) return;
    let live = true;
    const folders = [...new Set(settings.cards.filter((c) => c.target === "local" && c.options?.localPath).map((c) => c.options.localPath!))];
    void Promise.all(folders.map(async (folder) => [folder, await isFolderApproved(projectPath, folder)] as const)).then(
      (pairs) => live && setApproved(Object.fromEntries(pairs)),
    );
    return () => {
      live = false;
    };
  }, [projectPath, settings]);

  const openNew = () => setEditor({ form: newPlanForm(onWindows()), error: null });
  const openEdit = (plan: Plan) => setEditor({ form: formOfPlan(plan), error: null });

  const save = async () => {
    if (!editor) return;
    const refusal = formError(editor.form, projectPath !== null);
    if (refusal) return setEditor({ ...editor, error: refusal });
    const next = withPlan(settings, planOfForm(editor.form, () => crypto.randomUUID()));
    try {
      await saveConvertSettings(next);
      setSettings(next);
      setEditor(null);
      toast.success(t("convert.save_success"));
    } catch {
      toast.error(t("convert.convert_failed"));
    }
  };

  const remove = async (plan: Plan) => {
    if (!projectPath) return;
    const yes = isInShell()
      ? await NativeDialogs.ask(t("convert.delete_confirm", { name: plan.name }), { title: t("common.delete"), kind: "warning" })
      : window.confirm(t("convert.delete_confirm", { name: plan.name }));
    if (!yes) return;
    const next = withoutPlan(settings, plan.id);
    try {
      await saveConvertSettings(next);
      setSettings(next);
      toast.success(t("convert.save_success"));
    } catch {
      toast.error(t("convert.convert_failed"));
    }
  };

  const run = async (plan: Plan) => {
    if (!projectPath) return;
    const activeId = typeof activeBind?.id === "string" ? activeBind.id : null;
    const asked = runRequest(plan, projectPath, activeId);
    if ("refused" in asked) return void toast.error(t(asked.refused));
    setRunning(plan.id);
    try {
      await runExport(asked.run);
      toast.success(t("convert.convert_success"));
    } catch (error) {
      console.error("Export failed:", error);
      toast.error(explainCoreError(error, EXPORT_ERRORS, "convert.convert_failed", t));
    } finally {
      setRunning((current) => (current === plan.id ? null : current));
    }
  };

  const pickFolder = async (): Promise<string | null> => {
    try {
      const chosen = await NativeDialogs.open({ directory: true, multiple: false });
      return typeof chosen === "string" ? chosen : null;
    } catch {
      toast.error(t("convert.convert_failed"));
      return null;
    }
  };

  // The folder is asked for again: only a folder chosen here is approved.
  const approve = async (plan: Plan) => {
    if (!projectPath) return;
    const folder = await pickFolder();
    if (!folder) return;
    try {
      await approveFolder(projectPath, folder);
      if (folder !== plan.options.localPath) {
        const next = withPlan(settings, { ...plan, options: { ...plan.options, localPath: folder } });
        await saveConvertSettings(next);
        setSettings(next);
      }
      setApproved((all) => ({ ...all, [folder]: true }));
      toast.success(t("convert.save_success"));
    } catch (error) {
      toast.error(explainCoreError(error, EXPORT_ERRORS, "convert.convert_failed", t));
    }
  };

  return (
    <div data-testid="export-plans-panel" className="flex h-full min-w-0 flex-1 flex-col overflow-y-auto p-6">
      <header className="mb-6 flex items-start gap-4">
        <div className="min-w-0 flex-1">
          <h2 className="text-xl font-bold">{t("convert.title")}</h2>
          <p className="mt-1 text-sm text-ui-muted">{t("convert.desc")}</p>
        </div>
        <button type="button" data-testid="plan-new" onClick={openNew} className="ui-button-primary flex shrink-0 items-center gap-1 rounded px-3 py-2">
          <Plus size={16} />
          {t("convert.new_plan")}
        </button>
      </header>
      {loading ? (
        <div className="flex justify-center p-8">
          <Loader2 className="animate-spin" />
        </div>
      ) : settings.cards.length === 0 ? (
        <p data-testid="plans-empty" className="rounded-lg border-2 border-dashed border-ui-border p-8 text-center text-sm text-ui-muted">
          {t("convert.no_plans")}
        </p>
      ) : (
        <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
          {settings.cards.map((plan) => (
            <PlanCard
              key={plan.id}
              plan={plan}
              running={running === plan.id}
              folderApproved={plan.options?.localPath ? approved[plan.options.localPath] : undefined}
              onEdit={() => openEdit(plan)}
              onDelete={() => void remove(plan)}
              onRun={() => void run(plan)}
              onApprove={() => void approve(plan)}
            />
          ))}
        </div>
      )}
      {editor && (
        <PlanEditor
          form={editor.form}
          editing={editor.form.id !== null}
          binds={binds}
          formats={formats}
          error={editor.error}
          onChange={(form) => setEditor({ ...editor, form })}
          onPickFolder={() =>
            void pickFolder().then((folder) => folder && setEditor((current) => current && { ...current, form: { ...current.form, localPath: folder } }))
          }
          onSave={() => void save()}
          onCancel={() => setEditor(null)}
        />
      )}
    </div>
  );
}
