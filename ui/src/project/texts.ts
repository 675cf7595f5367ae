import type { Shape } from "../base/i18n/shape";

// The texts of the project road, laid over the common dictionary under their own keys.
export const ja = {
  project: {
    refusal: {
      title: "プロジェクトを開けませんでした",
      in_use:
        "このプロジェクトは別のウィンドウ（または別のVirako Pennwick）で開かれています。そちらでプロジェクトを閉じてから、もう一度開いてください。",
      newer:
        "このプロジェクトは新しい版のVirako Pennwickで保存されています（形式 {{version}}）。アプリを更新してから開いてください。",
      lock_not_file:
        "プロジェクトフォルダの「.lock」がリンクか特別なファイルになっているため、プロジェクトを保護できません。「.lock」を削除してから、もう一度開いてください。",
      lock_failed:
        "プロジェクトを保護するロックファイルを作れませんでした。フォルダに書き込めるか（書き込み権限・空き容量）を確かめてから、もう一度開いてください。",
      not_project: "このフォルダはVirako Pennwickのプロジェクトではありません。プロジェクトのフォルダを選んでください。",
      other: "プロジェクトを開く途中で問題が起きました。もう一度開いてみてください。",
      detail: "詳細: {{detail}}",
      dismiss: "閉じる",
    },
  },
} as const;

export const en: Shape<typeof ja> = {
  project: {
    refusal: {
      title: "The project could not be opened",
      in_use:
        "This project is open in another window (or another Virako Pennwick). Close it there, then open it again.",
      newer:
        "This project was saved by a newer Virako Pennwick (format {{version}}). Update the app, then open it.",
      lock_not_file:
        "The project's “.lock” is a link or a special file, so the project cannot be protected. Remove “.lock”, then open the project again.",
      lock_failed:
        "The lock file that protects the project could not be made. Check that the folder can be written to (permissions, free space), then open it again.",
      not_project: "This folder is not a Virako Pennwick project. Choose a project folder.",
      other: "Something went wrong while opening the project. Try opening it again.",
      detail: "Details: {{detail}}",
      dismiss: "Dismiss",
    },
  },
};
