import { BookOpen, FileText, Film, FileQuestion, Image as ImageIcon, ListTree, type LucideIcon } from "lucide-react";

// Each asset type's icon and the name it is shown by.
const TYPES: Record<string, { icon: LucideIcon; name: string }> = {
  image: { icon: ImageIcon, name: "Image" },
  video: { icon: Film, name: "Video" },
  pdf: { icon: BookOpen, name: "PDF" },
  text: { icon: FileText, name: "Text" },
  cjk: { icon: FileText, name: "Text" },
  toc: { icon: ListTree, name: "Chapter" },
  section: { icon: ListTree, name: "Section" },
  hierarchy: { icon: ListTree, name: "Chapter" },
};

export function assetTypeName(type: unknown): string {
  return typeof type === "string" ? (TYPES[type]?.name ?? type) : "";
}

export function AssetTypeIcon({ type, size = 16 }: { type: unknown; size?: number }) {
  const Icon = (typeof type === "string" ? TYPES[type]?.icon : undefined) ?? FileQuestion;
  return <Icon size={size} aria-hidden="true" />;
}
