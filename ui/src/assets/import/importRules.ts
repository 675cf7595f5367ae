// What the core's analysis of a text file says, and whether the page asks
// before importing it.
export interface TextAnalysis {
  format: string;
  section_count: number;
  // Null (or empty) when the book's head names none.
  title: string | null;
  author: string | null;
}

// A title or author the analysis really found.
export function foundText(value: string | null | undefined): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

export const AOZORA_FORMAT = "Aozora Bunko";

// An Aozora Bunko book with structure is shown first; anything else is
// imported at once.
export function asksBeforeImport(analysis: TextAnalysis): boolean {
  return analysis.format === AOZORA_FORMAT && (analysis.section_count > 1 || foundText(analysis.title) !== null || foundText(analysis.author) !== null);
}

export function importedFileName(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}
