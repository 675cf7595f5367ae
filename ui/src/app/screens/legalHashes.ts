import { invoke } from "../../shell";
import { Log } from "../../base/logging/logger";

// The digests of the terms and the privacy policy the user accepted, in the
// page's own ".legal.json".
const FILE = ".legal.json";
let opened: Promise<unknown> | null = null;

const open = () => (opened ??= invoke("plugin:store|load", { path: FILE, autoSave: true }).catch((e) => {
  opened = null;
  throw e;
}));

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export interface LegalHashes {
  terms: string | null;
  privacy: string | null;
}

export async function loadLegalHashes(): Promise<LegalHashes> {
  try {
    await open();
    const [terms, privacy] = await Promise.all([
      invoke<unknown>("plugin:store|get", { path: FILE, key: "accepted_terms_hash" }),
      invoke<unknown>("plugin:store|get", { path: FILE, key: "accepted_privacy_hash" }),
    ]);
    const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);
    return { terms: text(terms), privacy: text(privacy) };
  } catch (error) {
    Log.error("StgHashLoadFailed", `Failed to load legal hashes: ${message(error)}`);
    return { terms: null, privacy: null };
  }
}

export async function saveLegalHashes(terms: string, privacy: string): Promise<void> {
  try {
    await open();
    await invoke("plugin:store|set", { path: FILE, key: "accepted_terms_hash", value: terms });
    await invoke("plugin:store|set", { path: FILE, key: "accepted_privacy_hash", value: privacy });
    await invoke("plugin:store|save", { path: FILE });
    Log.info("StgHashSaveSuccess", `Hashes saved: Terms ${terms}, Privacy ${privacy}`);
  } catch (error) {
    Log.error("StgHashSaveFailed", `Failed to save legal hashes: ${message(error)}`);
    throw error;
  }
}
