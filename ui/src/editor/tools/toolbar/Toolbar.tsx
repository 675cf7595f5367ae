import { Fragment } from "react";
import { useEditorInstance } from "../../EditorInstanceProvider";
import { useOpenEditorDialog } from "../../pane/useEditorDialogs";
import { groupRuns, placedItems } from "../actions/catalog";
import { useCatalog } from "../actions/useCatalog";
import { ItemControl } from "./ItemControl";

// The fixed bar above the text. It shows every toolbar item and disables
// the ones the selection does not allow.
export function Toolbar({ readOnly }: { readOnly: boolean }) {
  const catalog = useCatalog();
  const editor = useEditorInstance();
  const openDialog = useOpenEditorDialog();
  if (catalog === null) return null;
  const runs = groupRuns(placedItems(catalog, "toolbar"));
  return (
    <div data-testid="editor-toolbar" role="toolbar" className="flex flex-wrap items-center gap-y-1 border-b border-ui-border bg-ui-bg px-3 py-1">
      {runs.map((run, index) => (
        <Fragment key={run[0].item.groupId + index}>
          {index > 0 && <span className="mx-1.5 h-5 w-px bg-ui-divider" aria-hidden="true" />}
          <div className="flex max-w-full flex-wrap items-center gap-0.5">
            {run.map((placed) => (
              <ItemControl key={placed.item.id} item={placed.item} editor={editor} readOnly={readOnly} surface="toolbar" openDialog={openDialog} />
            ))}
          </div>
        </Fragment>
      ))}
    </div>
  );
}
