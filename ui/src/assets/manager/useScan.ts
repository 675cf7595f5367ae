import { useCallback, useEffect, useRef, useState } from "react";

export const SCAN_MIN_MS = 600;
export const SCANNED_MS = 2000;

// The scan button's states: the spinner shows for at least 600 ms, then
// "scanned" for 2 s. A scan while one runs is ignored.
export function useScan(scan: () => Promise<unknown>) {
  const [scanning, setScanning] = useState(false);
  const [scanned, setScanned] = useState(false);
  const running = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const run = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setScanning(true);
    setScanned(false);
    const started = Date.now();
    try {
      await scan();
    } catch {
      // Logged by the scan itself; the list stays as it was.
    } finally {
      const rest = SCAN_MIN_MS - (Date.now() - started);
      if (rest > 0) await new Promise((resolve) => setTimeout(resolve, rest));
      running.current = false;
      setScanning(false);
      setScanned(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setScanned(false), SCANNED_MS);
    }
  }, [scan]);
  return { scanning, scanned, run };
}
