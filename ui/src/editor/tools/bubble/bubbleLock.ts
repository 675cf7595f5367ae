import { createContext, useContext } from "react";

// A menu opened inside the selection bubble holds the bubble open while the
// focus is in the menu. Each acquisition is released once.
export interface BubbleLock {
  acquire: () => () => void;
}

export function createLockCounter(onChange: (count: number) => void, onRelease: () => void): BubbleLock {
  let count = 0;
  return {
    acquire: () => {
      count += 1;
      onChange(count);
      let released = false;
      return () => {
        if (released) return;
        released = true;
        count = Math.max(0, count - 1);
        onChange(count);
        onRelease();
      };
    },
  };
}

export const BubbleLockContext = createContext<BubbleLock | null>(null);
export const useBubbleLock = () => useContext(BubbleLockContext);
