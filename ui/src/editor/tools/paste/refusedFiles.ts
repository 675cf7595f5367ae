import { i18n } from "../../../base/i18n";
import { toast } from "../../../base/kit/toast";
import { MAX_PICTURE_BYTES, type PictureRefusal } from "./pictures";

const SHOWN_MS = 8000;

// Says on screen why a pasted or dropped file went in as nothing.
export function tellRefusedFile(reason: PictureRefusal, name: string): void {
  const key = `editor.drop.${reason}`;
  const values = { name, limit: MAX_PICTURE_BYTES / (1024 * 1024) };
  // Keyed, so a refusal still on screen follows a change of language.
  toast.error(i18n.t(key, values), { durationMs: SHOWN_MS, key, values });
}

export function tellPictureNotSaved(): void {
  toast.error(i18n.t("editor.drop.save_failed"), { durationMs: SHOWN_MS });
}

// A file dropped anywhere the page does not take files would make the
// browser (or the window's web view) show that file instead of the page.
export function guardFileDrops(target: Window = window): () => void {
  const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes("Files");
  const over = (event: DragEvent) => {
    if (!carriesFiles(event) || event.defaultPrevented) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "none";
  };
  const drop = (event: DragEvent) => {
    if (!carriesFiles(event) || event.defaultPrevented) return;
    event.preventDefault();
    toast.info(i18n.t("editor.drop.outside"), { durationMs: SHOWN_MS });
  };
  target.addEventListener("dragover", over);
  target.addEventListener("drop", drop);
  return () => {
    target.removeEventListener("dragover", over);
    target.removeEventListener("drop", drop);
  };
}
