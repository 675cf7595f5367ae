// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pictureRetryDelays } from "../store/retriedPicture";
import { AssetThumbnail } from "./AssetThumbnail";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// The picture fails at its first address and at every later attempt.
function failEveryAttempt(container: HTMLElement) {
  for (let attempt = 0; attempt <= pictureRetryDelays.length; attempt++) {
    fireEvent.error(container.querySelector("img")!);
    act(() => void vi.advanceTimersByTime(pictureRetryDelays[attempt] ?? 0));
  }
}

const star = { id: "a1", asset_type: "image", source: "relative", path: "resources/star.png" };

describe("the asset thumbnail", () => {
  it.each([
    ["the project is opened again elsewhere", { record: star, projectPath: "/home/a/Moved" }, "/home/a/Moved/resources/star.png"],
    ["the file is reconnected", { record: { ...star, source: "absolute", path: "/home/a/pics/star.png" }, projectPath: "/home/a/Book" }, "/home/a/pics/star.png"],
  ])("gives a failed picture up until %s", (_name, next, shownPath) => {
    const view = render(<AssetThumbnail record={star} projectPath="/home/a/Book" />);
    const first = view.container.querySelector("img");
    expect(first?.getAttribute("src")).toContain("/home/a/Book/resources/star.png");
    failEveryAttempt(view.container);
    expect(view.container.querySelector("img")).toBeNull();
    // The same address is not asked for again on every render.
    view.rerender(<AssetThumbnail record={{ ...star }} projectPath="/home/a/Book" />);
    expect(view.container.querySelector("img")).toBeNull();
    view.rerender(<AssetThumbnail {...next} />);
    expect(view.container.querySelector("img")?.getAttribute("src")).toContain(shownPath);
  });

  it("asks again for a picture of the project that failed, and shows it once it loads", () => {
    const view = render(<AssetThumbnail record={star} projectPath="/home/a/Book" />);
    fireEvent.error(view.container.querySelector("img")!);
    // Still the first address while the retry waits.
    expect(view.container.querySelector("img")?.getAttribute("src")).not.toContain("attempt=");
    act(() => void vi.advanceTimersByTime(pictureRetryDelays[0]));
    const again = view.container.querySelector("img");
    expect(again?.getAttribute("src")).toMatch(/\/home\/a\/Book\/resources\/star\.png.*attempt=1/);
    fireEvent.load(again!);
    expect(view.container.querySelector("img")).toBe(again);
  });

  it("gives a web picture up at its first failure", () => {
    const view = render(<AssetThumbnail record={{ ...star, source: "web", path: "https://example.com/star.png" }} projectPath="/home/a/Book" />);
    fireEvent.error(view.container.querySelector("img")!);
    expect(view.container.querySelector("img")).toBeNull();
    act(() => void vi.advanceTimersByTime(5000));
    expect(view.container.querySelector("img")).toBeNull();
  });

  it("shows the icon for what has no picture", () => {
    const view = render(<AssetThumbnail record={{ ...star, asset_type: "text", path: "nodes/a.json" }} projectPath="/home/a/Book" />);
    expect(view.container.querySelector("img")).toBeNull();
    expect(view.container.querySelector("svg")).not.toBeNull();
  });
});
