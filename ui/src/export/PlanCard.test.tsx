// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import "../base/i18n";
import { PlanCard } from "./PlanCard";

afterEach(cleanup);

const noop = () => undefined;

describe("a plan card's encoding", () => {
  it.each([
    ["txt", "shift_jis", "文字エンコード: Shift_JIS"],
    ["aozora", "utf-8", "文字エンコード: UTF-8"],
    // Whatever an older plan stored, RTF writes code page 932.
    ["rtf", "utf-8", "文字エンコード: コードページ 932（Shift_JIS）: RTF の日本語はこの形で書かれます"],
  ])("of a %s plan stored with %s reads %s", (format, encoding, line) => {
    render(<PlanCard plan={{ id: "p", name: "投稿", format, target: "project", options: { encoding } }} running={false} onEdit={noop} onDelete={noop} onRun={noop} onApprove={noop} />);
    expect(screen.getByTestId("plan-encoding-line").textContent).toBe(line);
  });
});
