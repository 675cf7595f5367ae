// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import "../../base/i18n";
import { AozoraImportDialog } from "./AozoraImportDialog";

afterEach(cleanup);

describe("the Aozora import dialog", () => {
  it("says a title or author the book does not name was not found", () => {
    render(
      <AozoraImportDialog
        analysis={{ format: "Aozora Bunko", section_count: 3, title: null, author: "芥川龍之介" }}
        filePath="/books/rashomon.txt"
        onConfirm={() => undefined}
        onCancel={() => undefined}
      />,
    );
    expect(screen.getByTestId("aozora-import-title").textContent).toBe("（見つかりません）");
    expect(screen.getByTestId("aozora-import-author").textContent).toBe("芥川龍之介");
  });
});
