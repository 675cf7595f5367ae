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

// The libraries the core links, named as their projects name them; the
// Debian -dev package of each says which version and licence were built in.
const linkedLibraries: { pkg: string; name: string }[] = [
  { pkg: "libfmt-dev", name: "{fmt}" },
  { pkg: "nlohmann-json3-dev", name: "JSON for Modern C++" },
  { pkg: "libsqlite3-dev", name: "SQLite" },
  { pkg: "libsqlitecpp-dev", name: "SQLiteCpp" },
  { pkg: "libpcre2-dev", name: "PCRE2" },
  { pkg: "libicu-dev", name: "ICU" },
  { pkg: "libcli11-dev", name: "CLI11" },
  { pkg: "libcurl4-openssl-dev", name: "curl" },
  { pkg: "libsodium-dev", name: "libsodium" },
  { pkg: "libbrotli-dev", name: "Brotli" },
  { pkg: "libgtk-3-dev", name: "GTK" },
  { pkg: "libwebkit2gtk-4.1-dev", name: "WebKitGTK" },
  { pkg: "libcpp-httplib-dev", name: "cpp-httplib" },
];

// The upstream version inside a Debian one: no epoch, no packaging revision.
export const upstreamVersion = (debian: string) => debian.replace(/^\d+:/, "").replace(/-[^-]*$/, "");

// The licence of the library's own files (the "Files: *" paragraph of a
// machine-readable copyright file), not of every file that came with it.
export function mainLicence(copyright: string): string {
  const own = /^Files:\s*\*\s*\n(?:[^\n]+\n)*?License:\s*(\S[^\n]*)$/m.exec(copyright)?.[1];
  return (own ?? /^License:\s*(\S[^\n]*)$/m.exec(copyright)?.[1] ?? "Unknown").trim();
}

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
  for (const { pkg, name } of linkedLibraries) {
    let version = "";
    try {
      version = execFileSync("dpkg-query", ["-W", "-f=${Version}", pkg], { encoding: "utf8" }).trim();
    } catch {
      continue;
    }
    const copyright = `/usr/share/doc/${pkg}/copyright`;
    const text = existsSync(copyright) ? readFileSync(copyright, "utf8") : "";
    const source = /^Source:\s*(\S+)/m.exec(text)?.[1] ?? "Unknown";
    out.push({
      name,
      version: upstreamVersion(version),
      license: mainLicence(text),
      repository: /^https?:/.test(source) ? source : "Unknown",
      text,
    });
  }
  return out;
}

export function allCredits(uiDir: string): Credit[] {
  const seen = new Set<string>();
  return [...npmCredits(uiDir), ...debianCredits()]
    // One entry a library, even where the lock file holds two copies of it.
    .filter((c) => {
      if (seen.has(c.name)) return false;
      seen.add(c.name);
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
