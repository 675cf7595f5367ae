// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../base/i18n";
import { projectStore } from "../base/state/stores";
import { ctxAssetsAtom } from "../project/contextAtoms";
import { BinderAddButtons, imageNodeTitle } from "./BinderAddButtons";

// The picker registers the picture and hands back its asset id.
vi.mock("../assets/picker/AssetPickerDialog", () => ({
  AssetPickerDialog: (props: { assetType: string; onSelect(id: string): void; onCancel(): void }) => (
    <div data-testid="picker" data-type={props.assetType}>
      <button type="button" onClick={() => props.onSelect("pic")}>pick</button>
      <button type="button" onClick={props.onCancel}>cancel</button>
    </div>
  ),
}));

afterEach(cleanup);

describe("the picture button", () => {
  it.each([
    ["its title", { pic: { title: "挿絵" } }, "挿絵"],
    ["Image without a title", { pic: { title: "  " } }, "Image"],
    ["Image when the record is missing", {}, "Image"],
  ])("names the image node after the picture: %s", (_, assets, title) => {
    expect(imageNodeTitle(assets, "pic")).toBe(title);
  });

  it("opens the picker for images and adds the chosen picture; cancelling adds nothing", () => {
    projectStore.set(ctxAssetsAtom, { pic: { id: "pic", title: "表紙" } });
    const onImage = vi.fn();
    render(<BinderAddButtons onAdd={vi.fn()} onImage={onImage} />);
    expect(screen.queryByTestId("picker")).toBeNull();
    fireEvent.click(screen.getByTestId("add-image"));
    expect(screen.getByTestId("picker").dataset.type).toBe("image");
    fireEvent.click(screen.getByText("cancel"));
    expect(screen.queryByTestId("picker")).toBeNull();
    fireEvent.click(screen.getByTestId("add-image"));
    fireEvent.click(screen.getByText("pick"));
    expect(onImage).toHaveBeenCalledExactlyOnceWith("pic", "表紙");
    expect(screen.queryByTestId("picker")).toBeNull();
  });
});
