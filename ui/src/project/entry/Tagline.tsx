import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { taglineMoves } from "./taglineMoves";

const SWITCH_MS = 3000;

// The landing screen's phrase: its characters trade places every three
// seconds, and hold the second arrangement while the pointer rests on it.
export function Tagline() {
  const { t } = useTranslation();
  const [second, setSecond] = useState(false);
  const [hover, setHover] = useState(false);
  useEffect(() => {
    if (hover) return;
    const timer = setInterval(() => setSecond((s) => !s), SWITCH_MS);
    return () => clearInterval(timer);
  }, [hover]);
  const first = t("editor.tagline_first");
  const other = t("editor.tagline_second");
  const moves = taglineMoves(first, other) ?? [...first].map((_, i) => i);
  const shown = hover || second;
  const gloss = t(shown ? "editor.tagline_gloss_second" : "editor.tagline_gloss_first");
  return (
    <div className="flex flex-col items-center gap-1" data-testid="landing-tagline" data-arrangement={shown ? "second" : "first"}>
      <p
        className="relative text-xl tracking-normal text-ui-text"
        style={{ width: `${[...first].length * 1.25}em`, height: "1.6em" }}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        aria-label={shown ? other : first}
      >
        {[...first].map((char, i) => (
          <span
            key={i}
            aria-hidden="true"
            className="absolute top-0 text-center"
            style={{
              width: "1.25em",
              left: 0,
              transform: `translateX(${(shown ? moves[i] : i) * 100}%)`,
              transition: "transform 1.2s cubic-bezier(0.4, 0, 0.2, 1)",
            }}
          >
            {char}
          </span>
        ))}
      </p>
      {gloss !== "" && <p className="text-sm text-ui-muted">{gloss}</p>}
    </div>
  );
}
