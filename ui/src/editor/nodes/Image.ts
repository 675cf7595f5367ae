import { Node, type CommandProps } from "@tiptap/core";
import { i18n } from "../../base/i18n";
import { KIND_NAMES } from "../kinds";
import { retryPicture } from "../../assets/store/retriedPicture";
import { assetMediaAddress, assetMediaRetriable } from "../views/assetAddress";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    image: {
      setImage: (attributes: { assetId: string; alt?: string | null; title?: string | null; width?: string }) => ReturnType;
    };
  }
}

const dataAttribute = (name: string, fallback: string | null = null) => ({
  default: fallback,
  parseHTML: (element: HTMLElement) => element.getAttribute(`data-${name}`) ?? fallback,
  renderHTML: () => ({}),
});

// A picture, by its asset id: the editor never stores a file path.
export const Image = Node.create({
  name: KIND_NAMES.image,
  group: "block",
  atom: true,
  draggable: true,
  addAttributes() {
    return {
      assetId: dataAttribute("asset-id"),
      alt: dataAttribute("alt"),
      title: dataAttribute("title"),
      width: dataAttribute("width", "auto"),
    };
  },
  parseHTML() {
    return [{ tag: 'div[data-type="image"]' }];
  },
  renderHTML({ node, HTMLAttributes }) {
    const a = node.attrs;
    const data: Record<string, string> = { "data-type": "image" };
    if (a.assetId) data["data-asset-id"] = a.assetId;
    if (a.alt) data["data-alt"] = a.alt;
    if (a.title) data["data-title"] = a.title;
    data["data-width"] = a.width ?? "auto";
    return ["div", { ...HTMLAttributes, ...data }];
  },
  addNodeView() {
    return ({ node }) => {
      const dom = document.createElement("div");
      dom.className = "editor-image";
      dom.setAttribute("data-type", "image");
      dom.contentEditable = "false";
      const address = assetMediaAddress(node.attrs.assetId);
      let stopRetrying: (() => void) | null = null;
      if (address === null) {
        dom.classList.add("editor-missing-asset");
        dom.textContent = `${i18n.t("editor.missing_asset")} ${node.attrs.assetId ?? ""}`;
      } else {
        const img = document.createElement("img");
        stopRetrying = retryPicture(img, address, assetMediaRetriable(node.attrs.assetId));
        if (node.attrs.alt) img.alt = node.attrs.alt;
        if (node.attrs.title) img.title = node.attrs.title;
        if (node.attrs.width && node.attrs.width !== "auto") img.style.width = node.attrs.width;
        dom.append(img);
      }
      return {
        dom,
        selectNode: () => dom.classList.add("ProseMirror-selectednode"),
        deselectNode: () => dom.classList.remove("ProseMirror-selectednode"),
        destroy: () => stopRetrying?.(),
      };
    };
  },
  addCommands() {
    return {
      setImage:
        (attributes) =>
        ({ commands }: CommandProps) =>
          commands.insertContent({ type: KIND_NAMES.image, attrs: attributes }),
    };
  },
});
