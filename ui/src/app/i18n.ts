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
    "demo.pick": "フォルダーを選ぶ",
    "demo.pick_title": "作業フォルダーを選んでください",
    "demo.picked_result": "選んだフォルダー",
    "demo.roundtrip": "ファイルに書いて読み返す",
    "demo.roundtrip_text": "ページから書いた一行",
    "demo.roundtrip_result": "読み返した内容",
    "demo.asset_result": "フォルダーの画像",
    "demo.asset_loaded": "表示できました",
    "demo.asset_failed": "表示できません",
    "core.title": "コアの応答",
    "core.greeting": "あいさつ",
    "core.pages": "1000字は20字×20行で何枚か",
    "core.features": "対応している文書の機能",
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
    "demo.pick": "Choose a folder",
    "demo.pick_title": "Choose a working folder",
    "demo.picked_result": "Chosen folder",
    "demo.roundtrip": "Write a file and read it back",
    "demo.roundtrip_text": "A line written by the page",
    "demo.roundtrip_result": "Read back",
    "demo.asset_result": "Picture from the folder",
    "demo.asset_loaded": "Shown",
    "demo.asset_failed": "Cannot be shown",
    "core.title": "Answers from the core",
    "core.greeting": "Greeting",
    "core.pages": "Pages for 1000 characters at 20 × 20",
    "core.features": "Supported document features",
  },
};

export function translate(language: Language, key: string, fallback?: string): string {
  return dictionaries[language][key] ?? dictionaries.ja[key] ?? fallback ?? key;
}
