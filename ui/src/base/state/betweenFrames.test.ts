// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { betweenFrames } from "./betweenFrames";

// The window's engine: no idle callbacks, frames only when the test draws one.
describe("between frames without idle callbacks", () => {
  let frames: FrameRequestCallback[] = [];
  const draw = () => {
    const due = frames;
    frames = [];
    for (const frame of due) frame(performance.now());
  };
  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal("requestIdleCallback", undefined);
    vi.stubGlobal("requestAnimationFrame", (frame: FrameRequestCallback) => frames.push(frame));
    vi.stubGlobal("cancelAnimationFrame", (id: number) => void (frames[id - 1] = () => undefined));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each([
    ["right after the next frame", () => (draw(), vi.advanceTimersByTime(0)), 0],
    ["by the bound when no frame is drawn (a hidden page)", () => vi.advanceTimersByTime(100), 100],
  ] as [string, () => void, number][])("runs once, %s", (_name, pass, waited) => {
    const run = vi.fn();
    betweenFrames(run, 100);
    vi.advanceTimersByTime(waited === 0 ? 50 : 0);
    expect(run).not.toHaveBeenCalled();
    pass();
    expect(run).toHaveBeenCalledTimes(1);
    draw();
    vi.advanceTimersByTime(1000);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("runs nothing once called off", () => {
    const run = vi.fn();
    const stop = betweenFrames(run, 100);
    stop();
    draw();
    vi.advanceTimersByTime(1000);
    expect(run).not.toHaveBeenCalled();
  });
});
