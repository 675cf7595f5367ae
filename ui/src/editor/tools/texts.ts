import type { Shape } from "../../app/i18n/shape";

// The texts of the editor's tools, laid over the common dictionary under their own keys.
export const ja = {} as const;

export const en: Shape<typeof ja> = {};
