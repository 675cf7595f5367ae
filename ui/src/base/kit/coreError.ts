// A failure the core reports, told to the writer: the core writes its
// errors in English for its log, so the page puts a sentence of the
// dictionaries first and keeps the core's own words beneath it as the
// detail.

export interface CoreErrorRule {
  // Matches the core's text of the failures the sentence is about.
  match: RegExp;
  // The dictionaries' sentence for them.
  key: string;
}

export const coreErrorDetail = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The first rule's sentence that fits the core's text, or `fallbackKey`,
// with the core's text on the lines below.
export function explainCoreError(
  error: unknown,
  rules: readonly CoreErrorRule[],
  fallbackKey: string,
  t: (key: string) => string,
): string {
  const detail = coreErrorDetail(error).trim();
  const key = rules.find((rule) => rule.match.test(detail))?.key ?? fallbackKey;
  return detail === "" ? t(key) : `${t(key)}\n\n${detail}`;
}
