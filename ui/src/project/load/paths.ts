// Joins path parts with the separator the first part already uses, so a
// Windows folder gets backslashes and every other folder slashes.
export function manualJoin(first: string, ...rest: string[]): string {
  const separator = first.includes("\\") && !first.includes("/") ? "\\" : "/";
  return [first.replace(/[\\/]+$/, ""), ...rest.map((part) => part.replace(/^[\\/]+|[\\/]+$/g, ""))].join(separator);
}
