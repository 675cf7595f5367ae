import { describe, expect, it } from "vitest";
import { i18n } from "../../base/i18n";
import { clockText, keyTip, lastTwelveMonths, lastUpdatedText, monthForm, monthRange, writingTime } from "./panelRules";

const ja = i18n.getFixedT("ja");
const en = i18n.getFixedT("en");

describe("activity panel rules", () => {
  const march7 = new Date(2025, 2, 7);
  it.each([
    [0, march7, null],
    [49, march7, "白紙に跡をつけた。それだけで十分。"],
    [50, march7, "名刺の裏に収まるくらいの言葉。でも中身は名刺より濃い。"],
    [49, new Date(2025, 2, 8), "始めることが、一番難しい。もうクリアしてる。"],
    [100000, new Date(2025, 2, 6), "長編小説一作分に匹敵する打鍵量。あなたの中に本がある。"],
  ])("%i keys on %s: %s", (count, day, tip) => expect(keyTip(count, day, ja)).toBe(tip));

  it("every count with a tip has one in English", () => {
    const day = new Date(2025, 2, 7);
    const counts = [1, 49, 50, 199, 200, 499, 500, 999, 1000, 2999, 3000, 7999, 8000, 19999, 20000, 99999, 100000];
    const tips = counts.map((count) => keyTip(count, day, en));
    expect(tips.filter((tip) => tip === null || tip.startsWith("analytics.") || /[\u3040-\u9fff]/.test(tip))).toEqual([]);
    expect(keyTip(50, day, en)).toBe("Words enough for the back of a business card, with far more in them.");
  });

  it.each([
    [3_900_001, "1時間 6分"],
    [3_600_000, "1時間 0分"],
    [60_001, "2分"],
    [0, "0分"],
  ])("%i ms of writing reads %s", (ms, text) => expect(writingTime(ms, "時間", "分")).toBe(text));

  it("an award never computed reads 未集計, in English Not calculated yet", () => {
    expect(lastUpdatedText(0, "ja", ja)).toBe("未集計");
    expect(lastUpdatedText(0, "en", en)).toBe("Not calculated yet");
    expect(lastUpdatedText(1, "ja", ja)).not.toBe("未集計");
  });

  it("offers the last twelve months from the current one, across a year end", () => {
    const months = lastTwelveMonths(new Date(2025, 1, 20));
    expect([months[0], months[1], months[2], months[11], months.length]).toEqual(["2025-02", "2025-01", "2024-12", "2024-03", 12]);
    expect([monthForm("2024-03", ja), monthForm("2024-03", en)]).toEqual(["2024年03月", "2024/03"]);
  });

  it("a month's range ends a millisecond before the next month", () => {
    const [from, to] = monthRange("2024-12");
    expect([new Date(from), new Date(to + 1)]).toEqual([new Date(2024, 11, 1), new Date(2025, 0, 1)]);
  });

  it("the clock writes two-digit times and the weekday", () => {
    expect(clockText(new Date(2025, 2, 7, 9, 5), ja)).toEqual({ hours: "09", minutes: "05", date: "2025/03/07 (金)" });
    expect(clockText(new Date(2025, 2, 9, 23, 59), en).date).toBe("2025/03/09 (Sun)");
  });
});
