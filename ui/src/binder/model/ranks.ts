// Sibling order in a bind: rank strings (bucket, "|", base-36 digits, ":"),
// compared by code units exactly as the core compares their bytes. These
// generators follow the core's own rules step for step, so a rank made on
// either side sorts the same way on the other; a shared table of cases holds
// both to that.

export const DEFAULT_RANK = "0|h00000:";

const DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";
const NONE = -1;
const UNBOUNDED = 256;

export function compareRanks(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function digitValue(c: string): number {
  if (c >= "0" && c <= "9") return c.charCodeAt(0) - 48;
  if (c >= "a" && c <= "z") return c.charCodeAt(0) - 87;
  return 0;
}

function isDigitCode(code: number): boolean {
  return (code >= 48 && code <= 57) || (code >= 97 && code <= 122);
}

export function splitRank(rank: string): { bucket: string; digits: string } {
  const bar = rank.indexOf("|");
  let bucket = "0|";
  let digits = rank;
  if (bar >= 0) {
    bucket = rank.slice(0, bar + 1);
    const rest = rank.slice(bar + 1);
    const next = rest.indexOf("|");
    digits = next >= 0 ? rest.slice(0, next) : rest;
  }
  if (digits.endsWith(":")) digits = digits.slice(0, -1);
  return { bucket, digits };
}

function plainAfter(rank: string): string {
  if (rank === "") return DEFAULT_RANK;
  let text = rank;
  const colon = text.endsWith(":");
  if (colon) text = text.slice(0, -1);
  if (text === "") return "m:";
  const last = text[text.length - 1];
  if ((last >= "0" && last <= "8") || (last >= "a" && last <= "y")) {
    text = text.slice(0, -1) + String.fromCharCode(last.charCodeAt(0) + 1);
  } else if (last === "9") {
    text = text.slice(0, -1) + "a";
  } else {
    text += "m";
  }
  return colon ? text + ":" : text;
}

function plainBefore(rank: string): string {
  const { bucket, digits } = splitRank(rank);
  for (let i = digits.length - 1; i >= 0; i -= 1) {
    const c = digits[i];
    if (c.charCodeAt(0) <= 48) continue;
    let d = c;
    if (c === "a") d = "9";
    else if ((c >= "b" && c <= "z") || (c >= "1" && c <= "9")) d = String.fromCharCode(c.charCodeAt(0) - 1);
    return bucket + digits.slice(0, i) + d + digits.slice(i + 1) + ":";
  }
  return bucket + "00000:";
}

function plainBetween(a: string, b: string): string {
  const sa = splitRank(a);
  const sb = splitRank(b);
  if (!(sa.digits < sb.digits)) return plainAfter(a);
  let i = 0;
  while (i < sa.digits.length && sa.digits[i] === sb.digits[i]) i += 1;
  const f = i < sa.digits.length ? digitValue(sa.digits[i]) : 0;
  const g = digitValue(sb.digits[i]);
  const digits = g > f + 1 ? sa.digits.slice(0, i) + DIGITS[f + Math.floor((g - f) / 2)] : sa.digits + "m";
  return sa.bucket + digits + ":";
}

// A text ending in ":" strictly after `lo` and strictly before `hi` (each when
// given); null when none exists.
function midpoint(lo: string | null, hi: string | null): string | null {
  let out = "";
  let loTight = lo !== null;
  let hiTight = hi !== null;
  for (let i = 0; ; i += 1) {
    const l = loTight && lo !== null && i < lo.length ? lo.charCodeAt(i) : NONE;
    if (hiTight && hi !== null && i >= hi.length) return null;
    const h = hiTight && hi !== null ? hi.charCodeAt(i) : UNBOUNDED;
    let room = "";
    for (const c of DIGITS) {
      const code = c.charCodeAt(0);
      if (code > l && code < h) room += c;
    }
    if (room !== "") return out + room[Math.floor(room.length / 2)] + ":";
    const colon = 58;
    if (l < colon && colon < h) return out + ":";
    if (l === h) {
      out += String.fromCharCode(l);
      continue;
    }
    if (h === UNBOUNDED) {
      out += String.fromCharCode(l);
    } else if (l === NONE || (l === colon && isDigitCode(h))) {
      out += String.fromCharCode(h);
      loTight = false;
    } else {
      out += String.fromCharCode(l);
      hiTight = false;
    }
  }
}

export function middleRank(): string {
  return DEFAULT_RANK;
}

export function rankAfter(rank: string | null): string {
  return plainAfter(rank ?? DEFAULT_RANK);
}

export function rankBefore(rank: string | null): string {
  const r = rank ?? DEFAULT_RANK;
  const plain = plainBefore(r);
  if (plain < r) return plain;
  const bar = r.indexOf("|");
  if (bar >= 0) {
    const below = midpoint(null, r.slice(bar + 1));
    if (below !== null) return r.slice(0, bar + 1) + below;
  }
  return midpoint(null, r) ?? plain;
}

export function rankBetween(a: string, b: string): string {
  const plain = plainBetween(a, b);
  if (!(a < b)) return plain;
  if (a < plain && plain < b) return plain;
  return midpoint(a, b) ?? plain;
}
