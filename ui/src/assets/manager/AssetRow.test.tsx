// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { i18n } from "../../base/i18n";
import { AssetRow, type AssetRowActions } from "./AssetRow";

afterEach(async () => {
  cleanup();
  await i18n.changeLanguage("ja");
});

const actions: AssetRowActions = { rename: async () => undefined, internalize: () => undefined, externalize: () => undefined, reconnect: () => undefined, remove: () => undefined };

describe("an asset's type line", () => {
  it.each([
    ["ja", "image", "画像"],
    ["ja", "video", "動画"],
    ["ja", "text", "本文"],
    ["ja", "toc", "目次データ"],
    ["en", "image", "Image"],
    ["en", "toc", "Chapter"],
    ["ja", "sketchbook", "sketchbook"],
  ])("in %s names the type %s as %s", async (language, type, name) => {
    await i18n.changeLanguage(language);
    render(<AssetRow record={{ id: "a1", title: "表紙", asset_type: type, path: "resources/a.png", source: "relative" }} capability={null} projectPath="/novel" actions={actions} />);
    expect(screen.getByTestId("asset-row-a1").textContent).toContain(name);
  });
});
