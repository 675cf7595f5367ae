import { atom } from "jotai";

// Whether the credits dialog is open: the native menu's entry opens it in
// the window, the Settings panel's in either backend.
export const creditsOpenAtom = atom(false);
