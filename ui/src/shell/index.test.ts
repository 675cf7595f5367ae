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

// The page's socket to the server: the test opens it, answers and drops it.
class FakeWebSocket {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSED = 3;
  static made: FakeWebSocket[] = [];
  readyState = FakeWebSocket.CONNECTING;
  sent: string[] = [];
  listeners = new Map<string, ((event: Event) => void)[]>();
  constructor(readonly url: string) {
    FakeWebSocket.made.push(this);
  }
  addEventListener(event: string, listener: (event: Event) => void): void {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
  }
  send(text: string): void {
    this.sent.push(text);
  }
  private fire(event: string, value: Event): void {
    for (const listener of this.listeners.get(event) ?? []) listener(value);
  }
  open(): void {
    this.readyState = FakeWebSocket.OPEN;
    this.fire("open", new Event("open"));
  }
  reply(data: unknown): void {
    this.fire("message", new MessageEvent("message", { data: JSON.stringify(data) }));
  }
  drop(): void {
    this.readyState = FakeWebSocket.CLOSED;
    this.fire("close", new Event("close"));
  }
}

// Answers every request with `true`; the addresses asked for, in turn.
function answerPostsTrue(): string[] {
  const posted: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => {
      posted.push(url);
      return new Response("true", { status: 200 });
    }),
  );
  return posted;
}

describe("the loopback bridge", () => {
  beforeEach(() => {
    vi.resetModules();
    window.location.hash = "#token=abc";
    vi.stubGlobal("EventSource", FakeEventSource);
    FakeWebSocket.made = [];
    vi.stubGlobal("WebSocket", FakeWebSocket);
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
  it("sends calls on the socket once it is open, and by POST until then", async () => {
    const posted = answerPostsTrue();
    const bridge = await import("./index");
    expect(await bridge.invoke("cmd_save_node_content", { relPath: "nodes/a.json" })).toBe(true);
    expect(posted).toEqual(["/ipc/cmd_save_node_content"]);
    const [socket] = FakeWebSocket.made;
    expect(socket.url).toBe(`ws://${window.location.host}/socket?token=abc`);

    socket.open();
    const saved = bridge.invoke("cmd_save_node_content", { relPath: "nodes/a.json", content: "吾輩は猫である。" });
    const refused = bridge.invoke("cmd_rename_node", { nodeId: "n" });
    void refused.catch(() => undefined);
    const calls = socket.sent.map((text) => JSON.parse(text) as { id: string; name: string; args: unknown });
    expect(calls.map(({ name, args }) => ({ name, args }))).toEqual([
      { name: "cmd_save_node_content", args: { relPath: "nodes/a.json", content: "吾輩は猫である。" } },
      { name: "cmd_rename_node", args: { nodeId: "n" } },
    ]);
    expect(calls[0].id).not.toBe(calls[1].id);
    socket.reply({ id: calls[1].id, ok: false, error: "No active project" });
    socket.reply({ id: "someone-else", ok: true, value: false });
    socket.reply({ id: calls[0].id, ok: true, value: true });
    expect(await saved).toBe(true);
    await expect(refused).rejects.toThrow(bridge.CoreRejection);
    await expect(refused).rejects.toThrow("No active project");
    expect(posted).toHaveLength(1);
  });

  it("posts a call whose reply may be long even while the socket is open, and answers it from its response", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => new Response(JSON.stringify({ url, assets: { a: { title: "第一章" } } }), { status: 200 })),
    );
    const bridge = await import("./index");
    await bridge.invoke("cmd_list_binds");
    const [socket] = FakeWebSocket.made;
    socket.open();
    const records = bridge.invokeLong("cmd_load_assets");
    const binds = bridge.invoke("cmd_list_binds");
    expect(await records).toEqual({ url: "/ipc/cmd_load_assets", assets: { a: { title: "第一章" } } });
    expect(socket.sent.map((text) => (JSON.parse(text) as { name: string }).name)).toEqual(["cmd_list_binds"]);
    socket.reply({ id: (JSON.parse(socket.sent[0]) as { id: string }).id, ok: true, value: [] });
    expect(await binds).toEqual([]);
  });

  it("rejects the calls in flight when the socket drops, as when the program is gone, and posts the next", async () => {
    const posted = answerPostsTrue();
    const bridge = await import("./index");
    // The socket opens with the bridge.
    bridge.listen("trigger-auto-save", () => undefined);
    const socket = FakeWebSocket.made[0];
    socket.open();
    const first = bridge.invoke("cmd_save_node_content", { relPath: "nodes/a.json" });
    const second = bridge.invoke("cmd_load_assets");
    socket.drop();
    for (const call of [first, second]) {
      await expect(call).rejects.toThrow(TypeError);
      await expect(call).rejects.toThrow(/failed to fetch/i);
    }
    expect(bridge.isConnected()).toBe(false);
    // A reply that comes after all the same changes nothing.
    socket.reply({ id: JSON.parse(socket.sent[0]).id, ok: true, value: true });

    expect(await bridge.invoke("cmd_save_node_content", { relPath: "nodes/a.json" })).toBe(true);
    expect(posted).toEqual(["/ipc/cmd_save_node_content"]);
    expect(bridge.isConnected()).toBe(true);
    // The socket is tried again only after a pause, not on every call.
    expect(FakeWebSocket.made).toHaveLength(1);
  });
});
