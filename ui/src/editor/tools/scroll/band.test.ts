import { describe, expect, it } from "vitest";
import { alignment, bandFor, caretOutside } from "./band";

describe("the typewriter band", () => {
  it.each([
    [100, 32, null],
    [149, 32, null],
    [150, 32, { target: 90, height: 96 }],
    [150, 10, { target: 90, height: 30 }],
    [900, 32, { target: 540, height: 128 }],
    [900, 20, { target: 540, height: 140 }],
    [900, 0, null],
  ])("an area %i px high with %i px lines", (height, line, expected) => {
    expect(bandFor(0, height, line)).toEqual(expected);
  });

  it("sits 60 % below the area's top", () => expect(bandFor(200, 900, 32)?.target).toBe(740));

  it.each([
    [540, false],
    [540 - 64 + 5, false],
    [540 - 64 + 4.9, true],
    [540 + 64 - 5, false],
    [540 + 64 - 4.9, true],
  ])("a caret centred at %d is outside: %s", (centre, outside) => {
    expect(caretOutside({ target: 540, height: 128 }, centre)).toBe(outside);
  });

  it.each([
    ["inside", 560, false, { kind: "none" }],
    ["below, typing", 700, false, { kind: "smooth", by: 160 }],
    ["above, typing", 400, false, { kind: "smooth", by: -128 }],
    ["inside, opening a node", 560, true, { kind: "jump", by: 32 }],
    ["far below, opening a node", 5000, true, { kind: "jump", by: 4448 }],
  ])("scrolls by whole lines: %s", (_name, centre, jump, expected) => {
    expect(alignment({ target: 540, height: 128 }, centre, 32, jump)).toEqual(expected);
  });
});
