import { AlertCircle } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ModalFrame } from "../base/kit/ModalFrame";
import type { BindSummary } from "../shell/gateway";
import type { ExportFormat } from "./calls";
import { ENCODINGS, EXPORT_STATES, INTERVALS, RUBY_STYLES, TARGETS, TRIGGERS, encodingChosen, encodingLabelKey, formatLabel, toggleState, type PlanForm } from "./plans";

export type Category = "basic" | "output" | "advanced";
const CATEGORIES: Category[] = ["basic", "output", "advanced"];

// The category that holds the field a refusal is about.
const categoryOfError: Record<string, Category> = {
  "convert.plan_name_empty": "basic",
  "convert.target_local_empty": "output",
  "convert.file_name_invalid": "output",
};

const fieldClass = "w-full rounded border border-ui-border bg-ui-surface px-2 py-1.5 text-sm";
const labelClass = "mb-1 block text-sm font-bold";

// The plan editor: three categories of fields beside their list.
export function PlanEditor(props: {
  form: PlanForm;
  editing: boolean;
  binds: BindSummary[];
  formats: ExportFormat[];
  error: string | null;
  onChange: (form: PlanForm) => void;
  onPickFolder: () => void;
  onSave: () => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const [category, setCategory] = useState<Category>("basic");
  const { form } = props;
  useEffect(() => {
    const at = props.error ? categoryOfError[props.error] : undefined;
    if (at) setCategory(at);
  }, [props.error]);
  const set = <K extends keyof PlanForm>(key: K, value: PlanForm[K]) => props.onChange({ ...form, [key]: value });

  return (
    <ModalFrame
      isOpen
      maxWidth="2xl"
      title={props.editing ? t("convert.edit_plan") : t("convert.new_plan")}
      onCancel={props.onCancel}
      onConfirm={props.onSave}
      confirmText={t("common.save")}
    >
      <div data-testid="plan-editor" className="flex gap-4" style={{ height: "55vh", minHeight: 400 }}>
        <nav className="flex shrink-0 flex-col gap-1" style={{ width: 192 }}>
          {CATEGORIES.map((c) => (
            <button
              key={c}
              type="button"
              data-testid={`plan-category-${c}`}
              aria-current={category === c}
              onClick={() => setCategory(c)}
              className={`rounded px-3 py-2 text-left text-sm ${category === c ? "bg-ui-active font-bold" : "hover:bg-ui-active/60"}`}
            >
              {t(`convert.categories.${c}`)}
            </button>
          ))}
        </nav>
        <div className="flex min-w-0 flex-1 flex-col gap-4 overflow-y-auto pr-1">
          {category === "basic" && (
            <>
              <div>
                <label className={labelClass} htmlFor="plan-name">
                  {t("convert.plan_name")}
                </label>
                <input id="plan-name" data-testid="plan-name" className={fieldClass} value={form.name} placeholder={t("convert.plan_name_placeholder")} onChange={(e) => set("name", e.target.value)} />
              </div>
              <div>
                <label className={labelClass} htmlFor="plan-trigger">
                  {t("convert.trigger")}
                </label>
                <select id="plan-trigger" data-testid="plan-trigger" className="ui-select w-full" value={form.trigger} onChange={(e) => set("trigger", e.target.value)}>
                  {TRIGGERS.map((trigger) => (
                    <option key={trigger} value={trigger}>
                      {t(`convert.trigger_${trigger}`)}
                    </option>
                  ))}
                </select>
              </div>
              {form.trigger !== "manual" && (
                <div>
                  <label className={labelClass} htmlFor="plan-interval">
                    {t("convert.trigger_interval_limit")}
                  </label>
                  <p className="mb-1 text-xs text-ui-muted">{t("convert.trigger_interval_limit_desc")}</p>
                  <select id="plan-interval" data-testid="plan-interval" className="ui-select w-full" value={form.interval} onChange={(e) => set("interval", Number(e.target.value))}>
                    {INTERVALS.map((minutes) => (
                      <option key={minutes} value={minutes}>
                        {t(`convert.trigger_interval_${minutes}`)}
                      </option>
                    ))}
                  </select>
                </div>
              )}
              <div>
                <label className={labelClass} htmlFor="plan-bind">
                  {t("convert.target_bind")}
                </label>
                <select id="plan-bind" data-testid="plan-bind" className="ui-select w-full" value={form.targetBindId} onChange={(e) => set("targetBindId", e.target.value)}>
                  <option value="">{t("convert.active_bind_default")}</option>
                  {props.binds.map((bind) => (
                    <option key={bind.id} value={bind.id}>
                      {bind.name}
                    </option>
                  ))}
                </select>
              </div>
              <fieldset>
                <legend className={labelClass}>{t("convert.include_export_states")}</legend>
                <div className="flex flex-wrap gap-3">
                  {EXPORT_STATES.map((state) => (
                    <label key={state} className="flex items-center gap-1 text-sm">
                      <input
                        type="checkbox"
                        data-testid={`plan-state-${state}`}
                        checked={form.includeExportStates.includes(state)}
                        onChange={(e) => set("includeExportStates", toggleState(form.includeExportStates, state, e.target.checked))}
                      />
                      {t(`export.state_${state}`)}
                    </label>
                  ))}
                </div>
              </fieldset>
            </>
          )}
          {category === "output" && (
            <>
              <div>
                <label className={labelClass} htmlFor="plan-file-name">
                  {t("convert.file_name")}
                </label>
                <input id="plan-file-name" data-testid="plan-file-name" className={fieldClass} value={form.fileName} placeholder={t("convert.file_name_placeholder")} onChange={(e) => set("fileName", e.target.value)} />
              </div>
              <div>
                <label className={labelClass} htmlFor="plan-format">
                  {t("convert.format")}
                </label>
                <select id="plan-format" data-testid="plan-format" className="ui-select w-full" value={form.format} onChange={(e) => set("format", e.target.value)}>
                  {props.formats.map((format) => (
                    <option key={format.id} value={format.id}>
                      {formatLabel(format, t)}
                    </option>
                  ))}
                </select>
              </div>
              <div>
                <label className={labelClass} htmlFor="plan-target">
                  {t("convert.save_target")}
                </label>
                <select id="plan-target" data-testid="plan-target" className="ui-select w-full" value={form.target} onChange={(e) => set("target", e.target.value)}>
                  {TARGETS.map((target) => (
                    <option key={target} value={target}>
                      {t(`convert.target_${target}`)}
                    </option>
                  ))}
                </select>
              </div>
              {form.target === "local" && (
                <div className="flex gap-2">
                  <input data-testid="plan-local-path" readOnly className={fieldClass} value={form.localPath} placeholder={t("convert.target_local")} />
                  <button type="button" data-testid="plan-pick-folder" className="ui-button-secondary shrink-0 rounded px-3" onClick={props.onPickFolder}>
                    {t("common.select")}
                  </button>
                </div>
              )}
              {form.target === "server" && <p className="rounded border border-ui-border bg-ui-surface-offset p-2 text-sm">{t("convert.unimplemented_server")}</p>}
            </>
          )}
          {category === "advanced" && (
            <>
              {form.format === "txt" && (
                <div>
                  <label className={labelClass} htmlFor="plan-ruby-style">
                    {t("convert.ruby_style")}
                  </label>
                  <select id="plan-ruby-style" data-testid="plan-ruby-style" className="ui-select w-full" value={form.rubyStyle} onChange={(e) => set("rubyStyle", e.target.value)}>
                    {RUBY_STYLES.map((style) => (
                      <option key={style} value={style}>
                        {t(`convert.ruby_style_${style}`)}
                      </option>
                    ))}
                  </select>
                </div>
              )}
              {form.format === "aozora" && (
                <label className="flex items-center gap-2 text-sm">
                  <input type="checkbox" data-testid="plan-aozora-notes" checked={form.aozoraNotes} onChange={(e) => set("aozoraNotes", e.target.checked)} />
                  {t("convert.aozora_notes")}
                </label>
              )}
              <fieldset className="rounded border border-ui-border p-3">
                <legend className="px-1 text-sm font-bold">{t("convert.advanced_settings")}</legend>
                <label className={labelClass} htmlFor="plan-encoding">
                  {t("convert.encoding")}
                </label>
                {encodingChosen(form.format) ? (
                  <select id="plan-encoding" data-testid="plan-encoding" className="ui-select w-full" value={form.encoding} onChange={(e) => set("encoding", e.target.value)}>
                    {ENCODINGS.map((encoding) => (
                      <option key={encoding} value={encoding}>
                        {t(encodingLabelKey[encoding])}
                      </option>
                    ))}
                  </select>
                ) : (
                  <p id="plan-encoding" data-testid="plan-encoding-fixed" className="text-sm text-ui-text">
                    {t("convert.encoding_rtf")}
                  </p>
                )}
                {form.format === "txt" && (
                  <div className="mt-3">
                    <span className={labelClass}>{t("convert.line_ending")}</span>
                    <div className="flex gap-2">
                      {(["LF", "CRLF"] as const).map((ending) => (
                        <button
                          key={ending}
                          type="button"
                          data-testid={`plan-line-ending-${ending}`}
                          aria-pressed={form.lineEnding === ending}
                          onClick={() => set("lineEnding", ending)}
                          className={`rounded border px-3 py-1.5 text-sm ${form.lineEnding === ending ? "border-ui-accent bg-ui-accent text-ui-on-accent" : "border-ui-border"}`}
                        >
                          {t(ending === "LF" ? "convert.line_ending_lf" : "convert.line_ending_crlf")}
                        </button>
                      ))}
                    </div>
                  </div>
                )}
              </fieldset>
            </>
          )}
          {props.error && (
            <div data-testid="plan-error" role="alert" className="flex items-center gap-2 rounded border border-ui-danger-border bg-ui-danger-bg p-2 text-sm text-ui-danger">
              <AlertCircle size={16} />
              {t(props.error)}
            </div>
          )}
        </div>
      </div>
    </ModalFrame>
  );
}
