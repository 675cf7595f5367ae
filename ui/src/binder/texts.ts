import type { Shape } from "../base/i18n/shape";

// The texts of this area, laid over the common dictionary under their own keys.
export const ja = {
  sidebar: {
    loading_binds: "バインド一覧を読み込み中...",
    no_binds_found: "バインドがありません",
    create_novel_page: "小説ページを作成",
    create_chapter: "チャプターを作成",
    insert_image: "画像を挿入",
    add_first: "最初のページを追加",
    asset_missing: "素材が見つかりません",
    confirm_delete_used_asset: "この素材は {{count}} 個のノードで使われています。削除すると、それらのノードには素材が表示されなくなります。完全に削除しますか？この操作は元に戻せません。",
    delete: "削除",
    delete_group: "グループごと削除",
    new_bind: "新しいバインド",
    close_multi_bind: "バインダーマネージャーを閉じる",
    delete_bind: "バインドを削除",
    no_nodes_in_bind: "このバインドにはノードがありません",
    confirm_delete_bind: "バインド「{{name}}」を削除しますか？中のノードはゴミ箱に移動します。",
    trash: "ゴミ箱",
    trash_empty_confirm: "ゴミ箱を空にしますか？この操作は元に戻せません。",
    trash_empty: "ゴミ箱は空です",
    create_bind: "バインドを作成",
    import_file: "ファイルをインポート",
    undo: "元に戻す",
    redo: "やり直す",
    damaged_files: "読み込めないファイルが {{count}} 件あります",
    damaged_files_hint: "このファイルの綴じや原稿は表示されていません。修復すると、壊れたファイルを別の名前で残したうえで作り直します。",
  },
  modals: {
    new_node: {
      title_file: "ページを作成",
      placeholder: "名前を入力...",
    },
  },
  common: {
    options: "オプション",
    processing: "処理中...",
    empty: "空にする",
    import: "インポート",
  },
  search: {
    placeholder: "プロジェクトを検索...",
    fragment_loading: "該当箇所を読み込み中...",
  },
  settings: {
    workspace_placeholder: "バインド名を入力...",
  },
} as const;

export const en: Shape<typeof ja> = {
  sidebar: {
    loading_binds: "Loading binds...",
    no_binds_found: "No binds found",
    create_novel_page: "Create novel page",
    create_chapter: "Create chapter",
    insert_image: "Insert image",
    add_first: "Add the first page",
    asset_missing: "Asset not found",
    confirm_delete_used_asset: "{{count}} nodes use this asset. After deleting it they show no asset. Delete for good? This cannot be undone.",
    delete: "Delete",
    delete_group: "Delete group",
    new_bind: "New bind",
    close_multi_bind: "Close the bind manager",
    delete_bind: "Delete bind",
    no_nodes_in_bind: "This bind has no nodes",
    confirm_delete_bind: "Delete the bind \"{{name}}\"? Its nodes move to the trash.",
    trash: "Trash",
    trash_empty_confirm: "Empty the trash? This cannot be undone.",
    trash_empty: "The trash is empty",
    create_bind: "Create bind",
    import_file: "Import a file",
    undo: "Undo",
    redo: "Redo",
    damaged_files: "{{count}} file(s) of this book cannot be read",
    damaged_files_hint: "What they hold is not shown. The repair keeps each damaged file under another name and rebuilds it.",
  },
  modals: {
    new_node: {
      title_file: "Create page",
      placeholder: "Enter a name...",
    },
  },
  common: {
    options: "Options",
    processing: "Processing...",
    empty: "Empty",
    import: "Import",
  },
  search: {
    placeholder: "Search the project...",
    fragment_loading: "Loading the match...",
  },
  settings: {
    workspace_placeholder: "Enter a bind name...",
  },
};
