// The page's one door to the core: command calls, and events both ways.
// Whichever backend serves the page (the native window or the loopback server
// for a browser), callers see the same three functions.

export type Unlisten = () => void;

// A command the core refused: its message is the core's own text.
export class CoreRejection extends Error {}
export type EventHandler = (payload: unknown) => void;

interface Backend {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  // A call whose reply may run to megabytes (a long book's bind or records).
  invokeLong(name: string, args: Record<string, unknown>): Promise<unknown>;
  // A call sent as the page goes away, which the page does not wait for.
  invokeDetached(name: string, args: Record<string, unknown>): void;
  listen(event: string, handler: EventHandler): Unlisten;
  emit(event: string, payload: unknown): Promise<void>;
  assetUrl(path: string): string;
}

// An absolute file path as the path part of an address, each component escaped.
function encodedPath(path: string): string {
  const absolute = path.startsWith("/") ? path : `/${path}`;
  return absolute.split("/").map(encodeURIComponent).join("/");
}

// What the native window injects before any page script runs.
interface NativeShell {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  emit(event: string, payload: unknown): Promise<void>;
  listen(event: string, handler: EventHandler): Unlisten;
}

declare global {
  interface Window {
    __VP_SHELL__?: NativeShell;
    __vpInvoke?: typeof invoke;
  }
}

const TOKEN_KEY = "vp-loopback-token";

