import type { Shape } from "../base/i18n/shape";

// The texts of this area, laid over the common dictionary under their own keys.
export const ja = {
  detail: {
    loading: "読み込み中...",
    todo_project: "プロジェクトのTODO",
    todo_node: "「{{title}}」のTODO",
    untitled_node: "無題のノード",
    todo_attach_to_node: "このノードにTODOを付ける",
    todo_empty: "TODOはありません",
    todo_placeholder: "新しいTODO",
    todo_add: "TODOを追加",
    todo_toggle: "完了にする",
    todo_delete: "TODOを削除",
    schedule_empty: "予定はありません",
    schedule_placeholder: "新しい予定",
    schedule_add: "予定を追加",
    schedule_delete: "予定を削除",
    schedule_date: "期日",
    read_failed: "一覧を読み込めませんでした。ファイルを守るため、読み込めるまで変更できません。",
    retry: "もう一度読み込む",
    save_failed: "一覧を保存できませんでした",
    unsaved: "未保存",
  },
} as const;

export const en: Shape<typeof ja> = {
  detail: {
    loading: "Loading...",
    todo_project: "Project to-dos",
    todo_node: "To-dos of “{{title}}”",
    untitled_node: "Untitled node",
    todo_attach_to_node: "Add to-dos to this node",
    todo_empty: "No to-dos",
    todo_placeholder: "New to-do",
    todo_add: "Add to-do",
    todo_toggle: "Mark as done",
    todo_delete: "Delete to-do",
    schedule_empty: "No entries",
    schedule_placeholder: "New entry",
    schedule_add: "Add entry",
    schedule_delete: "Delete entry",
    schedule_date: "Due date",
    read_failed: "The list could not be read. To keep the file safe, it cannot be changed until it is read.",
    retry: "Read again",
    save_failed: "The list could not be saved",
    unsaved: "Unsaved",
  },
};
