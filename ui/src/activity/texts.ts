import type { Shape } from "../app/i18n/shape";

// The texts of this area, laid over the common dictionary under their own keys.
export const ja = {
  statusbar: {
    customize: "ステータスバーをカスタマイズ",
    customize_title: "表示項目の切り替え",
    items: {
      save_status: "保存状態",
      zen_mode: "集中モード ({{shortcut}})",
      encoding: "文字コード",
      key_count: "打鍵数",
      activity_status: "アクティビティステータス",
      zoom: "表示倍率",
      version: "バージョン",
    },
    key_count_short: "打鍵",
  },
  editor: {
    save_status: { saved: "保存済み", syncing: "同期中" },
    zen_mode: "集中モード ({{shortcut}})",
  },
  analytics: {
    tabs: { activity: "ホーム", history: "履歴", insights: "分析", awards: "実績" },
    today_words: "打鍵数",
    today_time: "執筆時間",
    streak: "連続執筆日数",
    units: { day: "日", hour: "時間", minute: "分", year: "年", month: "月" },
    insights: {
      title: "分析",
      desc: "「休息後の打鍵速度が18%高い」「フロー状態になりやすい時間帯」など、あなたの執筆パターンを自動分析する機能を開発中です。将来的にはAIとの連携も予定しています。",
    },
    achievements: {
      title: "累計実績",
      milestones_desc:
        "称号・バッジ・マイルストーン演出などが今後追加されます。「プロ作家との比較」「一般人の上位〇%」など、執筆の成長を面白く可視化する予定です。",
    },
    activity: {
      today_trend: "打鍵推移",
      session_status: "作業状態",
      wr_writing_score: "ライティングスコア",
      l1_status: {
        Searching: "学習中",
        Writing: "集中状態",
        Flow: "集中状態",
        Thinking: "思考状態",
        Unfocused: "散漫",
        Stress: "散漫",
        Normal: "通常",
        Idle: "離席中",
      },
    },
    no_data: "データがありません",
    chart: { key_count: "打鍵", unit_k: "k" },
    chart_title: {
      yearly_all: "年別推移（全期間）",
      yearly_selected: "{{year}}年 月別推移",
      monthly: "{{year}}年{{month}}月 日別推移",
      hourly: "{{year}}/{{month}}/{{day}} 時間別推移",
      minute: "{{year}}/{{month}}/{{day}} {{hour}}時 分別推移",
    },
    drill: { yearly: "年別" },
    period: { hourly: "時" },
    history_hint: "グラフをクリックすると月・日・時間と絞り込めます",
    total_chars: "総打鍵数",
    avg_key_speed: "平均打鍵速度",
    keys_per_minute: "打/分",
    history: { cognitive_summary: "メンタルステータス" },
  },
} as const;

export const en: Shape<typeof ja> = {
  statusbar: {
    customize: "Customize Status Bar",
    customize_title: "Customize Items",
    items: {
      save_status: "Save Status",
      zen_mode: "Zen Mode ({{shortcut}})",
      encoding: "Encoding",
      key_count: "Key Count",
      activity_status: "Activity Status",
      zoom: "Zoom",
      version: "Version",
    },
    key_count_short: "keys",
  },
  editor: {
    save_status: { saved: "Saved", syncing: "Syncing" },
    zen_mode: "Zen Mode ({{shortcut}})",
  },
  analytics: {
    tabs: { activity: "Home", history: "History", insights: "Insights", awards: "Awards" },
    today_words: "Words",
    today_time: "Writing Time",
    streak: "Writing Streak",
    units: { day: "d", hour: "h", minute: "m", year: "y", month: "m" },
    insights: {
      title: "Insights",
      desc: "Analyzing your writing patterns (e.g., '18% higher speed after rest') to help you find your peak flow. AI integration is also planned.",
    },
    achievements: {
      title: "Achievements",
      milestones_desc:
        "Badges, titles, and milestone effects will be added. Future updates will include comparisons with professional writers and growth visualization.",
    },
    activity: {
      today_trend: "Key Trend",
      session_status: "Writing Rhythm",
      wr_writing_score: "Writing Score",
      l1_status: {
        Searching: "Calibrating",
        Writing: "Flow",
        Flow: "Flow",
        Thinking: "Thinking",
        Unfocused: "Stress",
        Stress: "Stress",
        Normal: "Normal",
        Idle: "Idle",
      },
    },
    no_data: "No data available",
    chart: { key_count: "Keys", unit_k: "k" },
    chart_title: {
      yearly_all: "Yearly Trend (All Time)",
      yearly_selected: "{{year}} Monthly Trend",
      monthly: "{{year}}/{{month}} Daily Trend",
      hourly: "{{year}}/{{month}}/{{day}} Hourly Trend",
      minute: "{{year}}/{{month}}/{{day}} {{hour}}h Minute Breakdown",
    },
    drill: { yearly: "Yearly" },
    period: { hourly: "hr" },
    history_hint: "Click bars to drill down",
    total_chars: "Total Words",
    avg_key_speed: "Avg Typing Speed",
    keys_per_minute: "keys/min",
    history: { cognitive_summary: "Mental Status" },
  },
};
