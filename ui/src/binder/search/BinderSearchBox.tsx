import { Search } from "lucide-react";
import { useTranslation } from "react-i18next";

export function BinderSearchBox({ value, onChange }: { value: string; onChange(text: string): void }) {
  const { t } = useTranslation();
  return (
    <div className="relative px-3 py-2 border-b border-ui-border">
      <Search size={14} className="absolute left-5 top-1/2 -translate-y-1/2 text-ui-muted pointer-events-none" />
      <input
        data-testid="binder-search"
        type="search"
        value={value}
        placeholder={t("search.placeholder")}
        onChange={(event) => onChange(event.target.value)}
        className="w-full h-8 rounded-md border border-ui-border bg-ui-surface-offset pl-7 pr-2 text-[13px] text-ui-text outline-none focus:border-ui-accent"
      />
    </div>
  );
}
