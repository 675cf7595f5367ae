// What a pasted or dropped file is, known by its first bytes and never by its
// name or the type the system guessed from the name: a text file called
// "photo.png" is no picture.

// Larger pictures are refused at once: the bytes cross to the core as a list
// of numbers, some four times their size, and the loopback bridge takes at
// most 64 MiB in one call.
export const MAX_PICTURE_BYTES = 12 * 1024 * 1024;

const HEAD_BYTES = 512;

export type PictureRefusal = "not_picture" | "svg" | "too_large";
export type PictureCheck = { extension: string } | { refused: PictureRefusal };

const at = (head: Uint8Array, offset: number, magic: number[] | string) => {
  const bytes = typeof magic === "string" ? Array.from(magic, (c) => c.charCodeAt(0)) : magic;
  return head.length >= offset + bytes.length && bytes.every((b, i) => head[offset + i] === b);
};

// The pictures the editor shows, with the extension their file gets.
export function pictureExtension(head: Uint8Array): string | null {
  if (at(head, 0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return "png";
  if (at(head, 0, [0xff, 0xd8, 0xff])) return "jpeg";
  if (at(head, 0, "GIF87a") || at(head, 0, "GIF89a")) return "gif";
  if (at(head, 0, "RIFF") && at(head, 8, "WEBP")) return "webp";
  if (at(head, 0, "BM")) return "bmp";
  if (at(head, 4, "ftypavif") || at(head, 4, "ftypavis")) return "avif";
  return null;
}

// A drawing in SVG may carry script, so it is never taken in as a picture.
export function isSvg(head: Uint8Array, type: string): boolean {
  if (type === "image/svg+xml") return true;
  const text = new TextDecoder().decode(head).replace(/^\uFEFF?\s*/, "");
  if (text.startsWith("<svg")) return true;
  return (text.startsWith("<?xml") || text.startsWith("<!--") || text.startsWith("<!DOCTYPE")) && text.includes("<svg");
}

export async function checkPicture(file: Blob): Promise<PictureCheck> {
  if (file.size > MAX_PICTURE_BYTES) return { refused: "too_large" };
  const head = new Uint8Array(await file.slice(0, HEAD_BYTES).arrayBuffer());
  const extension = pictureExtension(head);
  if (extension !== null) return { extension };
  return { refused: isSvg(head, file.type) ? "svg" : "not_picture" };
}

// The bytes as the list of numbers the core takes, built a slice at a time
// so that a large picture never holds the page still.
export async function byteList(bytes: Uint8Array, slice = 1 << 18): Promise<number[]> {
  const list = new Array<number>(bytes.length);
  for (let start = 0; start < bytes.length; start += slice) {
    const end = Math.min(bytes.length, start + slice);
    for (let i = start; i < end; i++) list[i] = bytes[i];
    if (end < bytes.length) await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return list;
}
