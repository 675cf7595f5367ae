import type { UiStyle } from "./settingsStore";

// The built-in skins. The stored style value is what the settings keep; the
// id is what a preview element carries in data-skin.
export interface Skin {
  id: "default" | "liquid-glass";
  name: string;
  styleValue: UiStyle;
  version: string;
  description: string;
  baseColor: "dark";
  subscribes: string[];
}

export const SkinCatalogue: readonly Skin[] = [
  {
    id: "default",
    name: "Default",
    styleValue: "flat",
    version: "1.0.0",
    description: "フラット・ダーク（現在のデザイン）",
    baseColor: "dark",
    subscribes: ["wrL1Status", "wrL2Status", "wrWritingScore"],
  },
  {
    id: "liquid-glass",
    name: "LiquidGlass",
    styleValue: "liquid-glass",
    version: "1.0.0",
    description: "すりガラス・ダーク",
    baseColor: "dark",
    subscribes: ["time", "wrL1Status", "wrL2Status", "wrWritingScore"],
  },
];

// "default" first, then by name.
export function sortedSkins(list: readonly Skin[] = SkinCatalogue): Skin[] {
  return [...list].sort((a, b) =>
    a.id === "default" ? -1 : b.id === "default" ? 1 : a.name.localeCompare(b.name),
  );
}
