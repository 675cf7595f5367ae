import { FilePlus, FolderPlus, ImagePlus } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { InputDialog } from "../base/kit/InputDialog";
import { projectStore } from "../base/state/stores";
import { AssetPickerDialog } from "../assets/picker/AssetPickerDialog";
import { ctxAssetsAtom } from "../project/contextAtoms";
import type { AssetMap } from "./model/types";

export type AddKind = "text" | "toc";

// An image node is named after its picture, or "Image" when the picture has no title.
export function imageNodeTitle(assets: AssetMap, assetId: string): string {
  const title = assets[assetId]?.title;
  return typeof title === "string" && title.trim() !== "" ? title : "Image";
}

// Page, chapter, image: the first two ask for a name, the third for a
// picture (a file or an address), which becomes an image node.
export function BinderAddButtons(props: { onAdd(kind: AddKind, name: string): void; onImage(assetId: string, title: string): void }) {
  const { t } = useTranslation();
  const [asking, setAsking] = useState<AddKind | null>(null);
  const [picking, setPicking] = useState(false);
  const button = "w-7 h-7 flex items-center justify-center rounded text-ui-muted hover:bg-ui-surface-offset hover:text-ui-text";
  return (
    <div className="flex items-center gap-1">
      <button type="button" data-testid="add-page" title={t("sidebar.create_novel_page")} aria-label={t("sidebar.create_novel_page")} className={button} onClick={() => setAsking("text")}>
        <FilePlus size={15} />
      </button>
      <button type="button" data-testid="add-chapter" title={t("sidebar.create_chapter")} aria-label={t("sidebar.create_chapter")} className={button} onClick={() => setAsking("toc")}>
        <FolderPlus size={15} />
      </button>
      <button type="button" data-testid="add-image" title={t("sidebar.insert_image")} aria-label={t("sidebar.insert_image")} className={button} onClick={() => setPicking(true)}>
        <ImagePlus size={15} />
      </button>
      <NameDialog kind={asking} onDone={(name) => (asking !== null && name !== null && props.onAdd(asking, name), setAsking(null))} />
      {picking && (
        <AssetPickerDialog
          isOpen
          assetType="image"
          onSelect={(assetId) => {
            setPicking(false);
            props.onImage(assetId, imageNodeTitle(projectStore.get(ctxAssetsAtom), assetId));
          }}
          onCancel={() => setPicking(false)}
        />
      )}
    </div>
  );
}

export function NameDialog(props: { kind: AddKind | null; onDone(name: string | null): void }) {
  const { t } = useTranslation();
  return (
    <InputDialog
      isOpen={props.kind !== null}
      title={t(props.kind === "toc" ? "sidebar.create_chapter" : "modals.new_node.title_file")}
      placeholder={t("modals.new_node.placeholder")}
      onConfirm={(text) => props.onDone(text)}
      onCancel={() => props.onDone(null)}
    />
  );
}
