// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { attemptAddress, pictureRetryDelays, retryPicture } from "./retriedPicture";

describe("attemptAddress", () => {
  it.each([
    ["the first attempt is the address itself", "asset://localhost/b/star.png", 0, "asset://localhost/b/star.png"],
    ["a later one gets a query", "asset://localhost/b/star.png", 2, "asset://localhost/b/star.png?attempt=2"],
    ["beside the loopback token", "/asset/b/star.png?token=t%3D", 1, "/asset/b/star.png?token=t%3D&attempt=1"],
    ["before a fragment", "asset://localhost/b/star.png#x", 1, "asset://localhost/b/star.png?attempt=1#x"],
    ["an escaped ? in the name stays part of the path", "asset://localhost/b/why%3F.png", 1, "asset://localhost/b/why%3F.png?attempt=1"],
  ])("%s", (_name, address, attempt, expected) => {
    expect(attemptAddress(address, attempt)).toBe(expected);
  });
});

describe("retryPicture", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("asks again after each delay and reports the failure once the last attempt failed", () => {
    const img = document.createElement("img");
    const failed = vi.fn();
    retryPicture(img, "asset://localhost/b/star.png", true, failed);
    const seen = [img.getAttribute("src")];
    for (const delay of pictureRetryDelays) {
      img.dispatchEvent(new Event("error"));
      vi.advanceTimersByTime(delay - 1);
      expect(img.getAttribute("src")).toBe(seen.at(-1));
      vi.advanceTimersByTime(1);
      seen.push(img.getAttribute("src"));
    }
    expect(failed).not.toHaveBeenCalled();
    img.dispatchEvent(new Event("error"));
    expect(failed).toHaveBeenCalledTimes(1);
    expect(seen).toEqual(["asset://localhost/b/star.png", "asset://localhost/b/star.png?attempt=1", "asset://localhost/b/star.png?attempt=2"]);
  });

  it("does not ask a web address again, and a destroyed view stops waiting", () => {
    const web = document.createElement("img");
    const failed = vi.fn();
    retryPicture(web, "https://example.com/star.png", false, failed);
    web.dispatchEvent(new Event("error"));
    expect(failed).toHaveBeenCalledTimes(1);

    const local = document.createElement("img");
    const stop = retryPicture(local, "asset://localhost/b/star.png", true);
    local.dispatchEvent(new Event("error"));
    stop();
    vi.advanceTimersByTime(10_000);
    expect(local.getAttribute("src")).toBe("asset://localhost/b/star.png");
  });
});
