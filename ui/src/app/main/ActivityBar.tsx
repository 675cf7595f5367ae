import {
  ArrowUpCircle,
  BarChart3,
  BookOpen,
  CalendarDays,
  Database,
  FileOutput,
  Layers,
  ListTodo,
  Settings,
  type LucideIcon,
} from "lucide-react";
import { useTranslation } from "react-i18next";

export interface ActivityItem {
  id: string;
  icon?: LucideIcon;
  label?: string;
  divider?: boolean;
}

export const leftItems: ActivityItem[] = [
  { id: "binder", icon: BookOpen, label: "sidebar.binder" },
  { id: "multi-bind", icon: Layers, label: "sidebar.multi_bind_workspace" },
  { id: "divider-1", divider: true },
  { id: "assets", icon: Database, label: "sidebar.asset_management" },
  { id: "analytics", icon: BarChart3, label: "sidebar.analytics" },
  { id: "convert", icon: FileOutput, label: "sidebar.convert" },
  { id: "divider-2", divider: true },
  { id: "updater", icon: ArrowUpCircle, label: "sidebar.updater" },
  { id: "settings", icon: Settings, label: "sidebar.settings" },
];

export const rightItems: ActivityItem[] = [
  { id: "todo", icon: ListTodo, label: "detail.todo_title" },
  { id: "schedule", icon: CalendarDays, label: "detail.schedule_title" },
];

export function ActivityBar({
  items,
  selected,
  onSelect,
  side,
}: {
  items: ActivityItem[];
  selected: string | null;
  onSelect: (id: string) => void;
  side: "left" | "right";
}) {
  const { t } = useTranslation();
  return (
    <nav
      data-testid={`activity-${side}`}
      className={`relative z-[60] flex flex-col items-center gap-1 w-[48px] shrink-0 h-full pt-6 bg-ui-surface-offset border-ui-border ${
        side === "left" ? "border-r" : "border-l"
      }`}
    >
      {items.map((item) => {
        if (item.divider) return <div key={item.id} className="w-6 h-px bg-ui-divider my-2" />;
        const Icon = item.icon!;
        const on = selected === item.id;
        return (
          <button
            key={item.id}
            data-testid={`activity-${item.id}`}
            title={t(item.label!)}
            aria-label={t(item.label!)}
            aria-pressed={on}
            onClick={() => onSelect(item.id)}
            className={`w-9 h-9 flex items-center justify-center rounded-md transition-colors ${
              on ? "bg-ui-active text-ui-text" : "text-ui-muted hover:text-ui-text hover:bg-ui-active"
            }`}
          >
            <Icon size={20} strokeWidth={on ? 2.4 : 1.6} />
          </button>
        );
      })}
    </nav>
  );
}
