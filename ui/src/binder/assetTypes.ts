import { File, FileText, Film, Image, List, type LucideIcon } from "lucide-react";

// How each asset type shows in the binder, per project format version.
export interface AssetTypeConfig {
  displayName: string;
  Icon: LucideIcon;
  colorClass: string;
}

const DEFAULT_VERSION = "0.1.0";

function table(toc: string): Record<string, AssetTypeConfig> {
  return {
    toc: { displayName: toc, Icon: List, colorClass: "text-amber-500/90" },
    cjk: { displayName: "小説データ", Icon: FileText, colorClass: "text-slate-400/90" },
    image: { displayName: "画像", Icon: Image, colorClass: "text-emerald-500/90" },
    video: { displayName: "動画", Icon: Film, colorClass: "text-sky-500/90" },
    text: { displayName: "本文", Icon: FileText, colorClass: "text-slate-400/90" },
  };
}

class Registry {
  private versions = new Map<string, Record<string, AssetTypeConfig>>([
    ["0.0.1", table("目次")],
    ["0.1.0", table("目次データ")],
  ]);

  registerVersion(version: string, map: Record<string, AssetTypeConfig>): void {
    this.versions.set(version, map);
  }

  getConfig(type: string, version?: string | null): AssetTypeConfig {
    const map = this.versions.get(version ?? "") ?? this.versions.get(DEFAULT_VERSION)!;
    return map[type] ?? { displayName: type, Icon: File, colorClass: "text-slate-500" };
  }
}

export const AssetTypeRegistry = new Registry();
