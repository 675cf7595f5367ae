import { Node, type CommandProps } from "@tiptap/core";
import { i18n } from "../../base/i18n";
import { KIND_NAMES } from "../kinds";
import { assetMediaAddress } from "../views/assetAddress";
import { youtubeEmbedAddress } from "../views/youtube";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    video: {
      setVideo: (attributes: { assetId?: string | null; src?: string | null; provider?: string; width?: string }) => ReturnType;
    };
  }
}

const dataAttribute = (name: string, fallback: string | null = null) => ({
  default: fallback,
  parseHTML: (element: HTMLElement) => element.getAttribute(`data-${name}`) ?? fallback,
  renderHTML: () => ({}),
});

const ALLOW = "accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture";

export const Video = Node.create({
  name: KIND_NAMES.video,
  group: "block",
  atom: true,
  draggable: true,
  addAttributes() {
    return {
      assetId: dataAttribute("asset-id"),
      src: dataAttribute("src"),
      provider: dataAttribute("provider", "local"),
      width: dataAttribute("width", "100%"),
    };
  },
  parseHTML() {
    return [{ tag: 'div[data-type="video"]' }];
  },
  renderHTML({ node, HTMLAttributes }) {
    const a = node.attrs;
    const data: Record<string, string> = { "data-type": "video", "data-provider": a.provider ?? "local", "data-width": a.width ?? "100%" };
    if (a.assetId) data["data-asset-id"] = a.assetId;
    if (a.src) data["data-src"] = a.src;
    return ["div", { ...HTMLAttributes, ...data }];
  },
  addNodeView() {
    return ({ node }) => {
      const dom = document.createElement("div");
      dom.className = "editor-video";
      dom.setAttribute("data-type", "video");
      dom.contentEditable = "false";
      dom.style.width = node.attrs.width ?? "100%";
      const { provider, src, assetId } = node.attrs;
      if (provider === "youtube" && src) {
        const frame = document.createElement("iframe");
        frame.src = youtubeEmbedAddress(src);
        frame.allow = ALLOW;
        frame.allowFullscreen = true;
        dom.append(frame);
      } else {
        const address = assetMediaAddress(assetId) ?? src;
        if (!address) {
          dom.classList.add("editor-missing-asset");
          dom.textContent = `${i18n.t("editor.missing_video")} ${assetId ?? src ?? ""}`;
        } else {
          const video = document.createElement("video");
          video.src = address;
          video.controls = true;
          dom.append(video);
        }
      }
      return { dom };
    };
  },
  addCommands() {
    return {
      setVideo:
        (attributes) =>
        ({ commands }: CommandProps) =>
          commands.insertContent({ type: KIND_NAMES.video, attrs: attributes }),
    };
  },
});
