import { useEffect, useRef, useState } from "react";

// A picture of the writer's own files that fails is asked for again before
// it counts as failed: under load the window's engine has been seen to fail
// the first picture a fresh process asks for while the ones beside it load,
// and a thumbnail or a page that then shows "could not be loaded" for good
// tells the writer their picture is broken when it is not. A web picture is
// never asked for again: its server may count or refuse repeats.
export const pictureRetryDelays: readonly number[] = [250, 1000];

// The address of one attempt: the first as it is, the later ones with an
// attempt number in the query, so that the engine does not answer them from
// the failure it keeps for the address. The shell's asset scheme and the
// loopback server read only the path.
export function attemptAddress(address: string, attempt: number): string {
  if (attempt === 0) return address;
  const hash = address.indexOf("#");
  const base = hash === -1 ? address : address.slice(0, hash);
  const rest = hash === -1 ? "" : address.slice(hash);
  return `${base}${base.includes("?") ? "&" : "?"}attempt=${attempt}${rest}`;
}

// An <img> made outside React (an editor node view): it asks again after
// each delay and calls `failed` once the last attempt failed too. The
// returned function stops the waiting, for a view that is destroyed.
export function retryPicture(img: HTMLImageElement, address: string, retriable: boolean, failed?: () => void): () => void {
  let attempt = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  img.addEventListener("error", () => {
    if (!retriable || attempt >= pictureRetryDelays.length) {
      failed?.();
      return;
    }
    timer = setTimeout(() => {
      timer = null;
      attempt += 1;
      img.src = attemptAddress(address, attempt);
    }, pictureRetryDelays[attempt]);
  });
  img.src = address;
  return () => {
    if (timer !== null) clearTimeout(timer);
  };
}

// The same for a React <img>: `src` to show, and `failed`, to call from its
// error event, which answers true once the picture failed for good and
// false while another attempt is on its way. A new address starts again.
export function useRetriedPicture(address: string | null, retriable: boolean): { src: string | null; failed: () => boolean } {
  const [state, setState] = useState<{ address: string | null; attempt: number }>({ address, attempt: 0 });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const attempt = state.address === address ? state.attempt : 0;
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    },
    [address],
  );
  const failed = () => {
    if (!retriable || attempt >= pictureRetryDelays.length) return true;
    if (timer.current === null) {
      timer.current = setTimeout(() => {
        timer.current = null;
        setState({ address, attempt: attempt + 1 });
      }, pictureRetryDelays[attempt]);
    }
    return false;
  };
  return { src: address === null ? null : attemptAddress(address, attempt), failed };
}
