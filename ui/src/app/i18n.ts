// A small dictionary until the full translations arrive: every visible text
// is looked up by key, Japanese first, English as the second language.

export type Language = "ja" | "en";

const dictionaries: Record<Language, Record<string, string>> = {
  ja: {
    "demo.title": "Virako Pennwick",
    "demo.subtitle": "シェルの疎通確認",
    "demo.call": "コアを呼び出す",
    "demo.call_result": "応答",
    "demo.emit": "コアへイベントを送る",
    "demo.emit_result": "コアが受け取ったイベント",
    "demo.ask_event": "コアからイベントを送ってもらう",
    "demo.event_result": "コアから届いたイベント",
    "demo.refused": "拒否される呼び出しを試す",
    "demo.refused_result": "拒否の理由",
    "demo.none": "（まだありません）",
    "demo.language": "English",
  },
  en: {
    "demo.title": "Virako Pennwick",
    "demo.subtitle": "Shell round trip",
    "demo.call": "Call the core",
    "demo.call_result": "Reply",
    "demo.emit": "Send an event to the core",
    "demo.emit_result": "Event the core received",
    "demo.ask_event": "Ask the core for an event",
    "demo.event_result": "Event from the core",
    "demo.refused": "Try a refused call",
    "demo.refused_result": "Refusal",
    "demo.none": "(nothing yet)",
    "demo.language": "日本語",
  },
};

export function translate(language: Language, key: string, fallback?: string): string {
  return dictionaries[language][key] ?? dictionaries.ja[key] ?? fallback ?? key;
}
