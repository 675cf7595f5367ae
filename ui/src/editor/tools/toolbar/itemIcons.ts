import { AlignCenter, AlignLeft, AlignRight, Bold, Image, Italic, Redo, Scissors, Underline, Undo, Video, Wind, type LucideIcon } from "lucide-react";

// The icons a catalogue item may name.
export const ITEM_ICONS: Readonly<Record<string, LucideIcon>> = { Bold, Italic, Underline, Undo, Redo, AlignLeft, AlignCenter, AlignRight, Scissors, Image, Video, Wind };

export const iconFor = (name: string): LucideIcon | null => (Object.hasOwn(ITEM_ICONS, name) ? ITEM_ICONS[name] : null);