// The loopback server hands its token over in the address fragment, which no
// request carries. It is kept for reloads of this tab and taken out of the
// address bar so that it is not copied along with the address.
function takeToken(): string {
  const match = /(?:^|[#&])token=([^&]+)/.exec(window.location.hash);
  if (match) {
    const token = decodeURIComponent(match[1]);
    try {
      sessionStorage.setItem(TOKEN_KEY, token);
    } catch {
      // Storage may be off; the token then lives only as long as the page.
    }
    const url = new URL(window.location.href);
    url.hash = "";
    window.history.replaceState(window.history.state, "", url.pathname + url.search);
    return token;
  }
  try {
    return sessionStorage.getItem(TOKEN_KEY) ?? "";
  } catch {
    return "";
  }
}

async function failureText(response: Response): Promise<string> {
  const text = await response.text();
  return text !== "" ? text : `HTTP ${response.status}`;
}

// Whether the program behind the page still answers. Only the loopback
// backend can lose it while the page lives on: the window ends with it.
let connected = true;
const connectionListeners = new Set<(connected: boolean) => void>();

function setConnected(next: boolean): void {
  if (connected === next) return;
  connected = next;
  for (const listener of [...connectionListeners]) listener(next);
}

export const isConnected = (): boolean => connected;

export function onConnectionChange(listener: (connected: boolean) => void): Unlisten {
  connectionListeners.add(listener);
  return () => void connectionListeners.delete(listener);
}

// The browser carries a request past the page's end only up to this size.
export const DETACHED_BODY_LIMIT = 60 * 1024;

// The event that carries the reply of a call the server answered 202: the
// call's id, and its value or the core's rejection text; for a long value,
// word that the server keeps it to be fetched (the browser takes a long
// event many times as slowly as a response of the same bytes).
const REPLY_EVENT = "vp-call-reply";
interface StreamedReply {
  id: string;
  ok: boolean;
  value?: unknown;
  kept?: boolean;
  error?: string;
}
interface Waiting {
  resolve: (value: unknown) => void;
  reject: (error: Error) => void;
}

// A body from this size on is handed to fetch as a Blob. Chromium copies a
// string body on the page's own thread and holds it there for as long as a
// chapter's save takes to send (150–300 ms for 300,000 characters on a loaded
// machine, against 15–30 ms for the same bytes as a Blob); below it the two
// cost the same.
export const BLOB_BODY_FROM = 16 * 1024;

export function requestBody(args: Record<string, unknown>): string | Blob {
  const text = JSON.stringify(args);
  return text.length >= BLOB_BODY_FROM ? new Blob([text]) : text;
}

let nextCall = 0;
function callId(): string {
  nextCall += 1;
  return `${Date.now().toString(36)}-${nextCall}-${Math.random().toString(36).slice(2, 10)}`;
}

// What a call lost with the socket rejects with: the error fetch gives when
// the program has gone, so that the page tells the writer the same.
export const programGone = (): Error => new TypeError("Failed to fetch");

// The socket waits this long after a failed opening before the next call
// tries it again; the calls go by POST meanwhile.
export const CHANNEL_RETRY_MS = 1000;

interface Channel {
  // The call's reply; none while the socket is not open (the caller posts it).
  call(name: string, args: Record<string, unknown>): Promise<unknown> | null;
}

// The page's socket to the program: each call is one text message
// {"id", "name", "args"} and its reply {"id", "ok", "value" | "error"}. A
// request per call costs the browser several milliseconds of its own, which a
// save pays on every key that asks for one.
function socketChannel(token: string): Channel {
  let socket: WebSocket | null = null;
  let open = false;
  let triedAt = -Infinity;
  const inFlight = new Map<string, Waiting>();

  const lost = () => {
    open = false;
    socket = null;
    if (inFlight.size === 0) return;
    const calls = [...inFlight.values()];
    inFlight.clear();
    setConnected(false);
    for (const call of calls) call.reject(programGone());
  };

  const connect = () => {
    if (socket !== null || typeof WebSocket === "undefined" || performance.now() - triedAt < CHANNEL_RETRY_MS) return;
    triedAt = performance.now();
    const scheme = window.location.protocol === "https:" ? "wss:" : "ws:";
    let opened: WebSocket;
    try {
      opened = new WebSocket(`${scheme}//${window.location.host}/socket?token=${encodeURIComponent(token)}`);
    } catch {
      return;
    }
    socket = opened;
    opened.addEventListener("open", () => {
      if (socket === opened) open = true;
    });
    opened.addEventListener("message", (message: MessageEvent) => {
      let reply: StreamedReply;
      try {
        reply = JSON.parse(String(message.data)) as StreamedReply;
      } catch {
        return;
      }
      // Only a program that is there answers.
      setConnected(true);
      const call = inFlight.get(reply.id);
      if (call === undefined) return;
      inFlight.delete(reply.id);
      if (reply.ok) call.resolve(reply.value ?? null);
      else call.reject(new CoreRejection(reply.error ?? ""));
    });
    opened.addEventListener("close", () => {
      if (socket === opened) lost();
    });
  };

  connect();
  return {
    call(name, args) {
      if (!open || socket === null || socket.readyState !== WebSocket.OPEN) {
        connect();
        return null;
      }
      const id = callId();
      const reply = new Promise<unknown>((resolve, reject) => inFlight.set(id, { resolve, reject }));
      try {
        socket.send(JSON.stringify({ id, name, args }));
      } catch (error) {
        inFlight.delete(id);
        throw error;
      }
      return reply;
    },
  };
}

function loopbackBackend(): Backend {
  const token = takeToken();
  const headers = { Authorization: `Bearer ${token}`, "Content-Type": "application/json" };
  let source: EventSource | null = null;
  const handlers = new Map<string, Set<EventHandler>>();
  const waiting = new Map<string, Waiting>();
  const channel = socketChannel(token);

  const keptReply = async (id: string): Promise<unknown> => {
    const response = await fetch(`/reply/${encodeURIComponent(id)}`, { method: "POST", headers });
    if (!response.ok) throw new CoreRejection(await failureText(response));
    return response.json();
  };

  const stream = (): EventSource => {
    if (source === null) {
      const opened = new EventSource(`/events?token=${encodeURIComponent(token)}`);
      // The stream breaks at once when the program ends; the browser keeps
      // trying it again, and its opening again means the program is back.
      opened.addEventListener("error", () => setConnected(false));
      opened.addEventListener("open", () => setConnected(true));
      source = opened;
      opened.addEventListener(REPLY_EVENT, (message) => {
        let reply: StreamedReply;
        try {
          reply = JSON.parse((message as MessageEvent<string>).data) as StreamedReply;
        } catch {
          return;
        }
        const call = waiting.get(reply.id);
        if (call === undefined) return;
        waiting.delete(reply.id);
        if (reply.ok && reply.kept === true) call.resolve(keptReply(reply.id));
        else if (reply.ok) call.resolve(reply.value ?? null);
        else call.reject(new CoreRejection(reply.error ?? ""));
      });
    }
    return source;
  };

  // The browser keeps only a few connections to the server, so a call that
  // waits long (a download) must not hold one: the server answers such a
  // call 202 at once and sends its reply on the event stream, and saves and
  // other calls go on meanwhile.
  const posted = async (name: string, args: Record<string, unknown>): Promise<unknown> => {
    const id = callId();
    const reply = new Promise<unknown>((resolve, reject) => waiting.set(id, { resolve, reject }));
    // A rejection may arrive before the 202 does; it is awaited below.
    void reply.catch(() => undefined);
    let response: Response;
    try {
      response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
        method: "POST",
        headers: { ...headers, "X-Reply-Event": id },
        body: requestBody(args),
      });
    } catch (error) {
      waiting.delete(id);
      setConnected(false);
      throw error;
    }
    setConnected(true);
    if (response.status === 202) return reply;
    waiting.delete(id);
    if (!response.ok) throw new CoreRejection(await failureText(response));
    return response.json();
  };

  return {
    async invoke(name, args) {
      stream();
      return channel.call(name, args) ?? posted(name, args);
    },
    // Never on the socket: the browser takes a socket's message in on the
    // page's own thread, about twice as long as the same bytes as a
    // response (a long book's bind and records cost the binder's first
    // paint 100-240 ms each that way), and every reply behind it on the
    // socket waits meanwhile.
    async invokeLong(name, args) {
      stream();
      return posted(name, args);
    },
    invokeDetached(name, args) {
      const body = JSON.stringify(args);
      // A longer body is sent all the same: the page may yet live long
      // enough, and the browser refuses a keepalive request of that size.
      const keepalive = new Blob([body]).size <= DETACHED_BODY_LIMIT;
      void fetch(`/ipc/${encodeURIComponent(name)}`, { method: "POST", headers, body, keepalive }).catch(() => undefined);
    },
    listen(event, handler) {
      let set = handlers.get(event);
      if (set === undefined) {
        const fresh = new Set<EventHandler>();
        handlers.set(event, fresh);
        set = fresh;
        stream().addEventListener(event, (message) => {
          const data = (message as MessageEvent<string>).data;
          let payload: unknown = null;
          try {
            payload = JSON.parse(data);
          } catch {
            payload = data;
          }
          for (const h of [...fresh]) h(payload);
        });
      }
      set.add(handler);
      return () => {
        set.delete(handler);
      };
    },
    async emit(event, payload) {
      const response = await fetch(`/emit/${encodeURIComponent(event)}`, {
        method: "POST",
        headers,
        body: JSON.stringify(payload ?? null),
      });
      if (!response.ok) throw new Error(await failureText(response));
    },
    // An image asks without headers of ours: the token rides in the query.
    assetUrl: (path) => `/asset${encodedPath(path)}?token=${encodeURIComponent(token)}`,
  };
}

