import { describe, expect, it } from "vitest";
import { i18n } from "../../base/i18n";
import { checkAddress, checkFile, fileNameOf, titleOfFile, type CheckResult } from "./pickerChecks";

const ja = (result: CheckResult) => (result === null ? null : i18n.t(result.key, { ...result.values, lng: "ja" }));

describe("the picker's file check", () => {
  it.each([
    ["/home/a/cover.final.PNG", "image", "cover.final", null],
    ["C:\\pictures\\a.webp", "image", "a", null],
    ["/home/a/scan.bmp", "image", "scan", "この形式はサポートされていない（許可: png, jpg, jpeg, webp, gif）"],
    ["/home/a/trailer.ogg", "video", "trailer", null],
    ["/home/a/trailer.ogg", "image", "trailer", "この形式はサポートされていない（許可: png, jpg, jpeg, webp, gif）"],
    ["/home/a/noext", "image", "noext", "この形式はサポートされていない（許可: png, jpg, jpeg, webp, gif）"],
    ["/home/a/what?.png", "image", "what?", "ファイル名に使用できない文字が含まれている"],
    ["/home/a/", "image", "", "ファイル名を認識できない"],
  ] as const)("%s as %s", (path, type, title, message) => {
    const name = fileNameOf(path);
    expect(titleOfFile(name)).toBe(title);
    expect(ja(checkFile(path, name, type))).toBe(message);
  });

  it("without a path", () => {
    expect(ja(checkFile(null, "", "image"))).toBe("ファイルが選択されていない");
  });
});

describe("the picker's address check", () => {
  it.each([
    ["", false, null],
    ["   ", false, null],
    ["https://example.com/a.png", true, null],
    ["C:\\pictures\\a.png", false, "ローカルパスは使用できない。URLを入力すること"],
    ["/home/a/a.png", false, "ローカルパスは使用できない。URLを入力すること"],
    ["example dot com", false, "URLとして解釈できない"],
    ["http://example.com/a.png", false, "画像と動画は https のURLのみ使用できる"],
    ["ftp://example.com/a.png", false, "http または https のみ許可される"],
  ])("%j", (text, valid, message) => {
    const result = checkAddress(text);
    expect(result.valid).toBe(valid);
    expect(result.valid ? null : ja(result.message)).toBe(message);
  });
});
