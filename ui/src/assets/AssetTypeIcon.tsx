import type { TFunction } from "i18next";
import { BookOpen, FileText, Film, FileQuestion, Image as ImageIcon, ListTree, type LucideIcon } from "lucide-react";

// Each asset type's icon; its name is in the dictionaries under asset.types.
const TYPES: Record<string, LucideIcon> = {
  image: ImageIcon,
  video: Film,
  pdf: BookOpen,
  text: FileText,
  cjk: FileText,
  toc: ListTree,
  section: ListTree,
  hierarchy: ListTree,
};

// A type the page does not know is shown by its own name.
export function assetTypeName(type: unknown, t: TFunction): string {
  if (typeof type !== "string") return "";
  return TYPES[type] !== undefined ? t(`asset.types.${type}`) : type;
}

export function AssetTypeIcon({ type, size = 16 }: { type: unknown; size?: number }) {
  const Icon = (typeof type === "string" ? TYPES[type] : undefined) ?? FileQuestion;
  return <Icon size={size} aria-hidden="true" />;
}
