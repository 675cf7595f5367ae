// The extensions the picker and the reconnect dialog accept, per asset type.
export const ASSET_PICKER_EXTENSIONS = {
  image: ["png", "jpg", "jpeg", "webp", "gif"],
  video: ["mp4", "webm", "ogg", "mov", "m4v"],
} as const;

export type PickableType = keyof typeof ASSET_PICKER_EXTENSIONS;

export function pickerFilter(type: PickableType) {
  return { name: type === "video" ? "Videos" : "Images", extensions: [...ASSET_PICKER_EXTENSIONS[type]] };
}

export const exampleAddress = (type: PickableType) =>
  type === "video" ? "https://www.youtube.com/watch?v=xxxxxxxx" : "https://example.com/image.png";
