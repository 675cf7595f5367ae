import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ModalFrame } from "../../base/kit/ModalFrame";
import { NativeDialogs, singlePath } from "../../base/kit/nativeDialogs";
import { Log } from "../../base/logging/logger";
import { useAssetActions } from "../store/useAssetActions";
import { exampleAddress, pickerFilter, type PickableType } from "./fileFilters";
import { checkAddress, checkFile, fileNameOf, titleOfFile, type CheckResult } from "./pickerChecks";

export interface AssetPickerProps {
  isOpen: boolean;
  assetType?: PickableType;
  // The new asset's id; or, with onInput, the chosen path or address instead.
  onSelect?: (assetId: string) => void;
  onInput?: (input: string) => void;
  onCancel: () => void;
}

interface Chosen {
  path: string;
  name: string;
  check: CheckResult;
}

const text = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Adds a picture or a video to the project from a file or an https address.
export function AssetPickerDialog({ isOpen, assetType = "image", onSelect, onInput, onCancel }: AssetPickerProps) {
  const { t } = useTranslation();
  const actions = useAssetActions();
  const [title, setTitle] = useState("");
  const [file, setFile] = useState<Chosen | null>(null);
  const [address, setAddress] = useState("");
  const [busy, setBusy] = useState<"file" | "url" | null>(null);
  useEffect(() => {
    if (!isOpen) return;
    setTitle("");
    setFile(null);
    setAddress("");
    setBusy(null);
  }, [isOpen]);

  const addressCheck = checkAddress(address);
  const message = (result: CheckResult) => (result === null ? "" : t(result.key, result.values));

  const chooseFile = async () => {
    try {
      const picked = singlePath(await NativeDialogs.open({ multiple: false, filters: [pickerFilter(assetType)] }));
      if (picked === null) return;
      const name = fileNameOf(picked);
      setTitle(titleOfFile(name));
      setFile({ path: picked, name, check: checkFile(picked, name, assetType) });
    } catch (error) {
      Log.error("AppInfo", `Failed to pick file: ${text(error)}`);
    }
  };

  const add = async (from: "file" | "url") => {
    if (busy !== null) return;
    const input = from === "file" ? (file !== null && file.check === null ? file.path : null) : addressCheck.valid ? address.trim() : null;
    if (input === null) return;
    setBusy(from);
    try {
      if (onInput) onInput(input);
      else {
        const record = await actions.registerAsset(input, assetType, title);
        if (record) onSelect?.(record.id);
      }
    } catch (error) {
      Log.error("AppInfo", `${from === "file" ? "Failed to register file asset: " : "Failed to register URL asset: "}${text(error)}`);
    } finally {
      setBusy(null);
    }
  };

  let status = <span className="text-ui-muted">{t("asset.picker.choose_source")}</span>;
  if (address.trim() !== "") {
    status = addressCheck.valid ? (
      <span className="text-ui-success">{t("asset.picker.url_ok")}</span>
    ) : (
      <span className="text-ui-danger">{t("asset.picker.url_error", { message: message(addressCheck.message) })}</span>
    );
  } else if (file !== null) {
    status =
      file.check === null ? (
        <span className="text-ui-success">{t("asset.picker.file_ok")}</span>
      ) : (
        <span className="text-ui-danger">{t("asset.picker.file_error", { message: message(file.check) })}</span>
      );
  }
  const fieldBorder = address.trim() === "" ? "border-ui-border" : addressCheck.valid ? "border-ui-success" : "border-ui-danger";
  const field = "rounded-md border bg-ui-surface-offset px-3 py-2 text-sm text-ui-text outline-none";
  const addButton = "ui-button-primary shrink-0 disabled:opacity-50";

  return (
    <ModalFrame isOpen={isOpen} title={t("asset.picker.title")} onCancel={onCancel} maxWidth="2xl" hideFooter>
      <div data-testid="asset-picker" className="flex h-[420px] flex-col gap-4 text-sm text-ui-text">
        <p className="text-ui-muted">{t("asset.picker.choose_source")}</p>
        <label className="flex flex-col gap-1">
          <span className="text-xs font-semibold">{t("asset.picker.title_label")}</span>
          <input
            data-testid="picker-title"
            value={title}
            placeholder={file !== null ? title : t(assetType === "video" ? "asset.picker.title_video" : "asset.picker.title_image")}
            onChange={(event) => setTitle(event.target.value)}
            className={`${field} border-ui-border`}
          />
        </label>
        <section className="flex flex-col gap-1">
          <span className="text-xs font-semibold">{t("asset.picker.from_file")}</span>
          <div className="flex items-center gap-2">
            <button type="button" data-testid="picker-choose-file" onClick={() => void chooseFile()} className="ui-button-secondary shrink-0">
              {t("asset.picker.choose_file")}
            </button>
            <span data-testid="picker-file-path" title={file?.path ?? ""} dir="rtl" className="min-w-0 flex-1 truncate text-right text-ui-muted">
              <bdi>{file?.path ?? t("asset.picker.no_file")}</bdi>
            </span>
            <button type="button" data-testid="picker-add-file" disabled={busy !== null || file === null || file.check !== null} onClick={() => void add("file")} className={addButton}>
              {busy === "file" ? t("asset.picker.adding") : t("common.confirm")}
            </button>
          </div>
        </section>
        <section className="flex flex-col gap-1">
          <span className="text-xs font-semibold">{t("asset.picker.from_url")}</span>
          <div className="flex items-center gap-2">
            <input
              data-testid="picker-address"
              value={address}
              placeholder={exampleAddress(assetType)}
              onChange={(event) => setAddress(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && !event.nativeEvent.isComposing && event.keyCode !== 229) void add("url");
              }}
              className={`${field} min-w-0 flex-1 ${fieldBorder}`}
            />
            <button type="button" data-testid="picker-add-url" disabled={busy !== null || address.trim() === "" || !addressCheck.valid} onClick={() => void add("url")} className={addButton}>
              {busy === "url" ? t("asset.picker.adding") : t("common.confirm")}
            </button>
          </div>
        </section>
        <p data-testid="picker-status" className="mt-auto">
          {status}
        </p>
      </div>
    </ModalFrame>
  );
}
