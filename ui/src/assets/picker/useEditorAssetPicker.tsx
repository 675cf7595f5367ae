import type { Editor } from "@tiptap/core";
import { useState, type MutableRefObject } from "react";
import { AssetPickerDialog } from "./AssetPickerDialog";

// The picker as the editor's image and video buttons use it: the new asset
// is inserted where the cursor was.
export function useEditorAssetPicker(editorRef: MutableRefObject<Editor | null>) {
  const [picking, setPicking] = useState<"image" | "video" | null>(null);
  const insert = (assetId: string) => {
    const editor = editorRef.current;
    if (editor !== null) {
      if (picking === "video") editor.chain().focus().setVideo({ assetId }).run();
      else editor.chain().focus().setImage({ assetId }).run();
    }
    setPicking(null);
  };
  const picker = (
    <AssetPickerDialog isOpen={picking !== null} assetType={picking ?? "image"} onSelect={insert} onCancel={() => setPicking(null)} />
  );
  return { pickAsset: setPicking, picker };
}
