// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../i18n";
import { InputDialog } from "./InputDialog";

afterEach(cleanup);

describe("the one-field dialog", () => {
  it("opens empty and focused every time, so what is typed at once is all that is kept", () => {
    const onConfirm = vi.fn();
    const dialog = (isOpen: boolean) => <InputDialog isOpen={isOpen} title="名前" onConfirm={onConfirm} onCancel={() => undefined} />;
    const { rerender } = render(dialog(true));
    // No frame has run yet: the field has the focus as soon as it shows.
    expect(document.activeElement).toBe(screen.getByRole("textbox"));
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "場面三" } });
    rerender(dialog(false));
    rerender(dialog(true));
    const field = screen.getByRole("textbox") as HTMLInputElement;
    expect(field.value).toBe("");
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "朝の場面" } });
    fireEvent.keyDown(document, { key: "Enter", ctrlKey: true });
    expect(onConfirm).toHaveBeenLastCalledWith("朝の場面");
  });

  it("starts from the given text when it has one", () => {
    render(<InputDialog isOpen title="名前" defaultValue="第一章" onConfirm={() => undefined} onCancel={() => undefined} />);
    expect((screen.getByRole("textbox") as HTMLInputElement).value).toBe("第一章");
  });
});
