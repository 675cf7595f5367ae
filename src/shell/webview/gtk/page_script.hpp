#pragma once
// The page-side interface the window injects into its own page before any
// script of the page runs: window.__VP_SHELL__ with invoke, emit and listen.
// Calls go through the script message handler "vp" and come back as the
// handler's reply; events arrive through dispatch(), which the shell calls.

#include <string_view>

namespace vp::shell::webview {

inline constexpr std::string_view kMessageHandler = "vp";

inline constexpr std::string_view kPageScript = R"js((() => {
  if (window.__VP_SHELL__ !== undefined) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vp;
  if (!handler) return;
  const post = (message) => handler.postMessage(JSON.stringify(message));
  const listeners = new Map();
  const failure = (error) => {
    throw error instanceof Error ? error : new Error(String(error));
  };
  const shell = {
    invoke(name, args) {
      return post({ kind: "invoke", name: String(name), args: args === undefined ? {} : args })
        .then((reply) => JSON.parse(reply), failure);
    },
    emit(event, payload) {
      return post({ kind: "emit", event: String(event), payload: payload === undefined ? null : payload })
        .then(() => undefined, failure);
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (set === undefined) {
        set = new Set();
        listeners.set(event, set);
      }
      set.add(handler);
      return () => set.delete(handler);
    },
    dispatch(event, payload) {
      const set = listeners.get(event);
      if (set === undefined) return;
      for (const handler of [...set]) {
        try {
          handler(payload);
        } catch (error) {
          setTimeout(() => { throw error; });
        }
      }
    },
  };
  Object.defineProperty(window, "__VP_SHELL__", { value: Object.freeze(shell) });
})();)js";

}  // namespace vp::shell::webview