function nativeBackend(shell: NativeShell): Backend {
  // The window rejects with the core's text; it becomes a CoreRejection
  // like the loopback server's refusals.
  const rejecting = (name: string, args: Record<string, unknown>) =>
    shell.invoke(name, args).catch((error: unknown) => {
      throw new CoreRejection(error instanceof Error ? error.message : String(error));
    });
  return {
    invoke: rejecting,
    invokeLong: rejecting,
    // The program outlives the page: an ordinary call reaches it.
    invokeDetached: (name, args) => void shell.invoke(name, args).catch(() => undefined),
    listen: (event, handler) => shell.listen(event, handler),
    emit: (event, payload) => shell.emit(event, payload ?? null),
    assetUrl: (path) => `asset://localhost${encodedPath(path)}`,
  };
}

let backend: Backend | null = null;

function current(): Backend {
  if (backend === null) {
    backend = window.__VP_SHELL__ !== undefined ? nativeBackend(window.__VP_SHELL__) : loopbackBackend();
  }
  return backend;
}

// Whether the program's page bridge is present: the native window, or the
// loopback server that handed the page its token. A page opened from the
// development server has neither and runs on in-memory replacements.
export function isInShell(): boolean {
  if (typeof window === "undefined") return false;
  if (window.__VP_SHELL__ !== undefined) return true;
  if (/(?:^|[#&])token=/.test(window.location.hash)) return true;
  try {
    return (sessionStorage.getItem(TOKEN_KEY) ?? "") !== "";
  } catch {
    return false;
  }
}

// Whether the page is in the program's own window. Over loopback the page is
// in a browser, perhaps on another machine than the program, so the
// program's desktop openers show the writer nothing.
export function isNativeWindow(): boolean {
  return typeof window !== "undefined" && window.__VP_SHELL__ !== undefined;
}

// Calls a command of the core. Resolves with its JSON result, rejects with an
// Error whose message is the core's rejection text.
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return asReply<T>(() => current().invoke(name, args));
}

// A backend's answer as the callers take it: a rejection is always an Error.
async function asReply<T>(ask: () => Promise<unknown>): Promise<T> {
  try {
    return (await ask()) as T;
  } catch (error) {
    throw error instanceof Error ? error : new CoreRejection(String(error));
  }
}

// Calls a command whose reply may run to megabytes, the way the browser takes
// such a reply in fastest.
export function invokeLong<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return asReply<T>(() => current().invokeLong(name, args));
}

// Sends a call the page will not see answered: for the moment it goes away.
export function invokeDetached(name: string, args: Record<string, unknown>): void {
  current().invokeDetached(name, args);
}

// The end-to-end tests call commands through this same bridge, as the page's
// own code does; only a page opened with "?e2e" offers it.
if (typeof window !== "undefined" && new URLSearchParams(window.location.search).has("e2e")) {
  window.__vpInvoke = invoke;
}

// Subscribes to an event of the core; the returned function unsubscribes.
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  return current().listen(event, handler as EventHandler);
}

// Sends an event to the core.
export function emit(event: string, payload?: unknown): Promise<void> {
  return current().emit(event, payload ?? null);
}

// The address under which the page shows a local file (a project's picture or
// video). The shell serves it only from the folders the user picked, the
// application-data folder and the open project; elsewhere it answers 403.
export function assetUrl(path: string): string {
  return current().assetUrl(path);
}
