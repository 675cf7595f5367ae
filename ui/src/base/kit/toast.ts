import { valueAtom } from "../state/stores";
import { projectStore } from "../state/stores";

// Short notices at the bottom right: at most three on screen, the last
// thirty kept in a history.

export type Tone = "info" | "success" | "error";

export interface Toast {
  id: string;
  message: string;
  tone: Tone;
  // A dictionary key instead of a fixed text: the toast then follows a change
  // of language while it is shown.
  key?: string;
  values?: Record<string, string | number>;
  createdAt: number;
  expiresAt?: number;
}

export const MAX_VISIBLE = 3;
export const MAX_HISTORY = 30;
export const DEFAULT_DURATION_MS = 4000;

export const visibleToastsAtom = valueAtom<Toast[]>("visibleToastsAtom", []);
export const toastHistoryAtom = valueAtom<Toast[]>("toastHistoryAtom", []);

let counter = 0;

export function dismissToast(id: string, store = projectStore): void {
  store.set(visibleToastsAtom, (list) => list.filter((t) => t.id !== id));
}

export interface ToastOptions {
  durationMs?: number;
  key?: string;
  values?: Record<string, string | number>;
}

function show(tone: Tone, message: string, options: ToastOptions = {}, store = projectStore): Toast {
  const duration = options.durationMs ?? DEFAULT_DURATION_MS;
  const createdAt = Date.now();
  counter += 1;
  const toast: Toast = {
    id: `toast-${createdAt}-${counter}`,
    message,
    tone,
    ...(options.key !== undefined ? { key: options.key, values: options.values ?? {} } : {}),
    createdAt,
    ...(duration > 0 ? { expiresAt: createdAt + duration } : {}),
  };
  store.set(toastHistoryAtom, (list) => [toast, ...list].slice(0, MAX_HISTORY));
  store.set(visibleToastsAtom, (list) => [...list, toast].slice(-MAX_VISIBLE));
  if (duration > 0) setTimeout(() => dismissToast(toast.id, store), duration);
  return toast;
}

export const toast = {
  info: (message: string, options?: ToastOptions) => show("info", message, options),
  success: (message: string, options?: ToastOptions) => show("success", message, options),
  error: (message: string, options?: ToastOptions) => show("error", message, options),
};

export const showToastIn = show;
