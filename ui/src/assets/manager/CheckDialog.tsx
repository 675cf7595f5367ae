import { useEffect, useState } from "react";
import { ModalFrame } from "../../base/kit/ModalFrame";

// A question with one check box (on by default), confirmed with its state.
export function CheckDialog(props: { isOpen: boolean; title: string; text: string; check: string; onConfirm: (checked: boolean) => void; onCancel: () => void; testId: string }) {
  const [checked, setChecked] = useState(true);
  useEffect(() => {
    if (props.isOpen) setChecked(true);
  }, [props.isOpen]);
  return (
    <ModalFrame isOpen={props.isOpen} title={props.title} onCancel={props.onCancel} onConfirm={() => props.onConfirm(checked)} maxWidth="md">
      <div data-testid={props.testId} className="flex flex-col gap-3 text-sm text-ui-text">
        <p>{props.text}</p>
        <label className="flex items-center gap-2">
          <input type="checkbox" checked={checked} onChange={(event) => setChecked(event.target.checked)} />
          {props.check}
        </label>
      </div>
    </ModalFrame>
  );
}
