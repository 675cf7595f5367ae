import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Plugin } from "vite";

// The credits list, made when the page is built: the npm packages the page
// ships (the lock file's packages that are not development-only) and the
// Debian libraries the program links, each with its licence text as found on
// this machine.

export interface Credit {
  name: string;
  version: string;
  license: string | string[];
  repository: string;
  text: string;
}

// The libraries the core links (their -dev packages name the runtime ones).
const linkedLibraries = [
  "libfmt-dev",
  "nlohmann-json3-dev",
  "libsqlite3-dev",
  "libsqlitecpp-dev",
  "libpcre2-dev",
  "libicu-dev",
  "libcli11-dev",
  "libcurl4-openssl-dev",
  "libsodium-dev",
  "libbrotli-dev",
  "libgtk-3-dev",
  "libwebkit2gtk-4.1-dev",
  "libcpp-httplib-dev",
];

function licenceText(folder: string): string {
  if (!existsSync(folder)) return "";
  const file = readdirSync(folder).find((f) => /^(licen[cs]e|copying)(\.|$)/i.test(f));
  return file ? readFileSync(join(folder, file), "utf8") : "";
}

function repositoryOf(value: unknown): string {
  if (typeof value === "string") return value.includes(":") ? value : `https://github.com/${value}`;
  if (value && typeof value === "object" && typeof (value as { url?: unknown }).url === "string") {
    return (value as { url: string }).url;
  }
  return "Unknown";
}

export function npmCredits(uiDir: string): Credit[] {
  const lock = JSON.parse(readFileSync(join(uiDir, "package-lock.json"), "utf8")) as {
    packages: Record<string, { version?: string; license?: string; dev?: boolean; devOptional?: boolean; optional?: boolean }>;
  };
  const out: Credit[] = [];
  for (const [key, entry] of Object.entries(lock.packages)) {
    if (key === "" || entry.dev || entry.devOptional) continue;
    const folder = join(uiDir, key);
    const manifestPath = join(folder, "package.json");
    if (!existsSync(manifestPath)) continue;
    const manifest = JSON.parse(readFileSync(manifestPath, "utf8")) as Record<string, unknown>;
    const license = (manifest.license as string | undefined) ?? entry.license ?? "Unknown";
    out.push({
      name: String(manifest.name ?? key.replace(/^.*node_modules\//, "")),
      version: String(manifest.version ?? entry.version ?? ""),
      license,
      repository: repositoryOf(manifest.repository),
      text: licenceText(folder),
    });
  }
  return out;
}

export function debianCredits(): Credit[] {
  const out: Credit[] = [];
  for (const pkg of linkedLibraries) {
    let version = "";
    try {
      version = execFileSync("dpkg-query", ["-W", "-f=${Version}", pkg], { encoding: "utf8" }).trim();
    } catch {
      continue;
    }
    const copyright = `/usr/share/doc/${pkg}/copyright`;
    const text = existsSync(copyright) ? readFileSync(copyright, "utf8") : "";
    const licences = [...new Set([...text.matchAll(/^License:\s*(\S.*)$/gm)].map((m) => m[1].trim()))];
    const source = /^Source:\s*(\S+)/m.exec(text)?.[1] ?? "Unknown";
    out.push({
      name: pkg,
      version,
      license: licences.length === 0 ? "Unknown" : licences.length === 1 ? licences[0] : licences,
      repository: /^https?:/.test(source) ? source : "Unknown",
      text,
    });
  }
  return out;
}

export function allCredits(uiDir: string): Credit[] {
  const seen = new Set<string>();
  return [...npmCredits(uiDir), ...debianCredits()]
    .filter((c) => {
      const id = `${c.name}@${c.version}`;
      if (seen.has(id)) return false;
      seen.add(id);
      return true;
    })
    .sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase()));
}

const ID = "virtual:credits";

export function creditsPlugin(uiDir: string): Plugin {
  return {
    name: "vp-credits",
    resolveId: (id) => (id === ID ? `\0${ID}` : null),
    load: (id) => (id === `\0${ID}` ? `export default ${JSON.stringify(allCredits(uiDir))};` : null),
  };
}
