import { valueAtom } from "../../base/state/stores";

// Why a project stayed closed, in the words the writer reads on the landing
// screen. The core answers its refusals as texts; these are its fixed parts.

export type RefusalKind = "in_use" | "newer" | "lock_not_file" | "lock_failed" | "not_project" | "other";

export interface Refusal {
  kind: RefusalKind;
  // The stored format of a newer project; the core's own text for anything unforeseen.
  version?: string;
  detail?: string;
}

const NEWER = /Project version (\S+) is newer than the app supports/;

export function refusalOf(error: string): Refusal {
  const newer = NEWER.exec(error);
  if (newer) return { kind: "newer", version: newer[1] };
  if (error.includes("Failed to acquire lock")) return { kind: "in_use" };
  if (error.includes("Failed to create lock file:")) {
    return /\bis (a symbolic link|a folder|a named pipe|a socket|a device|a special file|a link or a special file)\b/.test(error)
      ? { kind: "lock_not_file" }
      : { kind: "lock_failed" };
  }
  if (error.includes("Not a project folder")) return { kind: "not_project" };
  return { kind: "other", detail: error };
}

// The last refusal, shown until the writer dismisses it or opens a project.
export const loadRefusalAtom = valueAtom<Refusal | null>("loadRefusalAtom", null);
