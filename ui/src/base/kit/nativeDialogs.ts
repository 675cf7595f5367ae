import { invoke } from "../../shell";

// The page's wrappers of the shell's native dialogs.

// The one path an open dialog answered: the page's own chooser answers with
// a list even for a single file.
export const singlePath = (answer: string | string[] | null) => (Array.isArray(answer) ? (answer[0] ?? null) : answer);
export type DialogKind = "info" | "warning" | "error";

export const NativeDialogs = {
  message(text: string, options: string | { title?: string; kind?: DialogKind; okLabel?: string } = {}) {
    const o = Object.freeze(typeof options === "string" ? { title: options } : { ...options });
    return invoke<null>("plugin:dialog|message", { message: text, ...o });
  },
  ask(
    text: string,
    options: string | { title?: string; kind?: DialogKind; okLabel?: string; cancelLabel?: string } = {},
  ) {
    const o = Object.freeze(typeof options === "string" ? { title: options } : { ...options });
    return invoke<boolean>("plugin:dialog|ask", { message: text, ...o });
  },
  open(options: { directory?: boolean; multiple?: boolean; title?: string; filters?: { name: string; extensions: string[] }[] } = {}) {
    return invoke<string | string[] | null>("plugin:dialog|open", Object.freeze({ ...options }));
  },
  save(options: { title?: string; defaultPath?: string; filters?: { name: string; extensions: string[] }[] } = {}) {
    return invoke<string | null>("plugin:dialog|save", Object.freeze({ ...options }));
  },
};
