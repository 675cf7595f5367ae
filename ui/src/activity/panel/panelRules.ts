// The activity panel's small decisions, apart from its views.

const TIPS: [number, number, string[]][] = [
  [1, 49, ["最初の一打が、すべての始まり。", "白紙に跡をつけた。それだけで十分。", "始めることが、一番難しい。もうクリアしてる。"]],
  [50, 199, ["ツイート一本分くらいの打鍵数。短くても、刺さる言葉は刺さる。", "名刺の裏に収まるくらいの言葉。でも中身は名刺より濃い。", "インスタントラーメンの説明文を打ちきるくらいの量！"]],
  [200, 499, ["ハイクを4つ並べると、ほぼこの打鍵数になる。", "絵本の見開き1ページ分くらいの密度。", "ビジネスメールの書き出しと本題の入り口、ちょうどそのくらい。"]],
  [500, 999, ["一般的なLINEのやり取り、3往復分くらい。", "新聞のコラム、4分の1ページ相当の打鍵量。", "指が温まってきた頃合い。ここからが本番。"]],
  [1000, 2999, ["Wikipedia の短い記事1本分くらいの打鍵量。", "一般的なブログ記事の冒頭セクション、ちょうどこのくらい。", "手紙なら便箋1枚をぎっしり埋めるくらいの打鍵数。"]],
  [3000, 7999, ["文庫本の見開き2〜3ページ分。読み応えが出てきた！", "短編小説の冒頭として、ここまであれば世界観が伝わる。", "週刊誌のコラム1本分。立派なコンテンツになってきた。"]],
  [8000, 19999, ["短編小説として成立する最低ラインを超えた打鍵量。", "文庫本なら5〜8ページ。読む人を引き込む長さ。", "このくらい打てば、Mediumの記事として公開できるレベル。"]],
  [20000, 99999, ["原稿用紙10枚超え相当の打鍵量。本格的な短編の領域。", "文庫本なら20ページ近く。1章分に迫る打鍵数。", "ここまで来たら、もはや「書いた」じゃなくて「作った」と言える。"]],
  [100000, 999999999, ["長編小説一作分に匹敵する打鍵量。あなたの中に本がある。", "ここまで打った人間は、世界でも希少種。本当におめでとう。", "10万打鍵超え。あなたはもう「作家」と名乗っていい。"]],
];

// The same tip all day, another one after midnight.
export function keyTip(count: number, today: Date): string | null {
  const range = TIPS.find(([min, max]) => count >= min && count <= max);
  if (range === undefined) return null;
  const tips = range[2];
  const seed = today.getFullYear() * 10000 + (today.getMonth() + 1) * 100 + today.getDate();
  return tips[seed % tips.length];
}

// Partial minutes count as whole ones.
export function writingTime(ms: number, hourUnit: string, minuteUnit: string): string {
  const minutes = Math.ceil(ms / 60_000);
  const hours = Math.floor(minutes / 60);
  return hours > 0 ? `${hours}${hourUnit} ${minutes % 60}${minuteUnit}` : `${minutes}${minuteUnit}`;
}

export const lastUpdatedText = (ms: number, locale?: string) => (ms > 0 ? new Date(ms).toLocaleString(locale) : "未集計");

const two = (n: number) => String(n).padStart(2, "0");

// The last twelve months, the current one first, as "YYYY-MM".
export function lastTwelveMonths(now: Date): string[] {
  return Array.from({ length: 12 }, (_, i) => {
    const d = new Date(now.getFullYear(), now.getMonth() - i, 1);
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}`;
  });
}

export const monthForm = (month: string) => `${month.slice(0, 4)}年${month.slice(5, 7)}月`;

// The local month of "YYYY-MM" from its first millisecond to its last.
export function monthRange(month: string): [number, number] {
  const year = Number(month.slice(0, 4));
  const m = Number(month.slice(5, 7));
  return [new Date(year, m - 1, 1).getTime(), new Date(year, m, 1).getTime() - 1];
}

const WEEKDAYS = ["日", "月", "火", "水", "木", "金", "土"];

export function clockText(now: Date): { hours: string; minutes: string; date: string } {
  return {
    hours: two(now.getHours()),
    minutes: two(now.getMinutes()),
    date: `${now.getFullYear()}/${two(now.getMonth() + 1)}/${two(now.getDate())} (${WEEKDAYS[now.getDay()]})`,
  };
}
