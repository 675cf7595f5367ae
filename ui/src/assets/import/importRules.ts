// What the core's analysis of a text file says, and whether the page asks
// before importing it.
export interface TextAnalysis {
  format: string;
  section_count: number;
  title: string;
  author: string;
}

export const AOZORA_FORMAT = "Aozora Bunko";

// An Aozora Bunko book with structure is shown first; anything else is
// imported at once.
export function asksBeforeImport(analysis: TextAnalysis): boolean {
  return analysis.format === AOZORA_FORMAT && (analysis.section_count > 1 || analysis.title !== "" || analysis.author !== "");
}

export function importedFileName(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}
