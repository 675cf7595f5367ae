import { ArrowLeft, Check, FolderOpen, Globe } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ModalFrame } from "../../base/kit/ModalFrame";
import { NativeDialogs, singlePath } from "../../base/kit/nativeDialogs";
import { Log } from "../../base/logging/logger";
import { pickerFilter, type PickableType } from "../picker/fileFilters";

// Chooses the new file or address of a broken asset. The core refuses what
// it cannot use, so the dialog does not check the input itself.
export function ReconnectDialog(props: { isOpen: boolean; assetType: string; onInput: (input: string) => void; onCancel: () => void }) {
  const { t } = useTranslation();
  const [web, setWeb] = useState(false);
  const [address, setAddress] = useState("");
  const type: PickableType = props.assetType === "video" ? "video" : "image";
  useEffect(() => {
    if (props.isOpen) {
      setWeb(false);
      setAddress("");
    }
  }, [props.isOpen]);

  const pickFile = async () => {
    try {
      const chosen = singlePath(await NativeDialogs.open({ multiple: false, filters: [pickerFilter(type)] }));
      if (chosen !== null) props.onInput(chosen);
    } catch (error) {
      Log.error("AppInfo", `Failed to pick file: ${error instanceof Error ? error.message : String(error)}`);
    }
  };
  const confirmAddress = () => {
    if (address.trim() !== "") props.onInput(address.trim());
  };

  return (
    <ModalFrame isOpen={props.isOpen} title={t("asset.picker.reconnect_title")} onCancel={props.onCancel} maxWidth="md" hideFooter>
      <div data-testid="reconnect-dialog" className="flex flex-col gap-3 text-sm text-ui-text">
        <p className="text-ui-muted">{t("asset.picker.reconnect_desc")}</p>
        {!web ? (
          <div className="grid grid-cols-2 gap-3">
            <button type="button" data-testid="reconnect-local" onClick={() => void pickFile()} className="flex flex-col items-center gap-2 rounded-lg border border-ui-border p-4 hover:bg-ui-active">
              <FolderOpen size={24} aria-hidden="true" />
              {t("asset.picker.tab_local")}
            </button>
            <button type="button" data-testid="reconnect-web" onClick={() => setWeb(true)} className="flex flex-col items-center gap-2 rounded-lg border border-ui-border p-4 hover:bg-ui-active">
              <Globe size={24} aria-hidden="true" />
              {t("asset.picker.tab_web")}
            </button>
          </div>
        ) : (
          <div className="flex flex-col gap-2">
            <input
              autoFocus
              data-testid="reconnect-address"
              value={address}
              placeholder={type === "video" ? "https://example.com/video.mp4" : "https://example.com/image.png"}
              onChange={(event) => setAddress(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && !event.nativeEvent.isComposing) confirmAddress();
              }}
              className="w-full rounded-md border border-ui-border bg-ui-surface-offset px-3 py-2 outline-none focus:border-ui-accent"
            />
            <div className="flex justify-between">
              <button type="button" onClick={() => setWeb(false)} className="flex items-center gap-1 rounded px-3 py-1.5 hover:bg-ui-active">
                <ArrowLeft size={14} aria-hidden="true" />
                {t("common.cancel")}
              </button>
              <button type="button" data-testid="reconnect-confirm" disabled={address.trim() === ""} onClick={confirmAddress} className="flex items-center gap-1 rounded bg-ui-accent px-3 py-1.5 text-ui-on-accent disabled:opacity-50">
                <Check size={14} aria-hidden="true" />
                {t("common.confirm")}
              </button>
            </div>
          </div>
        )}
      </div>
    </ModalFrame>
  );
}
