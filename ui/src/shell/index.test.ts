// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The event stream as the loopback server feeds it: the test sends its events.
class FakeEventSource {
  static last: FakeEventSource | null = null;
  listeners = new Map<string, ((message: MessageEvent<string>) => void)[]>();
  constructor(readonly url: string) {
    FakeEventSource.last = this;
  }
  addEventListener(event: string, listener: (message: MessageEvent<string>) => void): void {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
  }
  send(event: string, data: unknown): void {
    for (const listener of this.listeners.get(event) ?? []) {
      listener(new MessageEvent(event, { data: JSON.stringify(data) }));
    }
  }
}

describe("the loopback bridge", () => {
  beforeEach(() => {
    vi.resetModules();
    window.location.hash = "#token=abc";
    vi.stubGlobal("EventSource", FakeEventSource);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    sessionStorage.clear();
  });

  it("waits for a call answered 202 on the stream while other calls are answered at once", async () => {
    const sent: { name: string; id: string | null }[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init: RequestInit) => {
        const name = decodeURIComponent(url.slice("/ipc/".length));
        sent.push({ name, id: new Headers(init.headers).get("X-Reply-Event") });
        if (name === "greet") return new Response(JSON.stringify("こんにちは"), { status: 200 });
        return new Response(null, { status: 202 });
      }),
    );
    const bridge = await import("./index");
    const download = bridge.invoke("cmd_get_asset_data", { request: {} });
    const refused = bridge.invoke("cmd_internalize_asset", { assetId: "a" });
    const settled = vi.fn();
    void download.then(settled, settled);
    expect(await bridge.invoke("greet", { name: "x" })).toBe("こんにちは");
    expect(settled).not.toHaveBeenCalled();

    const stream = FakeEventSource.last!;
    expect(stream.url).toBe("/events?token=abc");
    const [first, second] = sent;
    expect(first.id).not.toBeNull();
    expect(second.id).not.toBe(first.id);
    stream.send("vp-call-reply", { id: "someone-else", ok: true, value: 1 });
    stream.send("vp-call-reply", { id: second.id, ok: false, error: "Failed to download asset" });
    stream.send("vp-call-reply", { id: first.id, ok: true, value: { bytes: [1, 2] } });
    expect(await download).toEqual({ bytes: [1, 2] });
    await expect(refused).rejects.toThrow(bridge.CoreRejection);
    await expect(refused).rejects.toThrow("Failed to download asset");
  });

  it("fetches a long reply the stream says is kept, with the token; a fetch refused rejects the call", async () => {
    const ids: string[] = [];
    const fetched: { url: string; auth: string | null }[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init: RequestInit) => {
        const headers = new Headers(init.headers);
        if (url.startsWith("/ipc/")) {
          ids.push(headers.get("X-Reply-Event") ?? "");
          return new Response(null, { status: 202 });
        }
        fetched.push({ url, auth: headers.get("Authorization") });
        if (url === `/reply/${encodeURIComponent(ids[1])}`) return new Response("No reply is kept under this id", { status: 404 });
        return new Response(JSON.stringify({ assets: { a: { title: "第一章" } } }), { status: 200 });
      }),
    );
    const bridge = await import("./index");
    const records = bridge.invoke("cmd_load_assets");
    const bind = bridge.invoke("cmd_load_bind", { bindId: "b" });
    void bind.catch(() => undefined);
    await vi.waitFor(() => expect(ids).toHaveLength(2));
    const stream = FakeEventSource.last!;
    stream.send("vp-call-reply", { id: ids[0], ok: true, kept: true });
    expect(await records).toEqual({ assets: { a: { title: "第一章" } } });
    expect(fetched).toEqual([{ url: `/reply/${encodeURIComponent(ids[0])}`, auth: "Bearer abc" }]);
    // Kept no longer (given up for newer ones): the call fails in the
    // server's words, never as an empty success.
    stream.send("vp-call-reply", { id: ids[1], ok: true, kept: true });
    await expect(bind).rejects.toThrow(bridge.CoreRejection);
    await expect(bind).rejects.toThrow("No reply is kept under this id");
  });

  it("sends every call's arguments as their JSON text, a chapter's as a Blob of its UTF-8 bytes", async () => {
    const bodies: (string | Blob)[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init: RequestInit) => {
        bodies.push(init.body as string | Blob);
        return new Response("true", { status: 200 });
      }),
    );
    const bridge = await import("./index");
    const line = "吾輩は猫である。\"名前\"はまだ無い。\n😺";
    const table = [
      { relPath: "nodes/a.json", content: line },
      { relPath: "nodes/b.json", content: line.repeat(Math.ceil(bridge.BLOB_BODY_FROM / line.length)) },
    ];
    for (const args of table) await bridge.invoke("cmd_save_node_content", args);
    expect(typeof bodies[0]).toBe("string");
    expect(bodies[1]).toBeInstanceOf(Blob);
    const read = (blob: Blob) =>
      new Promise<string>((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result as string);
        reader.readAsText(blob);
      });
    const texts = await Promise.all(bodies.map((body) => (typeof body === "string" ? body : read(body))));
    expect(texts).toEqual(table.map((args) => JSON.stringify(args)));
    expect((bodies[1] as Blob).size).toBe(new TextEncoder().encode(JSON.stringify(table[1])).length);
  });

  it("rejects with the core's text when the call is refused on its own request", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response("No active project", { status: 400 })));
    const bridge = await import("./index");
    await expect(bridge.invoke("cmd_load_assets")).rejects.toThrow("No active project");
  });
});
